#pragma once
// Calls into code that may never come back (the interface maker's USB library), made on a thread
// of their own so that the caller waits a bounded time only. The caller waits on its injected
// clock, looking at it at least every kPollMs; inside an InterfaceWait the windows are told of a
// long wait in time.
//
// A call that has not come back within its bound is abandoned: run() returns false, and the
// thread takes no further call (stuck()). Everything the abandoned call uses must be held by its
// function object (shared pointers, copies), never borrowed from the caller: the call may return
// long after the caller has gone on, and its thread then ends by itself. The function object is
// destroyed on that thread.
//
// One caller thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "Clock.h"

class CallThread {
public:
    static constexpr uint64_t kPollMs = 20;

    explicit CallThread(Clock& clock);
    // Waits for the thread to end, unless it is stuck in a call: then it is left to itself.
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    void setClock(Clock& clock) { clock_ = &clock; }

    // Runs `call` on the thread and waits for it for at most boundMs on the clock. True when it
    // came back; false when it did not (it is abandoned) or the thread is stuck already (then
    // `call` is not run).
    bool run(std::function<void()> call, uint64_t boundMs);
    bool stuck() const { return stuck_; }

    // The threads of abandoned calls in this process that have not ended yet (a call released at
    // last ends its thread), so a test can see them gone before it ends.
    static int abandonedThreads();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    Clock* clock_;
    bool stuck_ = false;
};
