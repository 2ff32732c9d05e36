#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// Always taken: the requests to end that a logout, a shutdown or a terminal send.
constexpr std::array<int, 3> kEndRequests = {SIGTERM, SIGINT, SIGHUP};
// Taken while their action is the default (ending the process); one a library handles or its
// starter ignores is left to them. The crash signals are CrashSignals'; SIGPIPE and SIGXFSZ
// the program ignores.
// (SIGPOLL is SIGIO.)
constexpr std::array<int, 10> kOtherEnds = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                            SIGPROF, SIGXCPU, SIGPOLL, SIGSTKFLT, SIGPWR};

// Read end, write end. The handler reaches only the write end.
int signalPipe[2] = {-1, -1};
// The actions found, by signal number; taken[n] when the object replaced that of n.
struct sigaction previousActions[NSIG];
bool taken[NSIG];

extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full a request is waiting already.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

bool atDefault(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    // Real-time signals too: by default each of them ends the process.
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int signal : kEndRequests) sigaddset(&wanted, signal);
    for (int signal : kOtherEnds)
        if (atDefault(signal)) sigaddset(&wanted, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        if (atDefault(signal)) sigaddset(&wanted, signal);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    action.sa_mask = wanted;
    // Slow calls go on after the handler: the driver's reads and writes are not cut short.
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (int signal = 1; signal < NSIG; ++signal) {
        taken[signal] = false;
        if (sigismember(&wanted, signal) != 1) continue;
        taken[signal] = ::sigaction(signal, &action, &previousActions[signal]) == 0;
        installed_ = installed_ && taken[signal];
    }
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    for (int signal = 1; signal < NSIG; ++signal)
        if (taken[signal]) ::sigaction(signal, &previousActions[signal], nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    bool any = false;
    ssize_t n;
    while ((n = ::read(signalPipe[0], numbers, sizeof numbers)) > 0 || (n < 0 && errno == EINTR))
        any = any || n > 0;
    // Asked once however many came: the exit request is under way.
    if (any && request_) request_();
}
