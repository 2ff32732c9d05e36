#pragma once
// What must happen before any modal window shows. A modal window keeps the technician from
// letting go of a hold-to-act button ("Charge", "Vent", a valve), so a window that drives
// something while a button is held registers here, and its valves are released before the box
// or dialog is on the screen.
//
// Every layer that shows a modal window calls beforeModalWindow() first: MsgBox, the base of
// the program's dialogs when it shows (the error dialogs, the level entry, every other dialog),
// the text question and the file dialog of ProgramContext, and the ECU layer before its error
// dialog. A layer added later does the same.
//
// User-interface thread only.

#include <functional>

class BeforeModalWindow {
public:
    // While the object lives, `before` runs ahead of every modal window. It must not throw.
    explicit BeforeModalWindow(std::function<void()> before);
    ~BeforeModalWindow();
    BeforeModalWindow(const BeforeModalWindow&) = delete;
    BeforeModalWindow& operator=(const BeforeModalWindow&) = delete;

    // beforeModalWindow().
    static void runAll();

private:
    std::function<void()> before_;
};

// Runs what is registered, oldest first. A modal window that one of them shows (a warning that
// the valves could not be released) does not run them again.
void beforeModalWindow();
