// The program file ended from outside while it drives outputs, against the simulated interface
// and KELT ECU through the test build of the USB library: a signal (a logout, a shutdown,
// Ctrl+C, a closed terminal, Ctrl+\, any other whose default ends a process), the display
// connection lost, and a crash; a SIGPIPE does not end it. A preloaded library plays the
// technician's hands (TechnicianHands.cpp), and crashes the program on the test's word; the ECU
// keeps a journal of every actuation and every close of the interface in a file, which the test
// reads once the program has ended.
#include "ProgramProcess.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSwitchedOff = "actuation 21 00 00";

struct Journal {
    std::vector<std::string> lines;

    bool contains(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The last actuation line, "" when there is none.
    std::string lastActuation() const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind("actuation ", 0) == 0) return *it;
        return "";
    }
    // The interface was closed after the last actuation.
    bool closedAfterTheLastActuation() const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (*it == "closed") return true;
            if (it->rfind("actuation ", 0) == 0) return false;
        }
        return false;
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
};

class OutputsAtExit : public ::testing::Test {
protected:
    OutputsAtExit() {
        writeProgramSettings(dir.path());
    }
    ~OutputsAtExit() override {
        killIfRunning(program);
    }

    fs::path journalFile() const { return dir.path() / "journal.txt"; }

    Journal journal() const {
        Journal read;
        // Nothing yet before the ECU's first actuation.
        if (!fs::exists(journalFile())) return read;
        std::istringstream lines(TempDir::readFile(journalFile()));
        for (std::string line; std::getline(lines, line);) read.lines.push_back(line);
        return read;
    }

    // The program with its folders in the test's folder, no session bus, the simulated generation-1
    // interface with the KELT ECU and its journal, and the hands doing `task` (and whatever
    // `environmentToo` adds). `inChild` runs in the child before the program starts. A crash
    // leaves no core file.
    void launch(const std::string& task, const QString& platform, const QString& display = {},
                const QProcessEnvironment& environmentToo = {}, std::function<void()> inChild = {}) {
        QProcessEnvironment environment =
            programEnvironment(dir.path(), platform, QString::fromStdString("kelt journal=" + journalFile().string()),
                               QStringLiteral(KELT_TECHNICIAN_HANDS));
        if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("KELT_TEST_HANDS"), QString::fromStdString(task));
        // Ended by a signal, the program leaves Qt's own threads in the middle of their work (its
        // D-Bus thread trying a bus); what they hold then is not the program's leak. The sanitizer
        // build checks for leaks in every other test.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        environment.insert(environmentToo);
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([inChild] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (inChild) inChild();
        });
        ASSERT_TRUE(startProgram(program));
    }

    // Waits until the ECU carries out `drive`, the outputs the hands switched on.
    void waitForDrive(const std::string& drive) {
        ASSERT_TRUE(processEventsUntil(
            [&] { return journal().lastActuation() == drive || program.state() == QProcess::NotRunning; }, 60000))
            << journal().text();
        ASSERT_EQ(journal().lastActuation(), drive) << journal().text();
        ASSERT_EQ(program.state(), QProcess::Running);
    }

    // Waits for the program to end; false when it did not.
    bool ended() {
        return processEventsUntil([&] { return program.state() == QProcess::NotRunning; }, 30000);
    }

    TempDir dir;
    QProcess program;
};

struct SignalCase {
    std::string name;
    int signal;
    std::string task;
    std::string drive;  // what the ECU carries out while the hands hold the outputs on
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndedBySignal : public OutputsAtExit, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndedBySignal, LeavesTheOutputsOffAndTheInterfaceClosed) {
    const SignalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch(c.task, QStringLiteral("offscreen")));
    ASSERT_NO_FATAL_FAILURE(waitForDrive(c.drive));

    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    ASSERT_TRUE(ended()) << "the program went on after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the signal killed the program";
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const Journal after = journal();
    EXPECT_EQ(after.lastActuation(), kSwitchedOff) << after.text();
    EXPECT_TRUE(after.closedAfterTheLastActuation()) << after.text();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndedBySignal,
    ::testing::Values(SignalCase{"TermWhileTheThrottlesAreOn", SIGTERM, "throttles", "actuation 21 00 06"},
                      SignalCase{"TermWhileChargeIsHeld", SIGTERM, "charge", "actuation 21 07 00"},
                      SignalCase{"IntWhileTheThrottlesAreOn", SIGINT, "throttles", "actuation 21 00 06"},
                      SignalCase{"HupWhileChargeIsHeld", SIGHUP, "charge", "actuation 21 07 00"},
                      SignalCase{"QuitWhileTheThrottlesAreOn", SIGQUIT, "throttles", "actuation 21 00 06"},
                      SignalCase{"QuitWhileChargeIsHeld", SIGQUIT, "charge", "actuation 21 07 00"},
                      SignalCase{"Usr1WhileTheThrottlesAreOn", SIGUSR1, "throttles", "actuation 21 00 06"},
                      SignalCase{"Usr1WhileChargeIsHeld", SIGUSR1, "charge", "actuation 21 07 00"},
                      SignalCase{"Usr2WhileTheThrottlesAreOn", SIGUSR2, "throttles", "actuation 21 00 06"},
                      SignalCase{"AlrmWhileChargeIsHeld", SIGALRM, "charge", "actuation 21 07 00"},
                      SignalCase{"VtalrmWhileTheThrottlesAreOn", SIGVTALRM, "throttles", "actuation 21 00 06"},
                      SignalCase{"ProfWhileTheThrottlesAreOn", SIGPROF, "throttles", "actuation 21 00 06"},
                      SignalCase{"XcpuWhileChargeIsHeld", SIGXCPU, "charge", "actuation 21 07 00"},
                      SignalCase{"IoWhileTheThrottlesAreOn", SIGIO, "throttles", "actuation 21 00 06"},
                      SignalCase{"StkfltWhileTheThrottlesAreOn", SIGSTKFLT, "throttles", "actuation 21 00 06"},
                      SignalCase{"PwrWhileChargeIsHeld", SIGPWR, "charge", "actuation 21 07 00"},
                      SignalCase{"FirstRealTimeWhileTheThrottlesAreOn", SIGRTMIN, "throttles", "actuation 21 00 06"},
                      SignalCase{"LastRealTimeWhileChargeIsHeld", SIGRTMAX, "charge", "actuation 21 07 00"}),
    [](const auto& info) { return info.param.name; });

// A SIGPIPE, sent or met writing to a pipe nobody reads, ends nothing: the program goes on and
// still leaves by its exit request.
TEST_F(OutputsAtExit, ASigpipeSentEndsNothing) {
    ASSERT_NO_FATAL_FAILURE(launch("throttles", QStringLiteral("offscreen")));
    ASSERT_NO_FATAL_FAILURE(waitForDrive("actuation 21 00 06"));

    const pid_t pid = static_cast<pid_t>(program.processId());
    ::kill(pid, SIGPIPE);
    // A SIGPIPE that ended the program has done so before the SIGTERM is handled.
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(ended());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.exitCode();
    EXPECT_EQ(program.exitCode(), 0);
    const Journal after = journal();
    EXPECT_EQ(after.lastActuation(), kSwitchedOff) << after.text();
    EXPECT_TRUE(after.closedAfterTheLastActuation()) << after.text();
}

TEST_F(OutputsAtExit, WritingToAStandardErrorNobodyReadsEndsNothing) {
    // Standard error is a pipe whose reader has gone (as in "Tarvik 2>&1 | true"): the program's
    // warning that it has no session bus, written at the start, meets EPIPE.
    ASSERT_NO_FATAL_FAILURE(launch("charge", QStringLiteral("offscreen"), {}, {}, [] {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(125);
        ::close(ends[0]);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }));
    ASSERT_NO_FATAL_FAILURE(waitForDrive("actuation 21 07 00"));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(ended());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.exitCode();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(journal().lastActuation(), kSwitchedOff) << journal().text();
}

struct CrashCase {
    std::string name;
    std::string how;  // as the hands crash the program (TechnicianHands.cpp)
    int signal;       // the signal the program is to die of
    std::string task;
    std::string drive;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class EndedByACrash : public OutputsAtExit, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(EndedByACrash, SwitchesTheOutputsOffAndStillDiesOfTheCrash) {
    const CrashCase& c = GetParam();
    const fs::path now = dir.path() / "crash-now";
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KELT_TEST_CRASH"), QString::fromStdString(c.how + " " + now.string()));
    ASSERT_NO_FATAL_FAILURE(launch(c.task, QStringLiteral("offscreen"), {}, crash));
    ASSERT_NO_FATAL_FAILURE(waitForDrive(c.drive));

    TempDir::writeFile(now, "");
    ASSERT_TRUE(ended()) << "the program went on after the crash";
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "exit code " << program.exitCode();
    EXPECT_EQ(program.exitCode(), c.signal) << "not the crash's own signal";
    EXPECT_EQ(journal().lastActuation(), kSwitchedOff) << journal().text();
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, EndedByACrash,
    ::testing::Values(CrashCase{"BadWriteWhileTheThrottlesAreOn", "segv", SIGSEGV, "throttles", "actuation 21 00 06"},
                      CrashCase{"BadWriteWhileChargeIsHeld", "segv", SIGSEGV, "charge", "actuation 21 07 00"},
                      CrashCase{"StackOverflowWhileChargeIsHeld", "overflow", SIGSEGV, "charge", "actuation 21 07 00"},
                      CrashCase{"AbortWhileTheOutputsAreOn", "abort", SIGABRT, "outputs", "actuation 21 60 00"},
                      CrashCase{"BusErrorWhileChargeIsHeld", "bus", SIGBUS, "charge", "actuation 21 07 00"},
                      CrashCase{"ArithmeticErrorWhileTheThrottlesAreOn", "fpe", SIGFPE, "throttles", "actuation 21 00 06"},
                      CrashCase{"IllegalInstructionWhileChargeIsHeld", "ill", SIGILL, "charge", "actuation 21 07 00"},
                      CrashCase{"TrapWhileTheOutputsAreOn", "trap", SIGTRAP, "outputs", "actuation 21 60 00"},
                      CrashCase{"BadSystemCallWhileTheThrottlesAreOn", "sys", SIGSYS, "throttles", "actuation 21 00 06"}),
    [](const auto& info) { return info.param.name; });

TEST_F(OutputsAtExit, LosingTheDisplayLeavesTheOutputsOffAndTheInterfaceClosed) {
    std::string why;
    std::unique_ptr<ServerProcess> xServer =
        ServerProcess::start({"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"}, why);
    if (!xServer) GTEST_SKIP() << "no X server: " << why;
    ASSERT_NO_FATAL_FAILURE(
        launch("outputs", QStringLiteral("xcb"), QStringLiteral(":") + QString::fromStdString(xServer->announcement())));
    ASSERT_NO_FATAL_FAILURE(waitForDrive("actuation 21 60 00"));

    xServer.reset();
    ASSERT_TRUE(ended()) << "the program went on without its display";
    const Journal after = journal();
    EXPECT_EQ(after.lastActuation(), kSwitchedOff) << after.text();
    EXPECT_TRUE(after.closedAfterTheLastActuation()) << after.text();
}

}  // namespace
