// The program file meets an exception that an event handler lets out (ThrowingHandler.cpp,
// preloaded): it shows what went wrong and goes on, until the technician ends it.
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ExceptionReport, TheProgramShowsItAndGoesOn) {
    TempDir dir;
    const fs::path ini = dir / "share" / "NORVA Diagnostic Software" / "Tarvik" / "V1.32 (GB)" / "Tarvik.INI";
    fs::create_directories(ini.parent_path());
    TempDir::writeFile(ini, "[SelectPort]\r\nInterfacePort=Diagnostic Interface #1\r\n");
    const fs::path notes = dir / "notes.txt";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(dir.path().string());
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder +
                                                                      QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KELT_SIM_USB"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KELT_SIM_ECU"), QStringLiteral("kelt"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       QString::fromStdString(fs::path(KELT_SIM_USB_LIBRARY).parent_path().string()));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELT_THROWING_HANDLER));
    // In the sanitizer build the preloaded library comes before the sanitizer's runtime.
    QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!sanitizer.isEmpty()) sanitizer += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("KELT_TEST_THROW"), QString::fromStdString(notes.string()));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(QStringLiteral(KELT_PROGRAM_FILE), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool ended = processEventsUntil([&] { return program.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    const std::string said = fs::exists(notes) ? TempDir::readFile(notes) : std::string();
    ASSERT_TRUE(ended) << said;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The first box after the throw is the report; the loop then still ran.
    const std::string report =
        "box: The last action could not be completed and has been broken off; the program goes on.\n\n"
        "There is not enough memory for it.\n";
    const std::size_t shown = said.find("box: ");
    ASSERT_NE(shown, std::string::npos) << said;
    EXPECT_EQ(said.substr(shown, report.size()), report) << said;
    EXPECT_NE(said.find("alive\n", shown), std::string::npos) << said;
}

}  // namespace
