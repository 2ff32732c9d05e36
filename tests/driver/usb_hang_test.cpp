// A USB library whose calls never come back. Each call into it (open, scan, read, write, close)
// ends within its bound, the request time-out plus the margin, with the time-out code; from then
// on the interface is lost: no further call reaches the library with its handles, and closing it
// neither waits nor calls. A write that blocks tells the windows as a read does. At the end of
// every test the hung calls are let go, so their threads return into the driver after it gave up
// on them (the sanitizer build sees any use after free), and the test waits until they ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CallThread.h"
#include "DiagDriver.h"
#include "InterfaceWait.h"
#include "SimUsbBus.h"
#include "UsbLibrary.h"

namespace {

using Call = SimUsbBus::Call;

// Time passes only while a call into the library hangs: every look at the clock then moves it on
// by a step. A call that comes back never sees time pass, however slowly its thread runs.
class HangClock final : public Clock {
public:
    static constexpr uint64_t kStepMs = 1000;
    uint64_t nowMs() const override {
        if (SimUsbBus::instance().hangingCalls() > 0) now_ += kStepMs;
        return now_;
    }
    void sleepMs(uint64_t ms) override { now_ += ms; }
    // The time without a look that moves it.
    uint64_t time() const { return now_; }

private:
    mutable uint64_t now_ = 0;
};

// The bound of every call here: no request time-out shorter than the default is in force.
constexpr uint64_t kBoundMs = uint64_t{kUsbDefaultTimeoutMs} + kUsbCallMarginMs;

class UsbHang : public ::testing::Test {
protected:
    HangClock clock;
    DiagDriver driver{clock};
    SimUsbBus& bus = SimUsbBus::instance();
    SimInterface* sim = nullptr;

    void SetUp() override {
        bus.reset();
        driver.setUsbLibraryName(KELT_SIM_USB_LIBRARY);
        SimConfig config;
        config.appVersion = "JED-677 V2.04";
        sim = &bus.addDevice("Diagnostic Interface #1", config);
    }
    void TearDown() override {
        driver.CloseDiagDriver(2);
        releaseHungCalls();
        bus.reset();
    }

    // Lets the hung calls come back and waits until their threads have ended: a call still
    // hanging would move the clock under the next one.
    void releaseHungCalls() {
        bus.stopHanging();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CallThread::abandonedThreads() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_EQ(CallThread::abandonedThreads(), 0) << "a released call did not end its thread";
    }

    // Runs `action` and returns how long it took on the clock.
    template <typename Action>
    uint64_t timed(Action action) {
        const uint64_t start = clock.time();
        action();
        return clock.time() - start;
    }
};

// What the library saw: a lost interface sees nothing more.
struct LibraryCalls {
    int opens, closes, framesWritten;
    size_t reads, timeouts;
    bool operator==(const LibraryCalls&) const = default;
};

LibraryCalls libraryCalls(const SimUsbBus& bus) {
    const SimUsbBus::Counters c = bus.counters();
    return {c.opens, c.closes, c.framesWritten, c.readTimeouts.size(), c.timeouts.size()};
}

void PrintTo(const LibraryCalls& c, std::ostream* os) {
    *os << "opens " << c.opens << ", closes " << c.closes << ", frames written " << c.framesWritten << ", reads "
        << c.reads << ", time-outs set " << c.timeouts;
}

// --- before a connection: open and scan --------------------------------------------------------------

struct OpeningCase {
    std::string name;
    Call hangs;
    std::string port;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class UsbHangWhileOpening : public UsbHang, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(UsbHangWhileOpening, TheOpenEndsWithTheTimeOutWithinItsBound) {
    bus.hangFrom(GetParam().hangs);
    int32_t status = 0;
    const uint64_t took = timed([&] { status = driver.OpenDiagDriver(GetParam().port); });
    EXPECT_EQ(status, DIAG_ERR_TIMEOUT);
    EXPECT_GE(took, kBoundMs);
    EXPECT_LE(took, kBoundMs + HangClock::kStepMs);
    EXPECT_FALSE(driver.isOpen());
    EXPECT_EQ(driver.link(), nullptr);
    EXPECT_EQ(bus.counters().framesWritten, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, UsbHangWhileOpening,
                         ::testing::Values(OpeningCase{"Open", Call::Open, "Diagnostic Interface #1"},
                                           OpeningCase{"ScanOfAUsbNumber", Call::Scan, "USB0"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UsbHang, AScanThatDoesNotComeBackFindsNoDeviceWithinItsBound) {
    bus.hangFrom(Call::Scan);
    uint8_t list[USB_SCAN_LIST_SIZE];
    std::memset(list, 0xAA, sizeof list);
    int32_t status = 0;
    const uint64_t took = timed([&] { status = driver.ScanUsbInterfaces(list); });
    EXPECT_EQ(status, DIAG_ERR_TIMEOUT);
    EXPECT_GE(took, kBoundMs);
    EXPECT_LE(took, kBoundMs + HangClock::kStepMs);
    EXPECT_EQ(list[USB_SCAN_LIST_SIZE - 1], 0) << "no device counted";
}

// --- on a connection: read, write, close ------------------------------------------------------------

struct ConnectedCase {
    std::string name;
    Call hangs;
};

void PrintTo(const ConnectedCase& c, std::ostream* os) { *os << c.name; }

class UsbHangOnAConnection : public UsbHang, public ::testing::WithParamInterface<ConnectedCase> {};

TEST_P(UsbHangOnAConnection, TheRequestEndsWithTheTimeOutAndTheInterfaceIsLost) {
    ASSERT_EQ(driver.OpenDiagDriver("Diagnostic Interface #1"), 0);
    ASSERT_EQ(driver.workRequest(0x02), 0);
    bus.hangFrom(GetParam().hangs);

    int32_t status = 0;
    const uint64_t took = timed([&] { status = driver.workRequest(0x04); });
    EXPECT_EQ(status, DIAG_ERR_TIMEOUT);
    EXPECT_EQ(driver.lastStatus(), DIAG_ERR_TIMEOUT);
    EXPECT_GE(took, kBoundMs);
    EXPECT_LE(took, kBoundMs + HangClock::kStepMs);

    // Lost: every further request ends at once, and nothing reaches the library any more.
    const LibraryCalls before = libraryCalls(bus);
    EXPECT_EQ(timed([&] { status = driver.workRequest(0x02); }), 0u);
    EXPECT_EQ(status, DIAG_ERR_TIMEOUT);
    uint32_t timeout = 3000;
    EXPECT_EQ(timed([&] { driver.SetResponseTimeout(timeout); }), 0u);
    EXPECT_EQ(timed([&] { status = driver.CloseDiagDriver(1); }), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(driver.isOpen());
    EXPECT_EQ(libraryCalls(bus), before);
}

INSTANTIATE_TEST_SUITE_P(Calls, UsbHangOnAConnection,
                         ::testing::Values(ConnectedCase{"Read", Call::Read}, ConnectedCase{"Write", Call::Write}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UsbHang, AHungCloseEndsWithinItsBound) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        releaseHungCalls();
        bus.reset();
        bus.addDevice("Diagnostic Interface #" + std::to_string(mode));
        ASSERT_EQ(driver.OpenDiagDriver("Diagnostic Interface #" + std::to_string(mode)), 0);
        bus.hangFrom(Call::Close);
        int32_t status = -5;
        const uint64_t took = timed([&] { status = driver.CloseDiagDriver(static_cast<uint8_t>(mode)); });
        EXPECT_EQ(status, 0);
        EXPECT_GE(took, kBoundMs);
        EXPECT_LE(took, kBoundMs + HangClock::kStepMs);
        EXPECT_FALSE(driver.isOpen());
        EXPECT_EQ(driver.link(), nullptr);
        EXPECT_EQ(bus.counters().closes, 0);
    }
}

// --- the wait notice -------------------------------------------------------------------------------

class RecordingListener final : public LongWaitListener {
public:
    explicit RecordingListener(std::function<void()> onBegin) : onBegin_(std::move(onBegin)) {
        setLongWaitListener(this);
    }
    ~RecordingListener() override { setLongWaitListener(nullptr); }
    void longWaitBegins(WaitKind) override {
        events.push_back("begins");
        onBegin_();
    }
    void longWaitEnds() override { events.push_back("ends"); }
    std::vector<std::string> events;

private:
    std::function<void()> onBegin_;
};

// The notice comes after a real half second; without it the call ends at its bound, in real time.
class UsbWaitNotice : public ::testing::TestWithParam<ConnectedCase> {
protected:
    DiagDriver driver{SteadyClock::instance()};
    SimUsbBus& bus = SimUsbBus::instance();

    void SetUp() override {
        bus.reset();
        driver.setUsbLibraryName(KELT_SIM_USB_LIBRARY);
        bus.addDevice("Diagnostic Interface #1");
    }
    void TearDown() override {
        driver.CloseDiagDriver(2);
        bus.reset();
    }
};

// A call that blocks past the notice's time is told to the windows, and its end too; let go
// there, it goes on and the request succeeds.
TEST_P(UsbWaitNotice, ABlockedCallIsToldAndItsEndToo) {
    ASSERT_EQ(driver.OpenDiagDriver("Diagnostic Interface #1"), 0);
    RecordingListener listener([this] { bus.stopHanging(); });
    bus.hangFrom(GetParam().hangs);
    EXPECT_EQ(driver.workRequest(0x02), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(driver.workData()), driver.workLength()), "DI BIOS V1.20");
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begins", "ends"}));
}

INSTANTIATE_TEST_SUITE_P(Calls, UsbWaitNotice,
                         ::testing::Values(ConnectedCase{"Read", Call::Read}, ConnectedCase{"Write", Call::Write}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
