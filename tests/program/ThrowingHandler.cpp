// A handler that throws, preloaded (LD_PRELOAD) into the program file by the test of what the
// program does with an exception that an event handler lets out. Once the main window shows with
// no modal window over it, one timer tick throws std::bad_alloc, as a reader did that took a
// device for a file. The library answers every message box (Yes, else OK) and writes its text into
// the file KELT_TEST_THROW names ("before: " or "box: " and the text, by whether it showed before
// or after the throw); once a box after the throw has been answered and none is left, it writes
// "alive" (the program's loop still runs) and ends the program through its exit command.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

void note(const std::string& line) {
    if (std::FILE* file = std::fopen(std::getenv("KELT_TEST_THROW"), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

QWidget* visibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QLatin1String(name)) return widget;
    return nullptr;
}

class ThrowingHandler : public QObject {
public:
    explicit ThrowingHandler(QObject* parent) : QObject(parent) {
        connect(&timer_, &QTimer::timeout, this, &ThrowingHandler::tick);
        timer_.start(50);
    }

private:
    void tick() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            if (box != answered_) note((thrown_ ? "box: " : "before: ") + box->text().toStdString());
            answered_ = box;
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            if (!answer) answer = box->button(QMessageBox::Ok);
            // Later: a box answered from inside this slot would run its loop in here.
            if (answer) QTimer::singleShot(0, answer, &QAbstractButton::click);
            return;
        }
        if (QApplication::activeModalWidget()) return;
        if (!thrown_) {
            if (!visibleWindow("frmMain")) return;
            thrown_ = true;
            answered_ = nullptr;
            // From a timer of its own: a timer does not tick again while its tick still runs, and
            // this one has boxes to answer meanwhile.
            QTimer::singleShot(0, this, [] { throw std::bad_alloc(); });
            return;
        }
        if (!answered_ || ended_) return;
        ended_ = true;
        note("alive");
        QWidget* main = visibleWindow("frmMain");
        if (auto* exit = main ? main->findChild<QAction*>(QStringLiteral("mnuBeenden")) : nullptr)
            QTimer::singleShot(0, exit, &QAction::trigger);
    }

    QTimer timer_;
    bool thrown_ = false;
    bool ended_ = false;
    QMessageBox* answered_ = nullptr;
};

void start() {
    if (std::getenv("KELT_TEST_THROW")) new ThrowingHandler(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
