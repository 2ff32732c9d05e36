#include "HeldKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

HeldKeys* HeldKeys::install() {
    static QPointer<HeldKeys> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    if (!installed) {
        installed = new HeldKeys(application);
        application->installEventFilter(installed);
    }
    return installed;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Taken here, a held-over key triggers no shortcut; its press is then swallowed below.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (heldOver_.contains(key->key())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (heldOver_.contains(key->key())) return true;
        if (!key->isAutoRepeat()) down_.insert(key->key());
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return heldOver_.contains(key->key());
        down_.remove(key->key());
        if (heldOver_.remove(key->key())) return true;
        break;
    }
    case QEvent::Show:
        if (watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            // Not a tooltip or a popup (a menu, a completer): typing goes on under those.
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup) heldOver_.unite(down_);
        }
        break;
    case QEvent::ApplicationDeactivate:
        // The releases go to another program now: nothing is known to be held any more.
        down_.clear();
        heldOver_.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
