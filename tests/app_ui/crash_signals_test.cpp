// A crash gets one bounded attempt, then the process dies of the crash's own signal: in child
// processes (death tests) with the real handlers.
#include "CrashSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes straight to stderr with write(2), bypassing stdio buffers, so the text appears even when
// the process then dies of a signal; the byte count is ignored.
void say(const char* text) { [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text)); }

void attemptThatSaysSo() { say("attempt made\n"); }

// Only the bound passed to CrashSignals can end this attempt, after which the process still dies
// of the original signal.
void attemptThatHangs() {
    say("attempt made\n");
    for (;;) ::pause();
}

// A second fault inside the attempt: the FPE case raises SIGFPE while the attempt faults on a
// PROT_NONE page, yet the child must die of SIGFPE.
void attemptThatCrashes() {
    say("attempt made\n");
    // A page that may not be touched: a real fault, not one a sanitizer's own check stops first.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct CrashCase {
    std::string name;
    int signal;
    CrashSignals::LastAttempt attempt;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class Crash : public ::testing::TestWithParam<CrashCase> {
protected:
    // In the "threadsafe" style each child re-runs the test binary from the start instead of
    // forking the current threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(Crash, MakesItsAttemptThenDiesOfItsOwnSignal) {
    const CrashCase& c = GetParam();
    // The child exits with status 2 when the handlers cannot be installed, so that case cannot
    // pass as a kill. SIGABRT comes from abort(), the others from raise(). Any output after the
    // attempt breaks the "attempt made\n$" match, and reaching _Exit(0) fails the signal check.
    EXPECT_EXIT(
        {
            CrashSignals crash(c.attempt, 300);
            if (!crash.installed()) std::_Exit(2);
            if (c.signal == SIGABRT) std::abort();
            ::raise(c.signal);
            say("went on after the crash\n");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(c.signal), "attempt made\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, Crash,
    ::testing::Values(CrashCase{"Segv", SIGSEGV, attemptThatSaysSo}, CrashCase{"Abort", SIGABRT, attemptThatSaysSo},
                      CrashCase{"Trap", SIGTRAP, attemptThatSaysSo}, CrashCase{"Sys", SIGSYS, attemptThatSaysSo},
                      CrashCase{"AnAttemptThatHangsIsCutShort", SIGBUS, attemptThatHangs},
                      CrashCase{"AnAttemptThatCrashesEndsAtOnce", SIGFPE, attemptThatCrashes},
                      CrashCase{"AnAttemptThatCrashesTheSameWayEndsAtOnce", SIGSEGV, attemptThatCrashes}),
    [](const auto& info) { return info.param.name; });

// Destroyed, the object leaves the signals as it found them.
TEST(CrashSignals, TheActionsBeforeThemComeBackAfterwards) {
    // The SIGSEGV action and the thread's signal stack are recorded beforehand, so the checks
    // after the block can demand that both are back.
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &before), 0);
    stack_t stackBefore {};
    ASSERT_EQ(::sigaltstack(nullptr, &stackBefore), 0);
    {
        CrashSignals crash(attemptThatSaysSo);
        ASSERT_TRUE(crash.installed());
        struct sigaction during {};
        ::sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
        EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
        stack_t stack {};
        ::sigaltstack(nullptr, &stack);
        EXPECT_NE(stack.ss_sp, stackBefore.ss_sp) << "a signal stack of its own";
        // Made while the first object still lives, so it must refuse to install.
        CrashSignals second(attemptThatHangs);
        EXPECT_FALSE(second.installed()) << "one object at a time";
    }
    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    stack_t stack {};
    ::sigaltstack(nullptr, &stack);
    EXPECT_EQ(stack.ss_sp, stackBefore.ss_sp) << "the thread's signal stack as before";
    EXPECT_EQ(stack.ss_flags, stackBefore.ss_flags);
}

}  // namespace
