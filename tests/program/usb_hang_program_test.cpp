// The program file against a USB library that stops answering in one of its calls (the test
// build of the library, told by KELT_SIM_USB_HANG): the exit command and SIGTERM still end the
// process. A preloaded library plays the technician's hands (TechnicianHands.cpp); the simulated
// library says on standard error when a call begins to hang, so the test acts only once the
// program is caught in it.
#include "ProgramProcess.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct HangCase {
    std::string name;
    std::string hang;   // KELT_SIM_USB_HANG
    std::string hands;  // KELT_TEST_HANDS
    int signal;         // sent once the call hangs; 0: none, the hands end the program
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class UsbHangInTheProgram : public ::testing::TestWithParam<HangCase> {
protected:
    UsbHangInTheProgram() {
        writeProgramSettings(dir.path());
    }
    ~UsbHangInTheProgram() override {
        killIfRunning(program);
    }

    // The program with its folders in the test's folder, no session bus, the simulated
    // generation-1 interface with the KELT ECU, its library hanging as the case says.
    void launch(const HangCase& c) {
        QProcessEnvironment environment = programEnvironment(dir.path(), QStringLiteral("offscreen"), QStringLiteral("kelt"),
                                                             QStringLiteral(KELT_TECHNICIAN_HANDS));
        environment.insert(QStringLiteral("KELT_SIM_USB_HANG"), QString::fromStdString(c.hang));
        environment.insert(QStringLiteral("KELT_TEST_HANDS"), QString::fromStdString(c.hands));
        program.setProcessEnvironment(environment);
        ASSERT_TRUE(startProgram(program));
    }

    TempDir dir;
    QProcess program;
    QByteArray errors;
};

TEST_P(UsbHangInTheProgram, TheProcessStillEnds) {
    const HangCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch(c));
    const std::string call = c.hang.substr(0, c.hang.find('@'));
    const QByteArray hangs = QByteArray::fromStdString("KELT_SIM_USB_HANG: " + call + " hangs");
    const auto collect = [&] { errors += program.readAllStandardError(); };
    ASSERT_TRUE(processEventsUntil(
        [&] {
            collect();
            return errors.contains(hangs) || program.state() == QProcess::NotRunning;
        },
        60000))
        << errors.toStdString();
    ASSERT_TRUE(errors.contains(hangs)) << "the program ended before the call hung:\n" << errors.toStdString();

    if (c.signal != 0) ::kill(static_cast<pid_t>(program.processId()), c.signal);
    // The bound of a call is some seconds; "never" is what this catches.
    EXPECT_TRUE(processEventsUntil([&] { return program.state() == QProcess::NotRunning; }, 60000))
        << "the program went on";
    collect();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, UsbHangInTheProgram,
    ::testing::Values(HangCase{"OpenHangsAndSigterm", "open", "exit", SIGTERM},
                      HangCase{"ReadHangsWhileTheThrottlesAreOnAndSigterm", "read@60", "throttles", SIGTERM},
                      HangCase{"WriteHangsWhileTheThrottlesAreOnAndSigterm", "write@80", "throttles", SIGTERM},
                      HangCase{"CloseHangsAtExit", "close", "exit", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
