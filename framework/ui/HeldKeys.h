#pragma once
// A window that opens while a key is held down takes neither that key's auto-repeat nor its
// release as an answer: Enter or Space held a little long on the button that opened a dialog
// must not confirm the dialog. Only a new press of the key, after its release, reaches a window.
//
// One event filter on the application watches every key press and release and every window
// that shows (not a tooltip or a popup). The keys down when a window shows are "held over":
// their further presses (repeats, whether the platform marks them or not) and their release are
// swallowed, wherever they go; the release ends it. main() installs it right after making the application, so every window
// of the program, the toolkit's message boxes and file dialogs too, keeps the rule. A press whose
// release went to another program is forgotten when the application loses the focus.

#include <QObject>
#include <QSet>

class HeldKeys : public QObject {
    Q_OBJECT
public:
    // The application's filter, made and installed once; the application owns it.
    static HeldKeys* install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    QSet<int> down_;
    // The keys down when a window showed, until their release.
    QSet<int> heldOver_;
};
