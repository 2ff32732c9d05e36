// The JED677 layer against the simulated interface and an ECU behind it: opening with download
// and application start over the serial port (pseudo-terminal) and over the USB test library,
// the ECU calls with their decoding and edge cases, and the exported functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "AppFiles.h"
#include "DiagDr32.h"
#include "DiagDriver.h"
#include "JED677.h"
#include "ScriptedLink.h"
#include "SimLink.h"
#include "SimMinimalEcu.h"
#include "SimPty.h"
#include "SimRequests.h"
#include "SimUsbBus.h"
#include "SimUsbFixture.h"
#include "TempDir.h"

namespace {

using appfiles::gen1App;
using appfiles::gen2File;
using appfiles::imageOf;

// The version the simulated generation-1 interface reports by default, as JED677AppVersion returns
// in the tests below.
const std::string kCurrent1 = "JED-677 V2.04";
// Newer than kCurrent1, so a file carrying it is due for download.
const std::string kNew1 = "JED-677 V2.10";
// Newer than the generation-2 version behind the slash in JED677AppVer.
const std::string kNew2 = "DI2_DiagApp_V1.07";

// An ECU whose answers the test writes.
class ScriptedEcu : public SimEcu {
public:
    explicit ScriptedEcu(std::function<std::optional<SimBytes>(const SimBytes&)> reply)
        : reply_(std::move(reply)) {}
    // Answers only at 0x10, the address every startCommunication here uses.
    bool answersAt(uint8_t address) const override { return address == 0x10; }
    // Returning nullopt leaves the ECU silent. The driver reports that as status 0x0F, tagged (see
    // the Silent case).
    std::optional<SimBytes> answer(const SimBytes& message) override { return reply_(message); }

private:
    std::function<std::optional<SimBytes>(const SimBytes&)> reply_;
};

// --- opening over the serial port ---------------------------------------------------------------

class SerialOpen : public ::testing::Test {
protected:
    // Serves as the config home in which the COM3 port name is linked to the pseudo-terminal.
    TempDir config;
    TempDir appFolder;
    FakeClock clock;
    DiagDriver driver{clock};
    // Declared before pty, so it is destroyed after the pseudo-terminal that serves it.
    std::unique_ptr<SimInterface> sim;
    std::unique_ptr<SimPty> pty;

    // An empty appVersion gives an interface with no application. COM3 under NORVA/ports in the
    // config home is a symlink to the pseudo-terminal's slave, so the driver finds the simulated
    // interface by that name, and the factory hands it the pty's modem lines.
    void start(const std::string& appVersion) {
        SimConfig c;
        c.appVersion = appVersion;
        sim = std::make_unique<SimInterface>(c);
        std::string error;
        pty = SimPty::start(*sim, &error);
        ASSERT_TRUE(pty) << error;
        std::filesystem::create_directories(config / "NORVA/ports");
        std::filesystem::create_symlink(pty->slavePath(), config / "NORVA/ports/COM3");
        driver.setConfigHome(config.path());
        driver.setModemLinesFactory([this] { return pty->modemLines(); });
    }
    void TearDown() override {
        // Closes the driver while the pseudo-terminal is still served. The pty is only stopped
        // after that.
        driver.CloseDiagDriver(2);
        if (pty) pty->stop();
    }
};

TEST_F(SerialOpen, CurrentApplicationIsStartedWithoutFlash) {
    start(kCurrent1);
    // The file holds V2.03, older than the running V2.04. So no download command 0x03 is sent, and
    // exactly one start command 0x05 follows.
    TempDir::writeFile(appFolder / "old.app", gen1App({"JED-677 V2.03"}, imageOf("JED-677 V2.03", 100, 1)));
    ASSERT_EQ(driver.jed677Open("COM3", appFolder.path(), 1), 0);
    EXPECT_EQ(countCommand(*sim, 0x03), 0);
    EXPECT_EQ(countCommand(*sim, 0x05), 1);
    EXPECT_TRUE(sim->applicationRunning());
    EXPECT_EQ(sim->appVersion(), kCurrent1);
}

// The parameter is the application version the interface reports when the test starts.
class SerialOpenFlash : public SerialOpen, public ::testing::WithParamInterface<const char*> {};

TEST_P(SerialOpenFlash, NewerFileIsFlashedThenStarted) {
    start(GetParam());
    const Bytes image = imageOf(kNew1, 200, 0x21);
    TempDir::writeFile(appFolder / "JED677.APP", gen1App({kNew1}, image));
    ASSERT_EQ(driver.jed677Open("COM3", appFolder.path(), 1), 0);
    EXPECT_EQ(sim->appVersion(), kNew1);
    EXPECT_EQ(sim->completedDownloads(), 1);
    const Bytes flashed = sim->flashedImage();
    // The flashed region may run past the file's image, so only its first image.size() bytes are
    // compared.
    ASSERT_GE(flashed.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flashed.begin()));
    // After the probe and the version questions: basic firmware, download, start.
    const std::vector<uint8_t> commands = commandsOf(*sim);
    // Four 0x03 download commands for this 200-byte image, framed by the two 0x08 questions.
    const std::vector<uint8_t> tail = {0x01, 0x08, 0x03, 0x03, 0x03, 0x03, 0x08, 0x05};
    ASSERT_GE(commands.size(), tail.size());
    // Matched against the end of the command list, because the probe and version questions ahead
    // of it are not counted here.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), commands.end() - static_cast<long>(tail.size())));
    EXPECT_TRUE(sim->applicationRunning());
}

// An empty version means no application on the interface. Index 0 is named Missing and index 1
// Older.
INSTANTIATE_TEST_SUITE_P(InterfaceApplication, SerialOpenFlash,
                         ::testing::Values("", "JED-677 V2.01"),
                         [](const auto& info) { return info.index == 0 ? "Missing" : "Older"; });

// --- opening over USB ---------------------------------------------------------------------------

class UsbOpen : public SimUsbFixture {
protected:
    // The folder the open scans for application files. It stays empty unless a test writes one.
    TempDir appFolder;
};

TEST_F(UsbOpen, Generation2FlashesAndRestartsIntoTheApplication) {
    SimInterface& sim = addGen2("DI2_DiagApp_V1.05", true);
    const Bytes image = imageOf(kNew2, 700, 0x33);
    // Written with load address 0xC00000, which the flash must carry over unchanged.
    TempDir::writeFile(appFolder / "di2.app", gen2File(kNew2, image, 0xC00000, true));
    ASSERT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0);
    EXPECT_EQ(sim.appVersion(), kNew2);
    EXPECT_EQ(sim.flashedImage(), image);
    EXPECT_EQ(sim.flashedLoadAddress(), 0xC00000u);
    EXPECT_EQ(sim.flashSelector(), 2);
    EXPECT_TRUE(sim.applicationRunning());
    EXPECT_EQ(sim.startedSelector(), 3);
    // Three restarts, each waited out: to the boot loader, after stopping, into the application.
    EXPECT_EQ(clock.sleptMs(), 3 * DiagDriver::kRestartWaitMs);
    EXPECT_EQ(bus.counters().opens, 4);
    EXPECT_TRUE(driver.isOpen());
    EXPECT_EQ(driver.portName(), "USB0");
}

TEST_F(UsbOpen, Generation2CurrentApplicationIsRestartedOnly) {
    // The trailing spaces are part of the version and match the text behind the slash in
    // JED677AppVer. So nothing is flashed (no 0x34), and only the restart into the application
    // costs a wait.
    SimInterface& sim = addGen2("DI2_DiagApp_V1.06   ", true);
    ASSERT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0);
    EXPECT_EQ(countCommand(sim, 0x34), 0);
    EXPECT_EQ(sim.startedSelector(), 3);
    EXPECT_TRUE(sim.applicationRunning());
    EXPECT_EQ(clock.sleptMs(), DiagDriver::kRestartWaitMs);
}

TEST_F(UsbOpen, Generation2StartFailureEndsTheOpen) {
    SimInterface& sim = addGen2("DI2_DiagApp_V1.06   ", false);
    // The start command 0x05 is answered with status 0x11. That is at or above 0x0C, so it comes
    // back tagged as 0x20020011.
    sim.injectStatusFor(0x05, 0x11);
    EXPECT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0x20020011);
    EXPECT_FALSE(sim.applicationRunning());
    EXPECT_TRUE(driver.isOpen());
}

TEST_F(UsbOpen, FailedFlashLeavesNoApplicationAndTheNextOpenFlashesAgain) {
    SimInterface& sim = addGen1("JED-677 V2.01");
    const Bytes image = imageOf(kNew1, 300, 0x44);
    TempDir::writeFile(appFolder / "a.app", gen1App({kNew1}, image));
    // Status 0x04 is below 0x0C, so the open returns it untagged as 0x20000004.
    sim.injectStatusFor(0x03, 0x04, 1);  // the second block fails to write
    EXPECT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0x20000004);
    // The failed flash leaves no application version behind. The second open therefore sees
    // nothing to start and downloads again, and only that finished download is counted.
    EXPECT_EQ(sim.appVersion(), "");
    EXPECT_FALSE(sim.applicationRunning());
    EXPECT_TRUE(driver.isOpen());  // the connection stays for the retry

    ASSERT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0);
    EXPECT_EQ(sim.appVersion(), kNew1);
    EXPECT_EQ(sim.completedDownloads(), 1);
    EXPECT_TRUE(sim.applicationRunning());
}

TEST_F(UsbOpen, TaggedFailuresOfTheOpen) {
    // A library path that cannot be loaded fails the open before any device is touched. The
    // simulated library is set back two lines on.
    driver.setUsbLibraryName("/nonexistent/libndiusb3.so");
    EXPECT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), DIAG_ERR_USB_LIBRARY);
    EXPECT_EQ(driver.lastStatus(), DIAG_ERR_USB_LIBRARY);
    driver.setUsbLibraryName(KELT_SIM_USB_LIBRARY);
    SimInterface& sim = addGen1("");
    // A generation-1 interface without an application, and no file in the folder, gives
    // DIAG_ERR_NO_APPLICATION while the connection stays open.
    EXPECT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), DIAG_ERR_NO_APPLICATION);
    EXPECT_TRUE(driver.isOpen());
    // Status 0x1A for command 0x04 is tagged on return, while lastStatus keeps the untagged
    // 0x2000001A.
    sim.injectStatusFor(0x04, 0x1A);
    EXPECT_EQ(driver.jed677Open("USB0", appFolder.path(), 1), 0x2002001A);
    EXPECT_EQ(driver.lastStatus(), 0x2000001A);
}

// One row of the table: the version on the interface, whether a newer file is written, the flag
// passed in and the one expected back, the status, whether kNew1 ends up flashed, and whether the
// connection is expected closed.
struct CheckCase {
    const char* name;
    std::string current;
    bool newerFile;
    uint8_t flagIn;
    int32_t status;
    uint8_t flagOut;
    bool flashed;
    bool closed;
};

class CheckIfDownload : public UsbOpen, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckIfDownload, AsksOrPerformsThenCloses) {
    const CheckCase& c = GetParam();
    SimInterface& sim = addGen1(c.current);
    if (c.newerFile) TempDir::writeFile(appFolder / "a.app", gen1App({kNew1}, imageOf(kNew1, 80, 5)));
    uint8_t flag = c.flagIn;
    // With flag 0 in, the call only asks and sets the flag to 1 when a download is due. With 1 in,
    // it performs the download.
    EXPECT_EQ(driver.jed677CheckIfDownload("USB0", appFolder.path(), flag, 1), c.status);
    EXPECT_EQ(flag, c.flagOut);
    EXPECT_EQ(sim.appVersion() == kNew1, c.flashed);
    EXPECT_EQ(driver.isOpen(), !c.closed);
    // No row starts the application.
    EXPECT_FALSE(sim.applicationRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckIfDownload,
    ::testing::Values(CheckCase{"Due", kCurrent1, true, 0, 0, 1, false, true},
                      CheckCase{"NotDue", kCurrent1, false, 0, 0, 0, false, true},
                      CheckCase{"Perform", kCurrent1, true, 1, 0, 1, true, true},
                      CheckCase{"NoCandidateStaysOpen", "", false, 0, DIAG_ERR_NO_APPLICATION, 0,
                                false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the ECU calls --------------------------------------------------------------------------------

class Jed677Calls : public ::testing::Test {
protected:
    FakeClock clock;
    DiagDriver driver{clock};
    std::unique_ptr<SimInterface> sim;
    // Shared, so tests can attach another ECU over it and still forward messages to it.
    std::shared_ptr<SimMinimalEcu> ecu = std::make_shared<SimMinimalEcu>();

    void SetUp() override { connect({}); }
    // Detaching first matters: the old SimLink refers to the old interface, which the next
    // assignment destroys. Every connection starts with the application running and the driver at
    // generation 1.
    void connect(SimConfig config) {
        driver.attachLink(nullptr);
        config.applicationRunning = true;
        sim = std::make_unique<SimInterface>(config);
        sim->attachEcu(ecu);
        driver.attachLink(std::make_unique<SimLink>(*sim, true, &clock));
        driver.setGeneration(1);
    }
    // Drops the link before the members it refers to are destroyed.
    void TearDown() override { driver.attachLink(nullptr); }
    void startCommunication() {
        uint16_t baud = 0;
        uint16_t word = 0;
        ASSERT_EQ(driver.jed677StartCommunication(0x10, baud, word), 0);
    }
    SimBytes lastMessageSent() const {
        const std::vector<SimRequest> requests = sim->requests();
        // Empty when no request was made yet.
        return requests.empty() ? SimBytes{} : requests.back().data;
    }
};

struct SendCase {
    const char* name;
    Bytes buffer;  // as the caller fills it, 0x80 appended
    // The bytes expected to reach the ECU.
    Bytes sent;
};

class SendDataLength : public Jed677Calls, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendDataLength, FromTheHeaderByte) {
    // Sends each message back as its reply.
    auto echo = std::make_shared<ScriptedEcu>([](const SimBytes& m) { return m; });
    sim->attachEcu(echo);
    startCommunication();
    Bytes buffer = GetParam().buffer;
    // Pads to the full message size with 0xEE, which must never be sent, since only the header
    // decides the length.
    buffer.resize(JED677_MAX_MESSAGE, 0xEE);
    uint16_t length = 0;
    // With the header's high bit clear, only that byte goes out. With it set, the low seven bits
    // count the bytes that follow: 0x83 gives 1 + 3 = 4 bytes, and the trailing 0x80 is never
    // sent.
    ASSERT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(lastMessageSent(), GetParam().sent);
    // The echo comes back as the reply, with its length.
    EXPECT_EQ(length, GetParam().sent.size());
    // The reply is written over the buffer from its start.
    EXPECT_TRUE(std::equal(GetParam().sent.begin(), GetParam().sent.end(), buffer.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendDataLength,
    ::testing::Values(SendCase{"OneByte", {0x02, 0x80}, {0x02}},
                      SendCase{"HeaderAndThree", {0x83, 0x14, 0x70, 0x01, 0x80}, {0x83, 0x14, 0x70, 0x01}},
                      SendCase{"EmptyHeader", {0x80, 0x80}, {0x80}},
                      SendCase{"Longest", [] {
                                   // 0xFF announces 127 following bytes, a 128-byte message, the
                                   // most a header can announce.
                                   Bytes b{0xFF};
                                   for (int i = 0; i < 127; ++i) b.push_back(static_cast<uint8_t>(i));
                                   return b;
                               }(),
                               [] {
                                   Bytes b{0xFF};
                                   for (int i = 0; i < 127; ++i) b.push_back(static_cast<uint8_t>(i));
                                   return b;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Jed677Calls, NegativeAnswerAndStatusDataReachTheCaller) {
    startCommunication();
    Bytes buffer(JED677_MAX_MESSAGE, 0xEE);
    buffer[0] = 0x83;  // the minimal ECU does not know it: silence, status 0x0F
    uint16_t length = 99;
    // Silence gives status 0x0F, returned tagged as 0x2002000F.
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), 0x2002000F);
    // 0x83 announces three more bytes, so three padding bytes go with it.
    EXPECT_EQ(lastMessageSent(), (Bytes{0x83, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 0x0F);  // the status byte in place of the reply

    // Makes the minimal ECU refuse its identifier message 0x08. The refusal is a one-byte reply
    // 0x05.
    ecu->negativeIdentifier = true;
    buffer.assign(JED677_MAX_MESSAGE, 0);
    buffer[0] = 0x08;
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), JED677_NEGATIVE_ANSWER);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 0x05);
}

TEST_F(Jed677Calls, PendingFramesAreWaitedOut) {
    startCommunication();
    // Three pending frames come before the real reply.
    sim->injectPending(3);
    Bytes buffer(JED677_MAX_MESSAGE, 0);
    buffer[0] = 0x0F;
    uint16_t length = 0;
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), 0);
    // The ECU's answer to 0x0F, reached after the pending frames.
    EXPECT_EQ(buffer[0], 0x4F);
}

// Every call carries an interface status with the layer tag from 0x0C up; the low statuses and
// the driver's own codes pass unchanged.
struct TagCase {
    // Labels the row in test names.
    const char* name;
    // Applied to the interface after communication starts, so it hits only the call under test.
    std::function<void(SimInterface&)> fault;
    // The status every call must return under this fault.
    int32_t expected;
};

class StatusTag : public Jed677Calls, public ::testing::WithParamInterface<TagCase> {};

TEST_P(StatusTag, OnEveryCall) {
    // Each exported ECU call, run against every fault in the table.
    const std::vector<std::pair<const char*, std::function<int32_t(DiagDriver&)>>> calls = {
        {"Config", [](DiagDriver& d) { return d.jed677Config(100, 10, 500); }},
        {"AppVersion",
         [](DiagDriver& d) {
             char text[128];
             return d.jed677AppVersion(text, sizeof text);
         }},
        {"StartCommunication",
         [](DiagDriver& d) {
             uint16_t baud = 0, word = 0;
             return d.jed677StartCommunication(0x10, baud, word);
         }},
        {"SendData",
         [](DiagDriver& d) {
             uint8_t message[JED677_MAX_MESSAGE] = {0x02, 0x80};
             uint16_t length = 0;
             return d.jed677SendData(length, message, sizeof message);
         }},
        {"Ident",
         [](DiagDriver& d) {
             JED677IdentData ident;
             int32_t words[4];
             return d.jed677Ident(ident, words);
         }},
        {"StopCommunication", [](DiagDriver& d) { return d.jed677StopCommunication(); }},
        {"FreeRunning",
         [](DiagDriver& d) {
             uint8_t data[64];
             uint16_t length = 0;
             return d.jed677FreeRunning(length, data, sizeof data);
         }},
        {"ReizImpuls", [](DiagDriver& d) { return d.jed677ReizImpuls(0x1234, 5); }},
        {"BIOSStart", [](DiagDriver& d) { return d.jed677BiosStart(); }},
    };
    for (const auto& [name, call] : calls) {
        // A fresh interface and link for each call, so a fault or state left by one call cannot
        // reach the next.
        connect({});
        startCommunication();
        GetParam().fault(*sim);
        EXPECT_EQ(call(driver), GetParam().expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusTag,
    ::testing::Values(
        TagCase{"Status12Tagged", [](SimInterface& s) { s.injectStatus(0x12); }, 0x20020012},
        TagCase{"Status0CTagged", [](SimInterface& s) { s.injectStatus(0x0C); }, 0x2002000C},
        TagCase{"Status04Unchanged", [](SimInterface& s) { s.injectStatus(0x04); }, 0x20000004},
        TagCase{"Status0BUnchanged", [](SimInterface& s) { s.injectStatus(0x0B); }, 0x2000000B},
        TagCase{"TimeoutUnchanged", [](SimInterface& s) { s.injectSilence(); }, DIAG_ERR_TIMEOUT},
        TagCase{"ChecksumUnchanged", [](SimInterface& s) { s.injectBadChecksum(); },
                DIAG_ERR_CHECKSUM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Jed677Calls, LastStatusKeepsTheUntaggedCode) {
    sim->injectStatus(0x12);
    EXPECT_EQ(driver.jed677Config(1, 2, 3), 0x20020012);
    // The tag is added to the return value only. lastStatus holds the plain interface code.
    EXPECT_EQ(driver.lastStatus(), 0x20000012);
}

struct BaudCase {
    uint16_t divisor;
    int32_t status;
    uint16_t baud;
};

class StartCommunicationBaud : public Jed677Calls, public ::testing::WithParamInterface<BaudCase> {};

// The baud is ten million divided by the ECU's divisor, truncated: 10000000 / 1042 = 9596.9,
// giving 9596.
TEST_P(StartCommunicationBaud, TenMillionByTheDivisor) {
    SimConfig c;
    c.ecuBaudDivisor = GetParam().divisor;
    c.ecuWord = 0x1234;
    connect(c);
    uint16_t baud = 7;
    uint16_t word = 7;
    EXPECT_EQ(driver.jed677StartCommunication(0x10, baud, word), GetParam().status);
    EXPECT_EQ(baud, GetParam().baud);
    // The word is set only on success and zeroed on failure. The starting 7s show that both
    // outputs are always written.
    EXPECT_EQ(word, GetParam().status == 0 ? 0x1234 : 0);
    EXPECT_EQ(sim->ecuAddress(), 0x10);
}

INSTANTIATE_TEST_SUITE_P(Divisors, StartCommunicationBaud,
                         ::testing::Values(BaudCase{1042, 0, 9596}, BaudCase{153, 0, 65359},
                                           BaudCase{0xFFFF, 0, 152},
                                           // No rate, or one the 16-bit output cannot hold.
                                           BaudCase{0, DIAG_ERR_BAD_REPLY, 0},
                                           BaudCase{152, DIAG_ERR_BAD_REPLY, 0},
                                           BaudCase{1, DIAG_ERR_BAD_REPLY, 0}));

TEST_F(Jed677Calls, StartCommunicationWithoutAnEcuThere) {
    uint16_t baud = 0;
    uint16_t word = 0;
    // No ECU answers at 0x22. The interface status 0x0E comes back tagged, and no communication is
    // recorded as active.
    EXPECT_EQ(driver.jed677StartCommunication(0x22, baud, word), 0x2002000E);
    EXPECT_FALSE(sim->communicating());
}

TEST(Jed677ShortReplies, StartCommunicationNeedsFourBytes) {
    FakeClock clock;
    DiagDriver driver(clock);
    auto owned = std::make_unique<ScriptedLink>(true, &clock);
    // Answers every frame with three data bytes, one short of the four the start needs.
    owned->onWrite = [](const Bytes& frame, ScriptedLink& peer) {
        peer.queue(frame8(frame[0], {0x04, 0x12, 0x00}));
    };
    driver.attachLink(std::move(owned));
    driver.setGeneration(1);
    uint16_t baud = 1;
    uint16_t word = 1;
    EXPECT_EQ(driver.jed677StartCommunication(0x10, baud, word), DIAG_ERR_BAD_REPLY);
    // Both outputs are zeroed on a short reply.
    EXPECT_EQ(baud, 0);
    EXPECT_EQ(word, 0);
    driver.attachLink(nullptr);
}

TEST_F(Jed677Calls, StopCommunication) {
    startCommunication();
    EXPECT_EQ(driver.jed677StopCommunication(), 0);
    EXPECT_FALSE(sim->communicating());
    // The stop reaches the ECU as message 0x0F.
    EXPECT_EQ(ecu->messages().back(), Bytes{0x0F});
    // A reply with another command counts as the end too.
    startCommunication();
    sim->injectWrongCommand();
    EXPECT_EQ(driver.jed677StopCommunication(), 0);
    // Nothing to stop: the interface says the communication is not active.
    EXPECT_EQ(driver.jed677StopCommunication(), 0x20020012);
}

TEST_F(Jed677Calls, WrongCommandIsAnErrorForAMessage) {
    startCommunication();
    // The same injected wrong command that ends a stop is an error for an ordinary message.
    sim->injectWrongCommand();
    uint8_t message[JED677_MAX_MESSAGE] = {0x02};
    uint16_t length = 0;
    EXPECT_EQ(driver.jed677SendData(length, message, sizeof message), DIAG_ERR_WRONG_COMMAND);
}

TEST_F(Jed677Calls, IdentificationDecoded) {
    ecu->diagnosticIdentifier[0] = 0x10;
    ecu->diagnosticIdentifier[1] = 0x7;
    ecu->partNumber[0] = 0x2A;  // 42 + 256 * 1
    ecu->partNumber[1] = 0x05;  // bits 0-1: 1; >> 2: 1
    ecu->partNumber[2] = 0x53;  // & 15: 3 -> 64 * 3 + 1 = 193; >> 4: 5
    ecu->softwareVersion = 0x76;
    ecu->production[0] = 0x47;
    ecu->production[1] = 0x09;
    ecu->furtherIdentification = "ECU X1";
    startCommunication();
    JED677IdentData ident;
    // Filled with 0x55 so a field left unwritten or unterminated would show in the comparisons.
    std::memset(&ident, 0x55, sizeof ident);
    // Starting at 9 shows all four words are overwritten.
    int32_t words[4] = {9, 9, 9, 9};
    ASSERT_EQ(driver.jed677Ident(ident, words), 0);
    EXPECT_STREQ(ident.diagnosticIdentifier, "10  7");
    EXPECT_STREQ(ident.partNumber, "200 298 193 5");
    EXPECT_EQ(ident.identification7, 0x76);
    EXPECT_STREQ(ident.production, " 7 / 2009");
    EXPECT_EQ(ident.identification10, 0x01);
    EXPECT_EQ(ident.identification11, 0x02);
    EXPECT_STREQ(ident.furtherIdentification, "ECU X1");
    EXPECT_EQ(std::vector<int32_t>(words, words + 4), (std::vector<int32_t>{0x00, 0x01, 0x78, 0x10}));
    const std::vector<SimBytes> messages = ecu->messages();
    // Ident sends two messages: 0x02 for the fields and 0x08 for the words.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], Bytes{0x02});
    EXPECT_EQ(messages[1], Bytes{0x08});
}

TEST_F(Jed677Calls, IdentificationFieldsAtTheirLargest) {
    ecu->diagnosticIdentifier[0] = 0xFF;
    ecu->diagnosticIdentifier[1] = 0xFF;
    ecu->partNumber[0] = 0xFF;
    ecu->partNumber[1] = 0xFF;
    ecu->partNumber[2] = 0xFF;
    ecu->production[0] = 0xFF;
    ecu->production[1] = 0xFF;
    ecu->furtherIdentification = std::string(116, 'T');  // all a message can carry
    startCommunication();
    JED677IdentData ident;
    int32_t words[4];
    ASSERT_EQ(driver.jed677Ident(ident, words), 0);
    // The identifier is printed in hexadecimal, so two 0xFF bytes give FF FF.
    EXPECT_STREQ(ident.diagnosticIdentifier, "FF FF");
    // Wider than the 14 bytes of the old field; the struct holds it whole.
    EXPECT_STREQ(ident.partNumber, "100 1023 1023 15");
    EXPECT_STREQ(ident.production, "63 / 2327");
    EXPECT_EQ(std::string(ident.furtherIdentification), std::string(116, 'T'));
}

struct WordsCase {
    const char* name;
    // nullopt leaves the 0x08 message unanswered.
    std::optional<SimBytes> reply;
    int32_t status;
    std::vector<int32_t> words;
};

class IdentificationWords : public Jed677Calls, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(IdentificationWords, FromTheEightReply) {
    auto scripted = std::make_shared<ScriptedEcu>([this](const SimBytes& m) -> std::optional<SimBytes> {
        // Only the answer to 0x08 is scripted. Every other message goes to the minimal ECU, so the
        // fields from 0x02 keep its values.
        if (m == SimBytes{0x08}) return GetParam().reply;
        return ecu->answer(m);
    });
    sim->attachEcu(scripted);
    startCommunication();
    JED677IdentData ident;
    int32_t words[4] = {9, 9, 9, 9};
    EXPECT_EQ(driver.jed677Ident(ident, words), GetParam().status);
    EXPECT_EQ(std::vector<int32_t>(words, words + 4), GetParam().words);
    EXPECT_STREQ(ident.production, " 7 / 2009");  // the [0x02] part is kept in any case
}

const std::vector<int32_t> kZeros = {0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, IdentificationWords,
    ::testing::Values(
        WordsCase{"Positive", SimBytes{0x85, 0x48, 1, 2, 3, 4}, 0, {1, 2, 3, 4}},
        WordsCase{"NegativeOneByte", SimBytes{0x05}, 0, kZeros},
        WordsCase{"NegativeWithReason", SimBytes{0x82, 0x05, 0x11}, 0, kZeros},
        WordsCase{"TooShort", SimBytes{0x83, 0x48, 1, 2}, DIAG_ERR_BAD_REPLY, kZeros},
        WordsCase{"Silent", std::nullopt, 0x2002000F, kZeros}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Jed677Calls, IdentificationReplyTooShortForItsFields) {
    sim->attachEcu(std::make_shared<ScriptedEcu>([](const SimBytes&) {
        // Answers every message, 0x02 included, with a reply too short for the identification
        // fields.
        return std::optional<SimBytes>(SimBytes{0x85, 0x42, 0x10, 0x78, 0x01, 0x02});
    }));
    startCommunication();
    JED677IdentData ident;
    int32_t words[4];
    EXPECT_EQ(driver.jed677Ident(ident, words), DIAG_ERR_BAD_REPLY);
    // The part number is left as an empty string when the reply is refused.
    EXPECT_STREQ(ident.partNumber, "");
}

TEST_F(Jed677Calls, IdentificationRefusedByTheEcu) {
    sim->attachEcu(std::make_shared<ScriptedEcu>([](const SimBytes&) {
        return std::optional<SimBytes>(SimBytes{0x82, 0x05, 0x02});
    }));
    startCommunication();
    JED677IdentData ident;
    int32_t words[4];
    // [0x82 0x05 ...] is not a 0x05 first byte: the fields are read, and they are too few.
    EXPECT_EQ(driver.jed677Ident(ident, words), DIAG_ERR_BAD_REPLY);
    sim->attachEcu(std::make_shared<ScriptedEcu>([](const SimBytes&) {
        return std::optional<SimBytes>(SimBytes{0x05});
    }));
    startCommunication();
    // A reply of the single byte 0x05 is the ECU's negative answer.
    EXPECT_EQ(driver.jed677Ident(ident, words), JED677_NEGATIVE_ANSWER);
}

// The reply buffer is the caller's: never written past its room, never mistaken for a reply.
TEST_F(Jed677Calls, SendDataKeepsToTheBuffer) {
    SimBytes next;
    sim->attachEcu(std::make_shared<ScriptedEcu>([&next](const SimBytes&) {
        // Replies with whatever next holds when the message arrives, so each step below sets its
        // reply by assigning next.
        return std::optional<SimBytes>(next);
    }));
    startCommunication();

    // A reply longer than the room: cut at the room, the byte after it untouched.
    next = SimBytes{0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes buffer(8, 0);
    buffer[0] = 0x02;
    buffer.push_back(0xCC);  // the canary beyond the room
    uint16_t length = 0;
    // 0x89 announces nine bytes after the header, ten in all, but the room is 8: eight bytes are
    // copied, length is 8, and the canary at index 8 stays 0xCC.
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), 8), DIAG_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer[8], 0xCC);
    EXPECT_EQ(length, 8);

    // A request announcing more bytes than the buffer holds is not sent.
    const size_t before = sim->requests().size();
    buffer.assign(4, 0);
    buffer[0] = 0x85;
    // 0x85 announces six bytes, but the buffer holds four, so the request is refused before
    // sending and length is 0.
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), 4), DIAG_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(sim->requests().size(), before);
    EXPECT_EQ(length, 0);

    // An empty reply leaves no request bytes behind that look like one.
    next = SimBytes{};
    buffer = {0x83, 0x14, 0x70, 0x01, 0x80};
    length = 9;
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), DIAG_ERR_BAD_REPLY);
    EXPECT_EQ(length, 0);
    // The four bytes of the 0x83 request are cleared. The 0x80 at index 4 lies outside the message
    // and stays.
    EXPECT_EQ(buffer, (Bytes{0, 0, 0, 0, 0x80}));

    // A reply shorter than its header announces.
    next = SimBytes{0x85, 0x54, 1};
    buffer.assign(JED677_MAX_MESSAGE, 0);
    buffer[0] = 0x02;
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), DIAG_ERR_BAD_REPLY);
    // 0x85 announces six bytes, but three arrive. The length reports the three received.
    EXPECT_EQ(length, 3);

    // Longer than its header is fine: the header decides the length.
    next = SimBytes{0x81, 0x54, 0x99};
    EXPECT_EQ(driver.jed677SendData(length, buffer.data(), buffer.size()), 0);
    // 0x81 announces one byte after the header, so the length is 2 and 0x99 is dropped.
    EXPECT_EQ(length, 2);
}

TEST_F(Jed677Calls, InterfaceServicesOfTheApplication) {
    EXPECT_EQ(driver.jed677Config(100, 10, 500), 0);
    // Each value goes as two bytes, high first: 100 is 00 64, 10 is 00 0A, 500 is 01 F4.
    EXPECT_EQ(sim->jed677Config(), (Bytes{0x00, 0x64, 0x00, 0x0A, 0x01, 0xF4}));
    EXPECT_EQ(driver.jed677ReizImpuls(0x1234, 0x56), 0);
    // 0x1234 goes high byte first, followed by the byte 0x56.
    EXPECT_EQ(sim->reizImpuls(), (Bytes{0x12, 0x34, 0x56}));
    char text[128];
    EXPECT_EQ(driver.jed677AppVersion(text, sizeof text), 0);
    EXPECT_STREQ(text, "JED-677 V2.04");
    EXPECT_EQ(driver.jed677BiosStart(), 0);
    // BiosStart sends command 0x01, after which the application is no longer running.
    EXPECT_EQ(sim->requests().back().command, 0x01);
    EXPECT_FALSE(sim->applicationRunning());
}

TEST_F(Jed677Calls, FreeRunningHandsTheReplyBack) {
    SimConfig c;
    c.freeRunningData = {1, 2, 3, 4, 5, 6};
    connect(c);
    uint8_t data[8] = {};
    uint16_t length = 0;
    EXPECT_EQ(driver.jed677FreeRunning(length, data, sizeof data), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(Bytes(data, data + 6), c.freeRunningData);
    uint8_t small[5] = {0, 0, 0, 0, 0xCC};
    // Room for four of the six bytes: four are copied, length is 4, and the canary at index 4 is
    // untouched.
    EXPECT_EQ(driver.jed677FreeRunning(length, small, 4), DIAG_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(small[4], 0xCC);
}

// --- the emergency message of a process about to die ---------------------------------------------

class EmergencyMessage : public Jed677Calls, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EmergencyMessage, PreparedAheadWrittenOnceWithoutAReply) {
    SimConfig config;
    // The interface and the driver are set to the same generation.
    config.generation = GetParam();
    connect(config);
    driver.setGeneration(GetParam());
    startCommunication();
    const std::size_t framesBefore = sim->requests().size();

    // 0x83 announces three more bytes, so the frame carries four.
    uint8_t off[JED677_MAX_MESSAGE] = {0x83, 0x21, 0x00, 0x00, 0x80};
    ASSERT_EQ(driver.jed677PrepareEmergencyMessage(off, sizeof off), 0);
    off[2] = 0x07;  // kept: the frame, not the caller's buffer
    EXPECT_EQ(sim->requests().size(), framesBefore) << "preparing sends nothing";
    // Kept to show that sending leaves lastStatus as it was.
    const int32_t lastStatus = driver.lastStatus();

    ASSERT_EQ(driver.jed677SendEmergencyMessage(), 0);
    ASSERT_EQ(sim->requests().size(), framesBefore + 1);
    // Goes out as command 0x11 in exactly one frame.
    EXPECT_EQ(sim->requests().back().command, 0x11);
    EXPECT_EQ(lastMessageSent(), (SimBytes{0x83, 0x21, 0x00, 0x00}));
    EXPECT_EQ(driver.lastStatus(), lastStatus);
    // A later message replaces it.
    const uint8_t other[] = {0x82, 0x21, 0x00};
    ASSERT_EQ(driver.jed677PrepareEmergencyMessage(other, sizeof other), 0);
    ASSERT_EQ(driver.jed677SendEmergencyMessage(), 0);
    EXPECT_EQ(lastMessageSent(), (SimBytes{0x82, 0x21, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Generations, EmergencyMessage, ::testing::Values(uint8_t{1}, uint8_t{2}),
                         [](const auto& info) { return "Generation" + std::to_string(info.param); });

TEST_F(Jed677Calls, AnEmergencyMessageGoesOnlyToTheConnectionItWasPreparedFor) {
    DiagDriver fresh{clock};
    // This driver never had a link or a prepared message.
    EXPECT_EQ(fresh.jed677SendEmergencyMessage(), DIAG_ERR_NOT_OPEN) << "none prepared, no link";
    const uint8_t off[] = {0x83, 0x21, 0x00, 0x00};
    // off holds four bytes, but only three are passed while 0x83 announces four.
    EXPECT_EQ(driver.jed677PrepareEmergencyMessage(off, 3), DIAG_ERR_BUFFER_TOO_SMALL)
        << "the header announces more than the buffer holds";

    ASSERT_EQ(driver.jed677PrepareEmergencyMessage(off, sizeof off), 0);
    // A connection of the other generation would read the frame's length wrongly.
    driver.setGeneration(2);
    const std::size_t frames = sim->requests().size();
    // The generation differs from the one at preparation, so the send is refused and nothing is
    // sent.
    EXPECT_EQ(driver.jed677SendEmergencyMessage(), DIAG_ERR_NOT_OPEN);
    driver.setGeneration(1);
    driver.attachLink(nullptr);
    // The generation matches again, but the link is gone.
    EXPECT_EQ(driver.jed677SendEmergencyMessage(), DIAG_ERR_NOT_OPEN);
    EXPECT_EQ(sim->requests().size(), frames);
}

// --- the exported functions -----------------------------------------------------------------------

// The process-wide driver over the simulated USB bus with one interface and a minimal ECU.
class ExportedJed677 : public ::testing::Test {
protected:
    // Attaches the ECU to the interface that freshInterface created.
    ExportedJed677() { sim.attachEcu(ecu); }
    // Empties the process-wide bus so later tests start without this device.
    ~ExportedJed677() override { bus.reset(); }

    // Resets the singleton bus, points the singleton driver at the simulated USB library and adds
    // one interface with default settings.
    static SimInterface& freshInterface() {
        SimUsbBus::instance().reset();
        DiagDriver::instance().setUsbLibraryName(KELT_SIM_USB_LIBRARY);
        return SimUsbBus::instance().addDevice("Diagnostic Interface #1", {});
    }

    TempDir appFolder;
    SimUsbBus& bus = SimUsbBus::instance();
    // Members are initialised in declaration order, so bus is bound before freshInterface resets
    // it. ecu exists before the constructor body attaches it.
    SimInterface& sim = freshInterface();
    std::shared_ptr<SimMinimalEcu> ecu = std::make_shared<SimMinimalEcu>();
};

TEST_F(ExportedJed677, SessionThroughTheProcessWideDriver) {
    ASSERT_EQ(JED677OpenDiagDriver("USB0", appFolder.path().c_str(), 1), 0);
    EXPECT_TRUE(sim.applicationRunning());
    EXPECT_EQ(JED677Config(100, 10, 500), 0);
    char version[128];
    EXPECT_EQ(JED677AppVersion(version, sizeof version), 0);
    EXPECT_STREQ(version, "JED-677 V2.04");

    uint16_t baud = 0;
    uint16_t word = 0;
    EXPECT_EQ(JED677StartCommunication(255, 0x10, &baud, &word), 0);
    EXPECT_EQ(baud, 9596);
    JED677IdentData ident;
    int32_t words[4];
    EXPECT_EQ(JED677Ident(&ident, words), 0);
    EXPECT_STREQ(ident.diagnosticIdentifier, "10 78");
    EXPECT_STREQ(ident.furtherIdentification, "KELT SIM");
    EXPECT_EQ(words[3], 0x10);

    uint8_t message[JED677_MAX_MESSAGE] = {0x02, 0x80};
    uint16_t length = 2;
    EXPECT_EQ(JED677SendData(&length, message), 0);
    EXPECT_EQ(ecu->messages().back(), Bytes{0x02});
    // The reply's length is its header's low seven bits plus one.
    EXPECT_EQ(length, (message[0] & 0x7F) + 1);
    EXPECT_EQ(message[1], 0x42);
    uint8_t small[2] = {0x02, 0x80};
    // A two-byte buffer cannot hold the reply.
    EXPECT_EQ(JED677SendDataBuf(&length, small, sizeof small), DIAG_ERR_BUFFER_TOO_SMALL);

    sim.injectStatus(0x12);
    uint16_t freeLength = 0;
    uint8_t data[DIAG_MAX_FRAME_DATA];
    // The injected status 0x12 comes back tagged.
    EXPECT_EQ(JED677FreeRunning(&freeLength, data), 0x20020012);
    EXPECT_EQ(JED677ReizImpuls(1, 2), 0);
    EXPECT_EQ(JED677StopCommunication(), 0);
    EXPECT_EQ(JED677CloseDiagDriver(), 0);
    // Closing releases device 0 on the bus.
    EXPECT_FALSE(bus.isOpen(0));
    // A null identification pointer is refused with DIAG_ERR_BUFFER_TOO_SMALL.
    EXPECT_EQ(JED677Ident(nullptr, words), DIAG_ERR_BUFFER_TOO_SMALL);
}

TEST_F(ExportedJed677, EmergencyMessageThroughTheProcessWideDriver) {
    ASSERT_EQ(JED677OpenDiagDriver("USB0", appFolder.path().c_str(), 1), 0);
    uint16_t baud = 0;
    uint16_t word = 0;
    ASSERT_EQ(JED677StartCommunication(255, 0x10, &baud, &word), 0);

    const uint8_t off[] = {0x83, 0x21, 0x00, 0x00};
    EXPECT_EQ(JED677PrepareEmergencyMessage(off, sizeof off), 0);
    EXPECT_EQ(JED677SendEmergencyMessage(), 0);
    // The ECU received all four bytes the header announces.
    EXPECT_EQ(ecu->messages().back(), (Bytes{0x83, 0x21, 0x00, 0x00}));
    // Its reply is never read: the connection is good for nothing but closing.
    JED677CloseDiagDriver();
    EXPECT_FALSE(bus.isOpen(0));
    // After the close there is no connection left to send on.
    EXPECT_EQ(JED677SendEmergencyMessage(), DIAG_ERR_NOT_OPEN);
}

TEST_F(ExportedJed677, VersionTexts) {
    EXPECT_STREQ(JED677DiagDriverVer(), "JED677 V3.22");
    // The generation-1 and generation-2 versions, joined by a slash. The trailing spaces are part
    // of the second.
    EXPECT_STREQ(JED677AppVer(), "JED-677 V2.04/DI2_DiagApp_V1.06   ");
}

}  // namespace
