#pragma once
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) gets one last attempt to
// switch the outputs off before the process dies: the handler calls `lastAttempt` once, then
// the process dies of the same signal with its default action (core dump and exit status as
// without the handler).
//
// What it can promise: the attempt runs at most once per process and at most `boundMs`: a timer
// armed when the handler starts ends the process with the crash signal when the attempt does not
// come back (a lock held by the crashed code, a hanging interface library). The handler runs on
// a stack of its own set up here for the thread that makes the object (the user-interface
// thread), so a stack overflow there still gets its attempt. A crash of the attempt itself ends
// the process at once, of the first crash's signal; a crash in another thread while the attempt
// runs waits for it to end the process.
// What it cannot promise: that anything reaches the ECU. The crash may have destroyed the state
// the attempt reads; the attempt is only as async-signal-safe as the code it calls (the driver's
// prepared frame is, a serial port's write(2) is, the USB library's write is its maker's
// business); a crash in another thread has no stack of its own, and a stack overflow there ends
// the process without the attempt. SIGKILL and power loss end the process with no attempt at
// all.
//
// While the object lives it owns the crash signals and the thread's signal stack; destroying it
// restores what was there. One object at a time.
//
// Use (main, once the outputs' off frames are prepared as they are driven):
//   CrashSignals crashSignals(OutputShutdown::switchOffAfterACrash);

class CrashSignals {
public:
    using LastAttempt = void (*)();
    static constexpr int kDefaultBoundMs = 2000;

    explicit CrashSignals(LastAttempt lastAttempt, int boundMs = kDefaultBoundMs);
    ~CrashSignals();
    CrashSignals(const CrashSignals&) = delete;
    CrashSignals& operator=(const CrashSignals&) = delete;

    // False when the signal stack or a handler could not be set up.
    bool installed() const { return installed_; }

private:
    bool installed_ = false;
    bool owner_ = false;
};
