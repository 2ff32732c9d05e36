#include "CallThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "InterfaceWait.h"

// Shared with the thread, which keeps it alive while it runs a call the caller gave up on.
struct CallThread::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // a call or the end for the thread
    std::condition_variable finished;  // a call came back
    std::function<void()> call;
    uint64_t given = 0;
    uint64_t done = 0;
    bool stop = false;
    bool abandoned = false;
};

namespace {

std::atomic<int> abandonedThreadsRunning{0};

void work(std::shared_ptr<CallThread::Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->call || shared->stop; });
        if (!shared->call) break;
        std::function<void()> call = std::move(shared->call);
        shared->call = nullptr;
        lock.unlock();
        call();
        call = nullptr;  // what the call held goes here, not under the lock
        lock.lock();
        ++shared->done;
        shared->finished.notify_all();
    }
    const bool abandoned = shared->abandoned;
    lock.unlock();
    shared.reset();
    // The last this thread does with the program's memory.
    if (abandoned) --abandonedThreadsRunning;
}

}  // namespace

int CallThread::abandonedThreads() { return abandonedThreadsRunning.load(); }

CallThread::CallThread(Clock& clock) : shared_(std::make_shared<Shared>()), clock_(&clock) {
    thread_ = std::thread(work, shared_);
}

CallThread::~CallThread() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (stuck_)
        thread_.detach();
    else
        thread_.join();
}

bool CallThread::run(std::function<void()> call, uint64_t boundMs) {
    if (stuck_) return false;
    const uint64_t deadline = clock_->nowMs() + boundMs;
    std::unique_lock lock(shared_->mutex);
    shared_->call = std::move(call);
    const uint64_t ticket = ++shared_->given;
    shared_->wake.notify_all();
    const auto cameBack = [&] { return shared_->done >= ticket; };
    for (;;) {
        if (cameBack()) return true;
        const uint64_t now = clock_->nowMs();
        if (now >= deadline) break;
        const auto wanted = static_cast<int>(std::min<uint64_t>(deadline - now, kPollMs));
        if (shared_->finished.wait_for(lock, std::chrono::milliseconds(InterfaceWait::sliceMs(wanted)),
                                       cameBack))
            return true;
        // The listener paints; the call must not wait for that to report back.
        lock.unlock();
        InterfaceWait::check();
        lock.lock();
    }
    stuck_ = true;
    shared_->call = nullptr;  // not begun yet: it never will be
    shared_->abandoned = true;
    ++abandonedThreadsRunning;
    return false;
}
