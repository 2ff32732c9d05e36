// The signals whose default ends the process turned into the program's exit request from inside
// the event loop, with the real signal handlers of this process (raise()).
#include "TerminationSignals.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Counts calls of foreignHandler. That handler stands for one some other part of the process
// installed before TerminationSignals, and the tests read the counter to see which handler a
// raise() reached.
int foreignSignals = 0;
// Has C linkage so it can be stored in the sa_handler field that sigaction takes.
extern "C" void foreignHandler(int) { ++foreignSignals; }

TEST(TerminationSignals, EachBurstOfSignalsAsksForTheExitOnceInTheEventLoop) {
    int requests = 0;
    TerminationSignals termination([&] { ++requests; });
    ASSERT_TRUE(termination.installed());

    // raise() runs the handler in this thread before it returns, so both signals have arrived
    // before the loop below gets a turn.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(requests, 0) << "nothing is done inside the handler";
    // The request appears only once the event loop runs. processEventsUntil returns true when its
    // predicate held.
    EXPECT_TRUE(processEventsUntil([&] { return requests > 0; }));
    // Runs the loop on with a predicate that never holds, so a late second request from the same
    // burst would be counted before the check.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(requests, 1) << "two signals before the loop looked: one request";

    // A signal after the first request was handled starts a new burst and must give a second
    // request.
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(processEventsUntil([&] { return requests == 2; }));
}

TEST(TerminationSignals, TheHandlersBeforeThemComeBackAfterwards) {
    struct sigaction foreign {};
    foreign.sa_handler = foreignHandler;
    sigemptyset(&foreign.sa_mask);
    // The actions these signals had before this test. They are put back at the end so later tests
    // meet the process as before.
    struct sigaction saved[3];
    const int numbers[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::sigaction(numbers[i], &foreign, &saved[i]), 0);
    {
        int requests = 0;
        TerminationSignals termination([&] { ++requests; });
        ::raise(SIGTERM);
        EXPECT_TRUE(processEventsUntil([&] { return requests == 1; }));
        // While the object lives, SIGTERM goes to it and not to the handler it replaced.
        EXPECT_EQ(foreignSignals, 0);
    }
    // After the destructor, each of the three signals reaches foreignHandler again, one count
    // apiece.
    for (int signal : numbers) ::raise(signal);
    EXPECT_EQ(foreignSignals, 3);
    for (int i = 0; i < 3; ++i) ::sigaction(numbers[i], &saved[i], nullptr);
}

TEST(TerminationSignals, EveryOtherSignalThatWouldEndTheProcessAsksForTheExit) {
    int requests = 0;
    TerminationSignals termination([&] { ++requests; });
    ASSERT_TRUE(termination.installed());
    for (int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGSTKFLT, SIGPWR,
                       SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
        // Each signal must add exactly one request before the next is raised. A failure names the
        // signal number.
        const int before = requests;
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(processEventsUntil([&] { return requests == before + 1; })) << "signal " << signal;
    }
}

// Only a signal still at its default action is taken: one a library handles, or one ignored by
// whoever started the program, stays as it is, and nothing is put back over it afterwards.
TEST(TerminationSignals, AnOtherSignalHandledOrIgnoredAlreadyIsLeftAlone) {
    struct sigaction foreign {};
    foreign.sa_handler = foreignHandler;
    sigemptyset(&foreign.sa_mask);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    struct sigaction savedProf {};
    struct sigaction savedUsr2 {};
    ASSERT_EQ(::sigaction(SIGPROF, &foreign, &savedProf), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &ignored, &savedUsr2), 0);
    // The previous test leaves the counter at 3.
    foreignSignals = 0;
    {
        int requests = 0;
        TerminationSignals termination([&] { ++requests; });
        ::raise(SIGPROF);
        ::raise(SIGUSR2);
        // SIGPROF reached its own handler and SIGUSR2 stayed ignored, so only one count appears.
        EXPECT_EQ(foreignSignals, 1);
        // Gives a deferred request time to arrive, had either signal been taken over.
        processEventsUntil([] { return false; }, 50);
        EXPECT_EQ(requests, 0);
    }
    struct sigaction after {};
    ::sigaction(SIGPROF, nullptr, &after);
    // The destructor left the earlier handler in place instead of writing an action back.
    EXPECT_EQ(after.sa_handler, foreignHandler);
    ::sigaction(SIGUSR2, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGPROF, &savedProf, nullptr);
    ::sigaction(SIGUSR2, &savedUsr2, nullptr);
}

}  // namespace
