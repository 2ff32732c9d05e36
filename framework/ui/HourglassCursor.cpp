#include "HourglassCursor.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <utility>

// Where on the screen windows were hidden: an application-wide filter, so every dialog, menu and
// box counts, whoever closes it.
class HourglassCursor::HiddenWindows final : public QObject {
public:
    HiddenWindows() : application_(QCoreApplication::instance()) {
        if (application_) application_->installEventFilter(this);
    }
    ~HiddenWindows() override {
        if (application_) application_->removeEventFilter(this);
    }

    // False before the application was made, or for one made anew since: hides went unseen.
    bool watching() const { return application_ && application_ == QCoreApplication::instance(); }

    QRegion take() { return std::exchange(area_, QRegion()); }
    bool anyHidden() const { return !area_.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        if (!widget->isWindow()) return false;
        area_ += widget->frameGeometry();
        // Many small windows (tool tips) between two pushes: their outline serves as well.
        if (area_.rectCount() > kMostRects) area_ = area_.boundingRect();
        return false;
    }

private:
    static constexpr int kMostRects = 16;
    QPointer<QCoreApplication> application_;
    QRegion area_;
};

namespace {

// Widgets that paint every pixel of their area themselves: a repaint of the window around them
// leaves them out and trusts what the screen shows of them.
bool paintsItsWholeArea(const QWidget* widget) {
    if (widget->testAttribute(Qt::WA_OpaquePaintEvent) || widget->testAttribute(Qt::WA_PaintOnScreen)) return true;
    if (!widget->autoFillBackground()) return false;
    const QBrush& brush = widget->palette().brush(widget->backgroundRole());
    return brush.style() != Qt::NoBrush && brush.isOpaque();
}

// Marks `area` (in `parent`'s coordinates) for painting in those of the children under it that
// paint their whole area, and in theirs.
void markChildrenUnder(QWidget* parent, const QRegion& area) {
    const QRect bounds = area.boundingRect();
    for (QObject* object : parent->children()) {
        if (!object->isWidgetType()) continue;
        auto* child = static_cast<QWidget*>(object);
        if (child->isWindow() || child->isHidden() || !child->geometry().intersects(bounds)) continue;
        const QRegion local = area.translated(-child->pos()) & child->rect();
        if (local.isEmpty()) continue;
        if (paintsItsWholeArea(child)) child->update(local);
        markChildrenUnder(child, local);
    }
}

}  // namespace

HourglassCursor::HourglassCursor() : hidden_(std::make_unique<HiddenWindows>()) {}

HourglassCursor::~HourglassCursor() = default;

void HourglassCursor::push() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool outermost = depth_++ == 0;
    const bool tracked = hidden_->watching();
    // Under an hourglass shown already only a window closed since then is painted away: the wait
    // this push starts must not begin with pieces of it on the screen.
    if (!outermost && !(tracked && hidden_->anyHidden())) return;
    const QRegion uncovered = tracked ? hidden_->take() : QRegion();
    if (!tracked) hidden_ = std::make_unique<HiddenWindows>();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        // Hides not seen: the whole window, as nothing tells what was uncovered.
        const QRegion local = tracked ? uncovered.translated(-window->mapToGlobal(QPoint(0, 0))) & window->rect()
                                      : QRegion(window->rect());
        if (!local.isEmpty()) {
            window->update(local);
            markChildrenUnder(window, local);
        } else if (!outermost) {
            continue;
        }
        // One pass paints what is marked, the area uncovered with it.
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    }
}

void HourglassCursor::pop() {
    if (depth_ > 0) --depth_;
    QApplication::restoreOverrideCursor();
}

HourglassCursor& HourglassCursor::application() {
    static HourglassCursor cursor;
    return cursor;
}

NormalCursorWhileAsking::NormalCursorWhileAsking() {
    if (!QApplication::overrideCursor()) return;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    overridden_ = true;
}

NormalCursorWhileAsking::~NormalCursorWhileAsking() {
    if (overridden_) QApplication::restoreOverrideCursor();
}
