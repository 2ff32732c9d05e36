// The actuator tests' operations of the ECU layer (lamps, throttles, outputs, LSV valve) and
// the way every window switches its outputs off again (OutputShutdown).
#include <functional>
#include <string>
#include <vector>

#include "KeltTestSupport.h"
#include "OutputShutdown.h"
#include "ProgramContext.h"
#include "ScriptedFileChooser.h"
#include "TextQuestion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "StringTable.h"

namespace {

// Checks, against a simulated ECU, the frames each actuation call of KELTInterface sends per ECU
// type and throttle or style setting, and the lamp and output names it reports. It then checks
// OutputShutdown, which takes a window's timer stopper and off command and switches the outputs
// off on every exit path: finish, afterGiveUp, destruction, process exit, a crash, a released hold
// button and a modal window shown while a button is held. The Shutdown fixture logs the order of
// timer stops and off commands so the tests can compare sequences. kOff is the frame every all-off
// drive is expected to send, and also the prepared emergency off.
const SimBytes kOff = {0x83, 0x21, 0x00, 0x00};

// Every test starts connected through connectTo. The type and configuration are then set per test
// with arrange.
class Actuation : public KeltFixture {
public:
    void SetUp() override {
        KeltFixture::SetUp();
        connectTo({0x10, 0x78, 0x01, 0x00});
    }
    // The ECU type and the throttles fitted, as ReadConfiguration would leave them.
    void arrange(uint32_t type, uint8_t mainThrottle = 1, uint8_t crossThrottle = 1,
                 uint8_t asianStyle = 0) {
        // useType comes before the flags because it selects the type, and the drive methods choose
        // their frame from that type.
        useType(type);
        kelt->CfgMainThrottle = mainThrottle;
        kelt->CfgCrossThrottle = crossThrottle;
        kelt->AsianStyle = asianStyle;
    }
    // Only the first two entries get an on flag. The entries from index 2 up keep whatever the
    // default OutputList holds, even when count is larger.
    static OutputList outputs(uint8_t count, uint8_t first, uint8_t second) {
        OutputList list;
        list.count = count;
        list.entries[0].on = first;
        list.entries[1].on = second;
        return list;
    }
};

// --- what goes to the ECU -------------------------------------------------------------------------

struct DriveCase {
    // Used as the gtest case name by the name generator at the end of INSTANTIATE_TEST_SUITE_P, so
    // it must be a valid identifier and unique.
    std::string name;
    // Runs before the error script is set. It picks the type and may inject ECU replies or preset
    // error codes.
    std::function<void(Actuation&)> arrange;
    // Returns the drive's result, compared with NoErrorShown or GiveUp.
    std::function<int(KELTInterface&)> drive;
    std::vector<SimBytes> sent;  // the messages the ECU got
    int32_t shown = 0;           // the code shown, 0 for none
};

class Drives : public Actuation, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(Drives, SendTheirRequest) {
    GetParam().arrange(*this);
    // Any error dialog answers give up, so a drive that shows an error returns GiveUp instead of
    // blocking.
    errors.script(GiveUp);
    // A case with a code expects exactly that one dialog. A case without one expects the drive to
    // return NoErrorShown.
    const int expected = GetParam().shown == 0 ? NoErrorShown : GiveUp;
    EXPECT_EQ(GetParam().drive(*kelt), expected);
    EXPECT_EQ(ecu->messages(), GetParam().sent);
    EXPECT_EQ(errors.shownCodes(), GetParam().shown == 0 ? std::vector<int32_t>{}
                                                         : std::vector<int32_t>{GetParam().shown});
    // The stored error code follows the shown one. A case with no dialog expects 0, so a stale
    // code set in arrange must be cleared by the drive.
    EXPECT_EQ(kelt->LetzterFehlercode, GetParam().shown);
}

using A = Actuation;

// The throttle cases fit main adding 0x02 and cross adding 0x04 to the last byte, since 0x02 +
// 0x04 = 0x06 for both on 0x107801. The output cases fit the second entry adding 0x20 and the
// first 0x40, since 0x40 + 0x20 = 0x60. Unfitted parts or types drop their bits, down to kOff or
// to no frame at all.
INSTANTIATE_TEST_SUITE_P(
    Requests, Drives,
    ::testing::Values(
        DriveCase{"LampOn", [](A& f) { f.arrange(0x107801); },
                  [](KELTInterface& k) { return k.DriveWarningLamp(true); }, {{0x83, 0x21, 0x00, 0x09}}},
        DriveCase{"LampOff", [](A& f) { f.arrange(0x107001); },
                  [](KELTInterface& k) { return k.DriveWarningLamp(false); }, {kOff}},
        DriveCase{"LampOutsideTheKeltTypes", [](A& f) { f.arrange(0x101001); },
                  [](KELTInterface& k) { return k.DriveWarningLamp(true); }, {}, KELT_ERR_NOT_SUPPORTED},
        // 0x107800 has no main-flow throttle, whatever the flags say.
        DriveCase{"ThrottlesBothOn107800", [](A& f) { f.arrange(0x107800); },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, {{0x83, 0x21, 0x00, 0x04}}},
        DriveCase{"ThrottlesBothOn107801", [](A& f) { f.arrange(0x107801); },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, {{0x83, 0x21, 0x00, 0x06}}},
        DriveCase{"MainThrottleOnly", [](A& f) { f.arrange(0x107001); },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 0); }, {{0x83, 0x21, 0x00, 0x02}}},
        DriveCase{"MainThrottleNotFitted", [](A& f) { f.arrange(0x107801, 0, 1); },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, {{0x83, 0x21, 0x00, 0x04}}},
        DriveCase{"CrossThrottleNotFitted", [](A& f) { f.arrange(0x107405, 1, 0); },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, {kOff}},
        DriveCase{"ThrottlesOff", [](A& f) { f.arrange(0x107600); },
                  [](KELTInterface& k) { return k.DriveThrottles(0, 0); }, {kOff}},
        DriveCase{"ThrottlesOfATypeWithout",
                  [](A& f) {
                      f.arrange(0x101001);
                      f.kelt->LetzterFehlercode = DIAG_ERR_TIMEOUT;  // cleared, not shown
                  },
                  [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, {}},
        DriveCase{"BothOutputs", [](A& f) { f.arrange(0x107801); },
                  [](KELTInterface& k) {
                      // The throttle frames and output frames set different bytes; the outputs go
                      // into the third byte.
                      OutputList list = A::outputs(2, 1, 1);
                      return k.DriveOutputs(list);
                  },
                  {{0x83, 0x21, 0x60, 0x00}}},
        DriveCase{"ImmobilizerOnly", [](A& f) { f.arrange(0x107002); },
                  [](KELTInterface& k) {
                      OutputList list = A::outputs(2, 0, 1);
                      return k.DriveOutputs(list);
                  },
                  {{0x83, 0x21, 0x20, 0x00}}},
        DriveCase{"OutputsOff", [](A& f) { f.arrange(0x107103); },
                  [](KELTInterface& k) {
                      OutputList list = A::outputs(2, 0, 0);
                      return k.DriveOutputs(list);
                  },
                  {kOff}},
        DriveCase{"BuzzerOfTheAsianStyle", [](A& f) { f.arrange(0x107420, 0, 1, 1); },
                  [](KELTInterface& k) {
                      // In the Asian style the single Buzzer output produces the bit the first
                      // output gets elsewhere.
                      OutputList list = A::outputs(1, 1, 1);
                      return k.DriveOutputs(list);
                  },
                  {{0x83, 0x21, 0x40, 0x00}}},
        DriveCase{"NoOutputsInTheEuropeanStyle", [](A& f) { f.arrange(0x107420, 0, 1, 0); },
                  [](KELTInterface& k) {
                      // With the European style this type has no outputs, so the drive sends
                      // nothing and shows no error.
                      OutputList list = A::outputs(1, 1, 0);
                      return k.DriveOutputs(list);
                  },
                  {}},
        DriveCase{"LsvValveOfTheOldestFamily",
                  [](A& f) {
                      f.arrange(0x101002);
                      f.ecu->injectReply({0x21}, {0x81, 0x61});  // the KELT ECU knows no such form
                  },
                  [](KELTInterface& k) { return k.DriveAlbValve(true); }, {{0x82, 0x21, 0x40}}},
        DriveCase{"LsvValveOffOfTheOldestFamily",
                  [](A& f) {
                      f.arrange(0x101003);
                      // The off case of this family uses the same three-byte form, with the data
                      // byte 0x00.
                      f.ecu->injectReply({0x21}, {0x81, 0x61});
                  },
                  [](KELTInterface& k) { return k.DriveAlbValve(false); }, {{0x82, 0x21, 0x00}}},
        DriveCase{"LsvValveOfTheNewerFamilies", [](A& f) { f.arrange(0x128102); },
                  [](KELTInterface& k) { return k.DriveAlbValve(true); }, {{0x83, 0x21, 0x20, 0x00}}},
        DriveCase{"LsvValveOffOfTheNewerFamilies", [](A& f) { f.arrange(0x101300); },
                  [](KELTInterface& k) { return k.DriveAlbValve(false); }, {kOff}},
        DriveCase{"NoLsvValveInAKeltEcu", [](A& f) { f.arrange(0x107801); },
                  [](KELTInterface& k) { return k.DriveAlbValve(true); }, {}, KELT_ERR_NOT_SUPPORTED},
        DriveCase{"NoLsvValveInAnUnknownType", [](A& f) { f.arrange(0x999999); },
                  [](KELTInterface& k) { return k.DriveAlbValve(false); }, {}, KELT_ERR_NOT_SUPPORTED},
        DriveCase{"ARefusedDriveIsShown",
                  [](A& f) {
                      f.arrange(0x107801);
                      // The ECU refuses with undervoltage. The frame is still logged as sent, and
                      // the code is shown in a dialog.
                      f.ecu->injectUndervoltage({0x21});
                  },
                  [](KELTInterface& k) { return k.DriveWarningLamp(true); }, {{0x83, 0x21, 0x00, 0x09}},
                  KELT_ERR_UNDERVOLTAGE}),
    [](const auto& info) { return info.param.name; });

// The simulated ECU replaces its word with each drive rather than merging: the throttle bits 0x06
// are gone once the outputs are driven.
TEST_F(Actuation, TheEcuKeepsTheLastDrive) {
    arrange(0x107801);
    ASSERT_EQ(kelt->DriveThrottles(1, 1), 0);
    EXPECT_EQ(ecu->actuationWord(), (std::array<uint8_t, 2>{0x00, 0x06}));
    OutputList list = outputs(2, 1, 1);
    ASSERT_EQ(kelt->DriveOutputs(list), 0);
    EXPECT_EQ(ecu->actuationWord(), (std::array<uint8_t, 2>{0x60, 0x00}));
    ASSERT_EQ(kelt->DriveWarningLamp(false), 0);
    // Lamp off sends kOff, which leaves the ECU released even though the outputs were set before.
    EXPECT_TRUE(ecu->released());
}

// Unlike DriveWarningLamp on such a type, no KELT_ERR_NOT_SUPPORTED is returned or shown. The list
// is emptied instead.
TEST_F(Actuation, OutputsOfATypeOutsideTheKeltSetAreDropped) {
    arrange(0x101001);
    OutputList list = outputs(2, 1, 1);
    EXPECT_EQ(kelt->DriveOutputs(list), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(ecu->messages().empty());
}

// --- names and lists --------------------------------------------------------------------------------

struct LampNamesCase {
    std::string name;
    uint32_t type;
    uint8_t asianStyle;
    std::string caption;
};

// Name queries must neither send, show a dialog nor leave an error code for the supported types.
class LampNames : public Actuation, public ::testing::WithParamInterface<LampNamesCase> {};

TEST_P(LampNames, PerType) {
    // Only 0x107420 changes with the style: its first line is Normal level 4 in the Asian style
    // and Kneeling lamp otherwise.
    arrange(GetParam().type, 1, 1, GetParam().asianStyle);
    EXPECT_EQ(kelt->GetLampOutputNames(), GetParam().caption);
    EXPECT_EQ(kelt->LetzterFehlercode, 0);
    EXPECT_TRUE(errors.shownCodes().empty());
    EXPECT_TRUE(ecu->messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, LampNames,
    ::testing::Values(
        LampNamesCase{"Oldest", 0x107001, 0, " - Warning lamp\n - Safety lamp"},
        LampNamesCase{"AsianStyle", 0x107420, 1, " - Normal level 4\n - Warning lamp\n - Safety lamp"},
        LampNamesCase{"EuropeanStyle", 0x107420, 0, " - Kneeling lamp\n - Warning lamp\n - Safety lamp"},
        LampNamesCase{"Newest", 0x107801, 0, " - Kneeling lamp\n - Warning lamp\n - Safety lamp"}),
    [](const auto& info) { return info.param.name; });

// An unsupported type gets an empty string and KELT_ERR_NOT_SUPPORTED stored, but no dialog.
TEST_F(Actuation, NoLampNamesOutsideTheKeltTypes) {
    arrange(0x108400);
    EXPECT_EQ(kelt->GetLampOutputNames(), "");
    EXPECT_EQ(kelt->LetzterFehlercode, KELT_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(errors.shownCodes().empty()) << "no dialog";
}

struct OutputListCase {
    std::string name;
    uint32_t type;
    uint8_t asianStyle;
    std::vector<std::string> names;
};

// GetOutputList is a pure query: no ECU traffic and no dialog for any type, even those with no
// outputs.
class OutputLists : public Actuation, public ::testing::WithParamInterface<OutputListCase> {};

TEST_P(OutputLists, PerType) {
    arrange(GetParam().type, 1, 1, GetParam().asianStyle);
    // Whatever the list held before.
    OutputList list = outputs(5, 1, 1);
    // The stale name and on flags prove that GetOutputList rewrites every entry up to kMaxOutputs,
    // not just the first count.
    list.entries[4].name = "stale";
    kelt->GetOutputList(list);
    // count must equal the per-type name count: 2, 1 or 0 in the cases below.
    ASSERT_EQ(list.count, GetParam().names.size());
    for (std::size_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.entries[i].name, GetParam().names[i]);
        // Listed outputs always start off and visible, whatever the list held before.
        EXPECT_EQ(list.entries[i].on, 0);
        EXPECT_EQ(list.entries[i].visible, 1);
    }
    // The unused tail must be blanked and hidden, including index 4 that held "stale".
    for (std::size_t i = list.count; i < OutputList::kMaxOutputs; ++i) {
        EXPECT_EQ(list.entries[i].name, "");
        EXPECT_EQ(list.entries[i].visible, 0);
    }
    EXPECT_TRUE(ecu->messages().empty());
    EXPECT_TRUE(errors.shownCodes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, OutputLists,
    ::testing::Values(OutputListCase{"Oldest", 0x107001, 0, {"Door enabling", "Immobilizer"}},
                      OutputListCase{"Newest", 0x107801, 0, {"Door enabling", "Immobilizer"}},
                      OutputListCase{"AsianStyle", 0x107420, 1, {"Buzzer"}},
                      OutputListCase{"EuropeanStyle", 0x107420, 0, {}},
                      OutputListCase{"OtherFamily", 0x108400, 0, {}}),
    [](const auto& info) { return info.param.name; });

// --- demo mode ----------------------------------------------------------------------------------

class ActuationDemo : public InDemoMode<KeltFixture> {};

// In demo mode the full connect, derive and configure sequence succeeds, and every actuation
// returns 0 without reaching the driver.
TEST_F(ActuationDemo, SendsNothing) {
    ASSERT_TRUE(kelt->ConnectEcu().connected());
    // Sets the type the later output list and lamp names depend on.
    kelt->DeriveEcuType();
    ASSERT_EQ(kelt->ReadConfiguration(), 0);
    EXPECT_EQ(kelt->DriveWarningLamp(true), 0);
    EXPECT_EQ(kelt->DriveThrottles(1, 1), 0);
    OutputList list;
    kelt->GetOutputList(list);
    // Demo mode reports two outputs, as the Newest KELT type does.
    EXPECT_EQ(list.count, 2);
    list.entries[0].on = 1;
    EXPECT_EQ(kelt->DriveOutputs(list), 0);
    EXPECT_EQ(kelt->DriveAlbValve(true), 0);
    EXPECT_EQ(kelt->GetLampOutputNames(), " - Kneeling lamp\n - Warning lamp\n - Safety lamp");
    // Demo drives are not counted as actuation requests.
    EXPECT_EQ(kelt->actuationRequestsSent(), 0u);
    // driverCalls counts every call into the diagnostic driver, so zero shows the demo path never
    // reaches it.
    EXPECT_EQ(driverCalls, 0);
    EXPECT_TRUE(errors.shownCodes().empty());
}

// --- switching off on the way out ---------------------------------------------------------------

TEST_F(Actuation, ActuationRequestsAreCountedAlsoWhenTheyFail) {
    // The count covers only the actuation drives: the throttles and the failing lamp make 2, and
    // the 0x48 request is not counted.
    arrange(0x107801);
    ASSERT_EQ(kelt->DriveThrottles(0, 1), 0);
    EcuMessage other = EcuMessage::request({0x48});
    ASSERT_EQ(kelt->SendRequest(other), 0);
    // From here the driver's send fails with a timeout, so the lamp drive fails before any ECU
    // answer.
    jed.fail("JED677SendData", DIAG_ERR_TIMEOUT);
    errors.script(GiveUp);
    EXPECT_EQ(kelt->DriveWarningLamp(true), GiveUp);
    // The failed lamp drive was counted even though its send failed.
    EXPECT_EQ(kelt->actuationRequestsSent(), 2u);
}

TEST_F(Actuation, SilentErrorsAnswerGiveUpWithoutADialog) {
    arrange(0x107801);
    ecu->injectNegative({0x21});
    {
        // SilentErrors works by scope: while it lives, a failure returns GiveUp without showing
        // the dialog.
        KELTInterface::SilentErrors silent(*kelt);
        EXPECT_EQ(kelt->DriveWarningLamp(false), GiveUp);
    }
    EXPECT_TRUE(errors.shownCodes().empty());
    // The negative answer is still stored as the last error code even though no dialog was shown.
    EXPECT_EQ(kelt->LetzterFehlercode, JED677_NEGATIVE_ANSWER);
    // Shown again once the scope has ended.
    ecu->injectNegative({0x21});
    // Once the scope has ended, the same failure goes through the error dialog, scripted here to
    // give up.
    errors.script(GiveUp);
    EXPECT_EQ(kelt->DriveWarningLamp(false), GiveUp);
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{JED677_NEGATIVE_ANSWER});
}

// A window's part: its timer, its off command (the lamps off), what happened in which order.
class Shutdown : public Actuation {
public:
    void SetUp() override {
        Actuation::SetUp();
        // Every Shutdown test uses the Newest KELT type, so lamp drives send real frames.
        arrange(0x107801);
        // The off command logs this flag, which shows whether it ran before or after the
        // connection was given up.
        kelt->DiagnoseAktiv = 1;
        // The not-switched-off warning uses this title as its caption.
        attr.Anwendungstitel = "Tarvik";
    }
    // The first callback is the window's off command: it logs whether DiagnoseAktiv is still set,
    // then drives the lamps off. The second is the timer stopper. Their log entries give the order
    // in which OutputShutdown calls them.
    OutputShutdown make() {
        return OutputShutdown(
            *kelt,
            [this] {
                // The flag is read before the drive, so the entry records the state at the moment
                // the off command is called.
                log.push_back(kelt->DiagnoseAktiv ? "off while active" : "off while given up");
                return kelt->DriveWarningLamp(false);
            },
            [this] { log.push_back("timers stopped"); });
    }
    // The lamps on, as a window's tick leaves them.
    void driveOn() {
        ASSERT_EQ(kelt->DriveWarningLamp(true), 0);
        ASSERT_FALSE(ecu->released());
    }
    // Compares against the loaded kNotSwitchedOffText, so this count follows the string table
    // rather than a literal.
    std::size_t notSwitchedOffBoxes() const {
        return static_cast<std::size_t>(std::count_if(
            boxes.shown.begin(), boxes.shown.end(),
            [](const ShownBox& b) { return b.text == LoadStr(OutputShutdown::kNotSwitchedOffText); }));
    }
    // Filled by the callbacks from make in call order. Cleared only by the tests themselves.
    std::vector<std::string> log;
};

// When nothing was driven, finish stops the timers but skips the off command, and leaves
// DiagnoseAktiv as it was.
TEST_F(Shutdown, NothingDrivenNothingSent) {
    OutputShutdown shutdown = make();
    EXPECT_TRUE(shutdown.running());
    // finish also ends running, so a window finished once is not running any more.
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    EXPECT_FALSE(shutdown.running());
    EXPECT_EQ(log, std::vector<std::string>{"timers stopped"});
    EXPECT_TRUE(ecu->messages().empty());
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

// drove() turns true from a drive on the shared interface after the shutdown was made, without
// going through the shutdown.
TEST_F(Shutdown, TheWayOutStopsTheTimersThenSwitchesOffOnce) {
    OutputShutdown shutdown = make();
    driveOn();
    EXPECT_TRUE(shutdown.drove());
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    // Timers are stopped before the off command, so no tick can drive again while it runs.
    // DiagnoseAktiv is still 1 here.
    EXPECT_EQ(log, (std::vector<std::string>{"timers stopped", "off while active"}));
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(ecu->actuations().back().body, (SimBytes{0x21, 0x00, 0x00}));
    // Done already: a later way out sends nothing.
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    shutdown.afterGiveUp();
    // Exactly one off frame across the first finish, a second finish and afterGiveUp.
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// Each scripted RepeatOperation answers one refused off. The third try succeeds, so finish returns
// NoErrorShown.
TEST_F(Shutdown, TheOffCommandIsRepeatedWhileTheUserAsks) {
    OutputShutdown shutdown = make();
    driveOn();
    // Two refusals queued for the off frame; the third send goes through.
    ecu->injectNegative({0x21, 0x00, 0x00});
    ecu->injectNegative({0x21, 0x00, 0x00});
    errors.script(RepeatOperation);
    errors.script(RepeatOperation);
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    // One first try plus two repeats make three off frames.
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 3);
    EXPECT_TRUE(ecu->released());
    // A repeated and finally successful off leaves the connection active and shows no warning.
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
    EXPECT_EQ(notSwitchedOffBoxes(), 0u);
}

// When the user gives up the off command, finish returns GiveUp, drops DiagnoseAktiv and shows a
// warning box.
TEST_F(Shutdown, AnOffCommandGivenUpLeavesTheTechnicianWarned) {
    OutputShutdown shutdown = make();
    driveOn();
    ecu->injectNegative({0x21, 0x00, 0x00});
    errors.script(GiveUp);
    EXPECT_EQ(shutdown.finish(), GiveUp);
    // The connection is marked inactive after an off command given up.
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The outputs and valves could not be switched off and may still be "
                                   "active.\n\nSwitch the ignition off before you go on.");
    // The caption is the Anwendungstitel set in SetUp.
    EXPECT_EQ(boxes.shown[0].caption, "Tarvik");
    EXPECT_EQ(boxes.shown[0].flags, MB_ICONWARNING | MB_OK);
}

// afterGiveUp tries the off once while DiagnoseAktiv is still 1, then clears it. No warning is
// shown when that try succeeds.
TEST_F(Shutdown, AfterAGiveUpOneSilentTryBeforeTheConnectionIsGivenUp) {
    OutputShutdown shutdown = make();
    driveOn();
    shutdown.afterGiveUp();
    // The same order as finish: timers first, then the off command.
    EXPECT_EQ(log, (std::vector<std::string>{"timers stopped", "off while active"}));
    EXPECT_TRUE(ecu->released());
    // Cleared after the off command, as the "off while active" entry before it shows.
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(shutdown.running());
}

// A failing silent try after a give-up shows no error dialog, but the warning box still appears
// once.
TEST_F(Shutdown, AFailedTryAfterAGiveUpShowsNoSecondDialogButTheWarning) {
    OutputShutdown shutdown = make();
    driveOn();
    // The ECU does not answer the off frame, so the single try fails.
    ecu->injectSilence({0x21});
    shutdown.afterGiveUp();
    // Only one try: afterGiveUp does not repeat.
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
    EXPECT_TRUE(errors.shownCodes().empty());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    // One warning box for the failed silent try.
    EXPECT_EQ(notSwitchedOffBoxes(), 1u);
    // Nothing more on the later way out.
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
}

// Without a drive there is nothing to switch off, so only DiagnoseAktiv is cleared.
TEST_F(Shutdown, AGiveUpBeforeAnythingWasDrivenOnlyEndsTheConnection) {
    OutputShutdown shutdown = make();
    // No off command and no warning box either.
    shutdown.afterGiveUp();
    EXPECT_TRUE(ecu->messages().empty());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// What the ECU and the driver were left with, written by an exit handler registered before the
// window's own (so it runs after it) in a child process that ends through exit().
Shutdown* exitingFixture = nullptr;

// atexit handlers take no arguments, so the fixture is reached through exitingFixture, set in the
// child before registering. The last line on stderr is matched by EXPECT_EXIT.
void reportWhatTheEcuWasLeftWith() {
    const std::vector<std::string>& calls = exitingFixture->jed.calls();
    // Whether the driver was closed, read from the recorded call names.
    const bool closed = std::find(calls.begin(), calls.end(), "JED677CloseDiagDriver") != calls.end();
    // The body of the last actuation frame. At least the one from driveOn exists, and the printing
    // reads three bytes of it.
    const SimBytes last = exitingFixture->ecu->actuations().back().body;
    // Prints the bytes in hex, for example 21 00 00 after the off frame, with 1 or 0 for the close
    // and the number of error dialogs.
    std::fprintf(stderr, "left: %02X %02X %02X, closed %d, dialogs %zu\n", last[0], last[1], last[2], closed ? 1 : 0,
                 exitingFixture->errors.shownCodes().size());
}

TEST_F(Shutdown, AProcessEndingWithoutTheWayOutSwitchesOffOnceAndClosesTheInterface) {
    // The toolkit calls exit() when the display connection is lost, wherever the window stands:
    // while it drives, or in its off command's error dialog.
    for (const bool inOffDialog : {false, true}) {
        // Each iteration runs its block in a child process. The parent checks exit code 3 and the
        // stderr text.
        EXPECT_EXIT(
            {
                exitingFixture = this;
                std::atexit(reportWhatTheEcuWasLeftWith);
                OutputShutdown shutdown = make();
                driveOn();
                if (inOffDialog) {
                    // Makes the off frame fail so that finish shows its error dialog. The hook
                    // then exits from inside that dialog.
                    ecu->injectNegative({0x21, 0x00, 0x00});
                    // Exiting from the dialog means one dialog counted, and the exit handler must
                    // still send the off.
                    errors.whenShown = [](int32_t) { std::exit(3); };
                    shutdown.finish();
                }
                std::exit(3);
            },
            ::testing::ExitedWithCode(3), inOffDialog ? "left: 21 00 00, closed 1, dialogs 1" : "left: 21 00 00, closed 1, dialogs 0")
            << (inOffDialog ? "in the off command's dialog" : "while driving");
    }
}

// A crash: the off frame prepared with the last actuation goes out once per interface, for the
// windows that may still drive, and nothing else happens.
TEST_F(Shutdown, ACrashSendsThePreparedOffOncePerInterfaceAndNothingElse) {
    {
        // A window that finished cleanly leaves no off pending, so the crash path sends nothing
        // for it.
        OutputShutdown settled = make();
        driveOn();
        EXPECT_EQ(settled.finish(), NoErrorShown);
        // switchOffAfterACrash is static and acts on every live OutputShutdown.
        OutputShutdown::switchOffAfterACrash();
        EXPECT_EQ(jed.count("JED677SendEmergencyMessage"), 0) << "its own off command went through";
    }
    // Two windows on the same interface, neither with a drive since it was made.
    OutputShutdown first = make();
    OutputShutdown second = make();
    // Nothing is sent, because neither window drove after it was made.
    OutputShutdown::switchOffAfterACrash();
    EXPECT_EQ(jed.count("JED677SendEmergencyMessage"), 0) << "nothing driven since they opened";

    // A drive after both windows were made marks the shared interface as needing the off.
    driveOn();
    ecu->clearLog();
    log.clear();
    // The log is cleared just before, so any entry would have to come from this crash path.
    OutputShutdown::switchOffAfterACrash();
    // One emergency send for the interface, not one per window.
    EXPECT_EQ(jed.count("JED677SendEmergencyMessage"), 1) << "two windows, one interface";
    EXPECT_EQ(ecu->messages(), std::vector<SimBytes>{kOff});
    EXPECT_TRUE(ecu->released());
    // The crash path bypasses the window callbacks: no timer stop, no off command. The windows
    // stay running.
    EXPECT_TRUE(log.empty()) << "no timer stopped, no off command of a window";
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(errors.shownCodes().empty());
    EXPECT_TRUE(boxes.shown.empty());
}

struct PreparedOffCase {
    std::string name;
    std::function<void(Actuation&)> arrange;
    std::function<int(KELTInterface&)> drive;
    SimBytes off;  // what the emergency send carries afterwards
};

// Each case drives once and then checks the single frame SendEmergencyOff sends.
class PreparedOff : public Actuation, public ::testing::WithParamInterface<PreparedOffCase> {};

// The log is cleared between the drive and the emergency send, so only the emergency frame is
// compared.
TEST_P(PreparedOff, IsTheDrivesServiceWithEveryDataByteZero) {
    GetParam().arrange(*this);
    ASSERT_EQ(GetParam().drive(*kelt), NoErrorShown);
    ecu->clearLog();
    // The emergency off reuses the form of the last actuation. For the three-byte LSV form the
    // data byte becomes 0x00.
    kelt->SendEmergencyOff();
    EXPECT_EQ(ecu->messages(), std::vector<SimBytes>{GetParam().off});
}

// The first four cases drive the default 0x107801 type, all four-byte forms, so each expects kOff.
// Only the oldest-family LSV case uses the three-byte form.
INSTANTIATE_TEST_SUITE_P(
    Drives, PreparedOff,
    ::testing::Values(
        PreparedOffCase{"Lamps", [](Actuation&) {}, [](KELTInterface& k) { return k.DriveWarningLamp(true); }, kOff},
        PreparedOffCase{"Throttles", [](Actuation&) {}, [](KELTInterface& k) { return k.DriveThrottles(1, 1); }, kOff},
        PreparedOffCase{"Outputs", [](Actuation&) {},
                        [](KELTInterface& k) {
                            OutputList list = Actuation::outputs(2, 1, 1);
                            return k.DriveOutputs(list);
                        },
                        kOff},
        PreparedOffCase{"ChargeAfterTheLeadRequest", [](Actuation&) {},
                        [](KELTInterface& k) { return k.DriveLevelValves(LevelCharge, {1, 1, 0, 0}, {1, 1}); }, kOff},
        PreparedOffCase{"LsvValveOfTheOldestFamily",
                        [](Actuation& f) {
                            // The injected reply selects the three-byte form, as in the drive
                            // cases above.
                            f.arrange(0x101002);
                            f.ecu->injectReply({0x21}, {0x81, 0x61});
                        },
                        [](KELTInterface& k) { return k.DriveAlbValve(true); }, {0x82, 0x21, 0x00}}),
    [](const auto& info) { return info.param.name; });

// SendEmergencyOff needs a prepared frame. Before any drive it returns DIAG_ERR_NOT_OPEN and sends
// nothing.
TEST_F(Actuation, NoEmergencyOffInDemoModeOrBeforeAnyDrive) {
    EXPECT_EQ(kelt->SendEmergencyOff(), DIAG_ERR_NOT_OPEN) << "nothing prepared";
    EXPECT_TRUE(ecu->messages().empty());
    ASSERT_EQ(kelt->DriveWarningLamp(true), NoErrorShown);
    ecu->clearLog();
    // Demo mode switched on after a real drive: the prepared frame exists but is not sent, and 0
    // is returned.
    demoMode = 1;
    EXPECT_EQ(kelt->SendEmergencyOff(), 0);
    EXPECT_TRUE(ecu->messages().empty());
}

// The destructor switches off a window that never ran finish. It tries once, even when refused,
// and shows no dialog.
TEST_F(Shutdown, AWindowDestroyedBeforeItsWayOutSwitchesOffOnceWithoutADialog) {
    {
        OutputShutdown shutdown = make();
        driveOn();
        ecu->injectNegative({0x21, 0x00, 0x00});
    }
    // A refused off from the destructor is neither repeated nor shown.
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
    EXPECT_TRUE(errors.shownCodes().empty());
    ecu->clearLog();
    {
        // Second window: the destructor's off succeeds and is logged by the off command.
        OutputShutdown shutdown = make();
        driveOn();
    }
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(log.back(), "off while active");
    // After its way out, the destructor adds nothing.
    ecu->clearLog();
    {
        // Third window: finish gave up after one refused try, so the destructor sends no further
        // off.
        OutputShutdown shutdown = make();
        driveOn();
        ecu->injectNegative({0x21, 0x00, 0x00});
        errors.script(GiveUp);
        EXPECT_EQ(shutdown.finish(), GiveUp);
    }
    // Only finish's try was sent; destruction after finish adds none.
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
}

// While a button is held, the first error dialog from any request switches the outputs off and
// drops the hold before it shows. Later dialogs send nothing first.
TEST_F(Shutdown, AnErrorDialogWhileAButtonIsHeldFindsTheOutputsOffAndShowsItsOwnFailure) {
    OutputShutdown shutdown = make();
    int drops = 0;
    // Called when OutputShutdown drops the hold. The test counts the calls.
    shutdown.onDropHold([&] { ++drops; });
    std::vector<std::array<uint8_t, 2>> wordsAtDialog;
    // Records the ECU word at each dialog. The code shown must already be stored as
    // LetzterFehlercode when the dialog appears.
    errors.whenShown = [&](int32_t code) {
        wordsAtDialog.push_back(ecu->actuationWord());
        EXPECT_EQ(code, kelt->LetzterFehlercode);
    };
    // Marks a button as held. The drive that follows puts the outputs on while it is held.
    shutdown.setHoldDown(true);
    driveOn();
    // Two refusals of the 0x14 request: one for the first try, one for the repeat.
    ecu->injectNegative({0x14});
    ecu->injectNegative({0x14});
    errors.script(RepeatOperation);
    errors.script(GiveUp);
    uint8_t address = 0;
    // repeatWhileAsked retries while the dialog answers RepeatOperation. Here the first answer
    // repeats and the second gives up, so two dialogs.
    EXPECT_EQ(repeatWhileAsked([&] { return kelt->ReadEcuAddress(address); }), GiveUp);
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(shutdown.holdDown());
    // Both dialogs find the word 00 00, since the off went out before the first.
    EXPECT_EQ(wordsAtDialog, (std::vector<std::array<uint8_t, 2>>{{0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1) << "one release, before the first dialog";
    // No button is held any more: a later dialog sends nothing first.
    driveOn();
    ecu->injectNegative({0x14});
    errors.script(GiveUp);
    EXPECT_EQ(kelt->ReadEcuAddress(address), GiveUp);
    EXPECT_FALSE(ecu->released());
}

// Letting the button go sends one silent off at once and clears mayBeDriven. A refusal shows no
// dialog.
TEST_F(Shutdown, AButtonLetGoSwitchesOffAtOnceSilently) {
    OutputShutdown shutdown = make();
    // The hold only matters while outputs are driven, so the drive comes after it.
    shutdown.setHoldDown(true);
    driveOn();
    ecu->clearLog();
    // The release alone sends the off frame; no tick or finish is needed.
    shutdown.setHoldDown(false);
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(ecu->count({0x21}), 1);
    // Cleared by the off sent on release. A later drive with the button held sets it again.
    EXPECT_FALSE(shutdown.mayBeDriven());
    // Refused: no dialog now (the next tick's own request shows the failure).
    shutdown.setHoldDown(true);
    driveOn();
    ecu->injectNegative({0x21, 0x00, 0x00});
    // This off is refused, but the release still shows nothing.
    shutdown.setHoldDown(false);
    EXPECT_TRUE(errors.shownCodes().empty());
    // The refused silent off did not store its error: the code is still the 0 from driveOn's lamp
    // drive.
    EXPECT_EQ(kelt->LetzterFehlercode, 0) << "the layer's state is as the last operation left it";
    // After the way out began, the way out does the switching off.
    shutdown.setHoldDown(true);
    driveOn();
    EXPECT_EQ(shutdown.finish(), NoErrorShown);
    ecu->clearLog();
    // After finish the release sends nothing; the way out already switched off.
    shutdown.setHoldDown(false);
    EXPECT_TRUE(ecu->messages().empty());
}

// Every kind of modal window the layers show, while a button is held: the outputs are off
// before it shows, the hold is dropped, and the window is shown after that.
struct ModalWindowCase {
    // Used as the gtest case name.
    std::string name;
    // Shows one kind of modal window and calls whenShown at the moment it is on screen.
    std::function<void(const std::function<void()>& whenShown)> show;
};

// Lets gtest print a case by name, since the std::function member cannot be printed.
void PrintTo(const ModalWindowCase& c, std::ostream* os) { *os << c.name; }

// Runs every modal window case in the Shutdown fixture.
class ModalWindowsWhileHeld : public Shutdown, public ::testing::WithParamInterface<ModalWindowCase> {};

// Replaces the installed TextQuestion for its lifetime, calls the hook when asked and answers as
// cancelled.
class NotingTextQuestion final : public TextQuestion {
public:
    // installTextQuestion's return value is kept and put back by the destructor, so nested
    // instances unwind in order.
    explicit NotingTextQuestion(std::function<void()> whenShown)
        : whenShown_(std::move(whenShown)), previous_(installTextQuestion(this)) {}
    // Restores the question that was installed before, so later tests do not see this one.
    ~NotingTextQuestion() override { installTextQuestion(previous_); }
    // Calls the hook while the question is shown, then returns no answer, as a cancel would.
    std::optional<std::string> askText(const std::string&, const std::string&, const std::string&,
                                       std::size_t) override {
        whenShown_();
        return std::nullopt;
    }

private:
    std::function<void()> whenShown_;
    TextQuestion* previous_;
};

// For each window kind, the outputs must already be off when the window is shown, with the hold
// dropped once and exactly one off frame sent.
TEST_P(ModalWindowsWhileHeld, FindTheOutputsOff) {
    OutputShutdown shutdown = make();
    int drops = 0;
    shutdown.onDropHold([&] { ++drops; });
    // A held button plus a drive is the state in which showing a window must switch off first.
    shutdown.setHoldDown(true);
    driveOn();
    std::vector<std::array<uint8_t, 2>> wordsShown;
    // The hook records the ECU word while the window is up.
    GetParam().show([&] { wordsShown.push_back(ecu->actuationWord()); });
    // One window shown, with the word 00 00: the off came before it.
    EXPECT_EQ(wordsShown, (std::vector<std::array<uint8_t, 2>>{{0x00, 0x00}}));
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(shutdown.holdDown());
    EXPECT_EQ(ecu->count({0x21, 0x00, 0x00}), 1);
}

// A message box, a text question and a file dialog, each shown through its own layer.
INSTANTIATE_TEST_SUITE_P(
    Windows, ModalWindowsWhileHeld,
    ::testing::Values(
        ModalWindowCase{"MessageBox",
                        [](const std::function<void()>& whenShown) {
                            // A local scripted message box whose answer calls the hook and returns
                            // IDOK.
                            ScriptedMessageBoxes boxes;
                            boxes.answer = [&](const ShownBox&) {
                                whenShown();
                                return IDOK;
                            };
                            // MsgBox takes the same path as the layer's other message boxes, so
                            // the scripted box receives it.
                            MsgBox("Values have not been saved", "Tarvik", MB_OKCANCEL);
                        }},
        ModalWindowCase{"TextQuestion",
                        [](const std::function<void()>& whenShown) {
                            // The noting question is installed only for this scope, around the
                            // single askText call.
                            NotingTextQuestion question(whenShown);
                            // Asked through ProgramContext, the layer the test expects to switch
                            // off before the question appears.
                            ProgramContext().askText("Tarvik", "Name", "", 10);
                        }},
        ModalWindowCase{"FileDialog",
                        [](const std::function<void()>& whenShown) {
                            // The scripted chooser answers every file choice by calling the hook
                            // and returning no path.
                            ScriptedFileChooser chooser;
                            chooser.answer = [&](const FileChoice&) -> std::optional<std::filesystem::path> {
                                whenShown();
                                return std::nullopt;
                            };
                            // An empty FileChoice is enough: only the moment the dialog is shown
                            // is checked.
                            ProgramContext().chooseFile(FileChoice{});
                        }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
