// The program file meets an exception that an event handler lets out (ThrowingHandler.cpp,
// preloaded): it shows what went wrong and goes on, until the technician ends it.
#include "ProgramProcess.h"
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
    writeProgramSettings(dir.path());
    const fs::path notes = dir / "notes.txt";

    QProcessEnvironment environment = programEnvironment(dir.path(), QStringLiteral("offscreen"), QStringLiteral("kelt"),
                                                         QStringLiteral(KELT_THROWING_HANDLER));
    environment.insert(QStringLiteral("KELT_TEST_THROW"), QString::fromStdString(notes.string()));

    QProcess program;
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(startProgram(program));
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
