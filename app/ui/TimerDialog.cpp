/*
 * Runs each piece of a window's ECU work, a button's or the timer's tick, with the timer stopped
 * and through run(): nothing runs once running() is false, refresh() then shows the result, a
 * false answer closes the window with GiveUp, and the timer starts again only while the window
 * still shows and runs.
 */
#include "TimerDialog.h"

#include "ErrorReporter.h"
#include "HoldButton.h"
#include "MessageBox.h"

#include <QTimer>

TimerDialog::TimerDialog(QWidget* owner, const char* timerName, int periodMs)
    : TNBasisDialog(owner), timer_(new QTimer(this)) {
    timer_->setObjectName(QString::fromLatin1(timerName));
    timer_->setInterval(periodMs);
}

void TimerDialog::withTimerStopped(const std::function<bool()>& work) {
    timer_->stop();
    // A click that took no focus (an accelerator, a touch) finds a key still holding a button.
    for (HoldButton* hold : findChildren<HoldButton*>()) hold->release();
    run(work);
}

void TimerDialog::duringTick(const std::function<bool()>& work) {
    timer_->stop();
    run(work);
}

void TimerDialog::run(const std::function<bool()>& work) {
    if (!running()) return;
    const bool goOn = work();
    refresh();
    if (!goOn) {
        done(GiveUp);
        return;
    }
    // A window hidden by done() or whose way out has begun keeps its timer stopped, so no tick
    // follows its close.
    if (running() && isVisible()) timer_->start();
}

void TimerDialog::closeIfConfirmed(const std::function<bool()>& confirm) {
    bool confirmed = false;
    withTimerStopped([&] {
        confirmed = confirm();
        return true;
    });
    if (confirmed) done(IDOK);
}

int TimerDialog::execWithTimer(bool started, const std::function<int(int)>& finish) {
    if (!started) return GiveUp;
    timer_->start();
    return finish(exec());
}

void TimerDialog::done(int result) {
    timer_->stop();
    TNBasisDialog::done(result);
}

void TimerDialog::reject() { done(GiveUp); }
