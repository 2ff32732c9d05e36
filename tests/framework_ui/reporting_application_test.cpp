// The program's application object: an exception that a handler lets out is reported where it
// happened, and the event loop (the program's, or a modal window's) goes on. The test program
// runs on that application object, so it has a main of its own.
#include "ReportingApplication.h"

#include "StringTable.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> reports;
std::function<void()> duringReport;

void record(const std::string& what) {
    reports.push_back(what);
    if (duringReport) duringReport();
}

class ReportingApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        duringReport = nullptr;
    }
    void TearDown() override { duringReport = nullptr; }
};

// Each kind of exception out of a timer's handler is told with its text, and the next event of
// the loop is still delivered.
TEST_F(ReportingApplicationTest, AnExceptionIsReportedAndTheLoopGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string told;
    } cases[] = {
        {"an error with a text", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"memory that ran out", [] { throw std::bad_alloc(); }, LoadStr(20936)},
        {"something else", [] { throw 42; }, LoadStr(20937)},
    };
    ASSERT_EQ(LoadStr(20936), "There is not enough memory for it.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        bool later = false;
        QTimer::singleShot(0, qApp, c.raise);
        QTimer::singleShot(0, qApp, [&] {
            later = true;
            QCoreApplication::exit(5);
        });
        EXPECT_EQ(QCoreApplication::exec(), 5);
        EXPECT_TRUE(later);
        EXPECT_EQ(reports, std::vector<std::string>{c.told});
    }
}

// Thrown inside a modal window's loop, it is reported there, and the window still answers.
TEST_F(ReportingApplicationTest, AnExceptionInAModalWindowLeavesTheWindowWorking) {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [] { throw std::runtime_error("inside"); });
    QTimer::singleShot(0, &dialog, [&] { dialog.done(7); });
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_EQ(reports, std::vector<std::string>{"inside"});
}

// An exception while the report is still open (its box runs a loop of its own) is not shown on
// top of it: one that came back with every event would bury the program in boxes.
TEST_F(ReportingApplicationTest, NoReportOnTopOfAnOpenOne) {
    duringReport = [] {
        QEventLoop box;
        QTimer::singleShot(0, &box, [] { throw std::runtime_error("again"); });
        QTimer::singleShot(0, &box, [&] { box.quit(); });
        box.exec();
    };
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [] { throw std::runtime_error("first"); });
    QTimer::singleShot(0, &loop, [&] { loop.quit(); });
    loop.exec();
    EXPECT_EQ(reports, std::vector<std::string>{"first"});

    // Once it is closed, the next one is reported again.
    duringReport = nullptr;
    QTimer::singleShot(0, &loop, [] { throw std::runtime_error("next"); });
    QTimer::singleShot(0, &loop, [&] { loop.quit(); });
    loop.exec();
    EXPECT_EQ(reports, (std::vector<std::string>{"first", "next"}));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication application(argc, argv, record);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
