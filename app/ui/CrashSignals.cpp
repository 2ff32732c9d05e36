#include "CrashSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace {

constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Room for the attempt down to the interface library's write, also in the sanitizer build.
constexpr std::size_t kStackSize = 1 << 20;
alignas(64) char signalStack[kStackSize];
stack_t previousStack{};

CrashSignals::LastAttempt attempt = nullptr;
int attemptBoundMs = 0;
// The thread that crashed first (0 before), and its signal.
std::atomic<pid_t> crashingThread{0};
std::atomic<int> crashSignal{0};
struct sigaction previousActions[kCrashSignals.size()];
bool owned = false;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

[[noreturn]] void dieOf(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

extern "C" void onAttemptTimedOut(int) { dieOf(crashSignal.load()); }

extern "C" void onCrash(int signal) {
    const pid_t self = ::gettid();
    pid_t first = 0;
    if (!crashingThread.compare_exchange_strong(first, self)) {
        // The attempt itself crashed: the process dies of the first crash.
        if (first == self) dieOf(crashSignal.load());
        // Another thread crashed first: its attempt, or the bound, ends the process.
        for (;;) ::pause();
    }
    crashSignal.store(signal);
    struct sigaction timeout {};
    timeout.sa_handler = onAttemptTimedOut;
    sigemptyset(&timeout.sa_mask);
    timeout.sa_flags = SA_ONSTACK;
    ::sigaction(SIGALRM, &timeout, nullptr);
    // setitimer is a plain system call, like alarm(), with a finer grain.
    itimerval bound {};
    bound.it_value.tv_sec = attemptBoundMs / 1000;
    bound.it_value.tv_usec = (attemptBoundMs % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &bound, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    if (attempt) attempt();
    dieOf(signal);
}

}  // namespace

CrashSignals::CrashSignals(LastAttempt lastAttempt, int boundMs) {
    if (owned) return;
    owned = owner_ = true;
    attempt = lastAttempt;
    attemptBoundMs = boundMs > 0 ? boundMs : kDefaultBoundMs;
    stack_t stack {};
    stack.ss_sp = signalStack;
    stack.ss_size = kStackSize;
    installed_ = ::sigaltstack(&stack, &previousStack) == 0;

    // The other crash signals stay open in the handler: a crash of the attempt comes back to it.
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
        installed_ = ::sigaction(kCrashSignals[i], &action, &previousActions[i]) == 0 && installed_;
}

CrashSignals::~CrashSignals() {
    if (!owner_) return;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) ::sigaction(kCrashSignals[i], &previousActions[i], nullptr);
    ::sigaltstack(&previousStack, nullptr);
    attempt = nullptr;
    owned = false;
}
