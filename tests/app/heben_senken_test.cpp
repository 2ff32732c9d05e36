// Raising, lowering and calibrating behind the window: the valve timer's requests, the start
// checks, the calibration steps and the tilt save, against the simulated ECU on a fake clock.
#include <deque>
#include <ostream>

#include "Clock.h"
#include "HebenSenken.h"
#include "KeltTestSupport.h"
#include "StringTable.h"

namespace {

// Runs the HebenSenken window against the simulated ECU, with the kelt layer and the ECU sharing
// one fake clock. Each test drives the window through Start, Tick, CalibrationStep,
// SaveTiltValues, ConfirmOk and Finish. Scripted error answers (errors), message boxes (boxes) and
// a scripted level entry dialog take the user's place. The ECU log is cleared after Start, so each
// check sees only the requests of the ticks or steps under test. Parameterized suites cover drive
// requests, dialogs while valves are held, give-ups, start bounds, calibration sequences, the
// check read after a store and tilt bounds; checkLevelInput and demo mode are run on their own.
constexpr uint32_t kTiltType = 0x107801;
// Sent once per window, on its first tick and before that tick's first hold; a new window sends it
// again.
const SimBytes kLead = {0x83, 0x26, 0x01, 0x00};
// Sent on every tick when neither charge nor vent is held. It is also the release that ends a held
// charge or vent before a dialog, on give-up and in Finish.
const SimBytes kHold = {0x83, 0x21, 0x00, 0x00};
const SimBytes kChargeRear = {0x83, 0x21, 0x07, 0x00};
// The same as the simulated ECU matches and counts them (without the header byte).
const SimBytes kHoldBody = {0x21, 0x00, 0x00};
// Injecting it as negative makes the ECU refuse the rear charge request; counting it tells how
// many charge requests reached the ECU.
const SimBytes kChargeRearBody = {0x21, 0x07, 0x00};

// Replays queued answers to the level entry dialog. Each Execute records the values it was offered
// and pops the next answer. Only IDOK copies entered into the caller's values, and an empty queue
// answers IDCANCEL, so an unscripted dialog cancels.
class ScriptedLevelInput : public LevelInputDialog {
public:
    int Execute(LevelValues& values) override {
        // Pushed before any overwrite, so shown holds what the window offered, not what was
        // entered.
        shown.push_back(values);
        if (answers.empty()) return IDCANCEL;
        const int answer = answers.front();
        answers.pop_front();
        if (answer == IDOK) values = entered;
        return answer;
    }
    // Consumed front first, one answer per Execute.
    std::deque<int> answers;
    LevelValues entered;
    std::vector<LevelValues> shown;
};

// Fixture that connects to the simulated ECU and sets every Cfg flag listed in SetUp plus
// DiagnoseAktiv. It then builds a window whose timer-stop callback counts into timerStops.
class HebenSenkenTest : public KeltFixture {
public:
    // Starts at 1000 and moves only through advance, so anything that depends on elapsed time
    // repeats exactly.
    FakeClock clock{1000};
    ScriptedLevelInput levelInput;
    // Incremented by the window's stop callback; the give-up cases reset it and expect at least
    // one stop.
    int timerStops = 0;
    std::unique_ptr<HebenSenken> window;

    // The window is built last, after every Cfg flag is set, because valveButtonsEnabled read
    // right after SetUp must reflect these flags.
    void SetUp() override {
        KeltFixture::SetUp();
        connectTo({0x10, 0x78, 0x01, 0x00});
        kelt->setClock(clock);
        ecu->setClock(clock);
        ecu->setMotion({20, 10, 30});
        kelt->CfgFrontAxle = kelt->CfgRearSensorLeft = kelt->CfgRearSensorRight = 1;
        kelt->CfgPressureSensor = 1;
        kelt->CfgValve2WSLeft = kelt->CfgValve2WSRight = kelt->CfgCrossThrottle = 1;
        kelt->DiagnoseAktiv = 1;
        newWindow();
    }
    // The window holds the layer: it goes first (its way out still reaches the layer).
    void releaseKelt() override { window.reset(); }
    // Builds a fresh window over the same layer and dialog; tests use it to show that per-window
    // state, such as the lead request, starts over.
    void newWindow() { window = std::make_unique<HebenSenken>(*kelt, levelInput, [this] { ++timerStops; }); }
    // The ECU's logged requests since the last clearLog, in sending order.
    std::vector<SimBytes> sent() const { return ecu->messages(); }
    std::vector<std::string> boxTexts() const { return boxes.texts(); }
    // Loads each string id, so expected box texts compare as text rather than as ids.
    std::vector<std::string> texts(std::initializer_list<int> ids) const {
        std::vector<std::string> result;
        for (int id : ids) result.push_back(LoadStr(id));
        return result;
    }
    // The first byte of the ECU's local id D1, its calibration type.
    void setCalibrationType(uint8_t first) {
        SimBytes d1 = *ecu->localId(0xD1);
        d1[0] = first;
        ecu->setLocalId(0xD1, d1);
    }
    // The window in a mode, its start requests out of the log.
    void startIn(HebenSenkenMode mode) {
        // An ASSERT inside a void helper ends only the helper, so a caller carries on even after a
        // failed Start.
        ASSERT_TRUE(window->Start(mode));
        ecu->clearLog();
    }
    // Selects the third and fourth flags in selectValves' order, and also the fifth when cross is
    // true.
    void rearValves(bool cross = false) { window->selectValves({false, false, true, true, cross}); }
};

// --- the valve timer ----------------------------------------------------------------------------

TEST_F(HebenSenkenTest, IdleTicksHoldWithTheLeadRequestOnceAndReadOneSensorEach) {
    // The reads cycle over three ticks. The first sends the lead, a hold and the reads 0x43 and
    // 0x46; the second a hold and 0x44; the third a hold and 0x4B.
    startIn(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kLead, kHold, {0x43}, {0x46}}));
    ecu->clearLog();
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kHold, {0x44}}));
    ecu->clearLog();
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kHold, {0x4B}}));
    // After one full cycle every label holds the simulated ECU's reading as decimal text.
    EXPECT_EQ(window->display().levelFront, "100");
    EXPECT_EQ(window->display().levelRearLeft, "102");
    EXPECT_EQ(window->display().levelRearRight, "101");
    EXPECT_EQ(window->display().pressure, "53");
    EXPECT_EQ(window->display().tilt, "50");
    EXPECT_EQ(window->display().tiltArrested, "60");

    // A new window asks for the lead again and starts its cycle with the levels.
    newWindow();
    startIn(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kLead, kHold, {0x43}, {0x46}}));
}

TEST_F(HebenSenkenTest, LabelsOfSensorsTheVehicleLacksStayDashes) {
    // Two ticks suffice here: the first reads the levels, the second the pressure.
    kelt->CfgFrontAxle = kelt->CfgRearSensorRight = kelt->CfgPressureSensor = 0;
    startIn(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(window->Tick());
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(window->display().levelFront, "---");
    EXPECT_EQ(window->display().levelRearLeft, "102");
    EXPECT_EQ(window->display().levelRearRight, "---");
    EXPECT_EQ(window->display().pressure, "---");
}

TEST_F(HebenSenkenTest, ChargeHeldRaisesTheChosenValvesEveryTickUntilReleased) {
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());
    window->setChargeHeld(true);
    ecu->clearLog();
    // Snapshot of the rear levels before charging starts.
    const std::array<uint8_t, 2> before = ecu->statusValue(0x46);
    for (int i = 0; i < 3; ++i) {
        // Time has to pass between ticks for the simulated motion to raise the rear levels under
        // the charge request.
        clock.advance(500);
        ASSERT_TRUE(window->Tick());
    }
    // One charge request per tick and no hold while charge is held.
    EXPECT_EQ(ecu->count(kChargeRearBody), 3);
    EXPECT_EQ(ecu->count(kHoldBody), 0);
    const std::array<uint8_t, 2> raised = ecu->statusValue(0x46);
    EXPECT_GT(raised[0], before[0]);
    EXPECT_GT(raised[1], before[1]);

    window->setChargeHeld(false);
    ASSERT_TRUE(window->Tick());
    EXPECT_TRUE(ecu->released());
    // Once released, the levels stay put even after 2000 more clock units, which shows that the
    // valves really closed.
    clock.advance(2000);
    EXPECT_EQ(ecu->statusValue(0x46), raised);
}

// One combination of buttons and the request that must appear among the tick's messages; valves
// follow selectValves' order.
struct DriveCase {
    std::string name;
    std::array<bool, 5> valves;
    bool charge;
    bool vent;
    SimBytes request;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class DriveRequests : public HebenSenkenTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveRequests, EachTickSendsTheHeldRequest) {
    const DriveCase& c = GetParam();
    startIn(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(window->Tick());
    window->selectValves(c.valves);
    window->setChargeHeld(c.charge);
    window->setVentHeld(c.vent);
    ecu->clearLog();
    ASSERT_TRUE(window->Tick());
    const std::vector<SimBytes> requests = sent();
    // The request only needs to appear somewhere in the tick's messages, because the same tick
    // also sends a sensor read.
    EXPECT_NE(std::find(requests.begin(), requests.end(), c.request), requests.end());
}

// With both charge and vent held, charge wins, so ChargeWinsOverVent expects the same bytes as
// kChargeRear.
INSTANTIATE_TEST_SUITE_P(
    Buttons, DriveRequests,
    ::testing::Values(
        DriveCase{"CrossThrottleHold", {false, false, false, false, true}, false, false, {0x83, 0x21, 0x00, 0x04}},
        DriveCase{"VentRear", {false, false, true, true, false}, false, true, {0x83, 0x21, 0x06, 0x00}},
        DriveCase{"ChargeWinsOverVent", {false, false, true, true, false}, true, true, {0x83, 0x21, 0x07, 0x00}},
        DriveCase{"ChargeFrontWithCrossThrottle", {true, true, false, false, true}, true, false, {0x83, 0x21, 0x19, 0x04}}),
    [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenTest, ValveButtonsFollowTheConfiguration) {
    // Read straight after SetUp, so the result follows the Cfg flags set there.
    EXPECT_EQ(window->valveButtonsEnabled(), (std::array<bool, 5>{false, false, true, true, true}));
}

// --- dialogs and give-ups inside a tick -----------------------------------------------------------

TEST_F(HebenSenkenTest, RepeatAfterAFailedChargeHoldsInsteadOfCharging) {
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());
    window->setChargeHeld(true);
    // The next charge request is refused and the error dialog is scripted to answer Repeat.
    ecu->injectNegative(kChargeRearBody);
    errors.script(RepeatOperation);
    ecu->clearLog();
    ASSERT_TRUE(window->Tick());
    // Repeat does not resend the charge. The tick ends on a hold and clears chargeHeld, so the
    // user must press charge again.
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_FALSE(window->chargeHeld());
    EXPECT_TRUE(ecu->released());
    ASSERT_TRUE(window->Tick());
    // The later tick runs with charge cleared and so adds no charge request.
    EXPECT_EQ(ecu->count(kChargeRearBody), 1);  // only the refused one
}

TEST_F(HebenSenkenTest, ADialogDuringAReadWhileChargingEndsTheTickHolding) {
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());  // levels
    window->setChargeHeld(true);
    ASSERT_TRUE(window->Tick());  // pressure, then charge
    EXPECT_FALSE(ecu->released());
    // The tilt read of the third tick is refused while charging; even though Repeat is answered,
    // the valves end up released and charge off.
    ecu->injectNegative({0x4B});
    errors.script(RepeatOperation);
    ASSERT_TRUE(window->Tick());
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_FALSE(window->chargeHeld());
}

// What the ECU was doing when a dialog showed, and what the dialog was about.
struct AtDialog {
    // The ECU's actuation word at the moment the dialog appeared; two zero bytes mean no valve was
    // being driven.
    std::array<uint8_t, 2> word;
    // The code the dialog was shown for.
    int32_t shownCode;
    // The layer's LetzterFehlercode at that moment; it must still equal shownCode, so the release
    // sent before the dialog must not overwrite it.
    int32_t lastCode;
};

struct HeldDialogCase {
    std::string name;
    SimBytes failing;  // the request refused in the tick
    bool vent;         // else charge
    int refusals;      // in a row: each one a dialog answered Repeat
};

void PrintTo(const HeldDialogCase& c, std::ostream* os) { *os << c.name; }

class DialogWhileHeld : public HebenSenkenTest, public ::testing::WithParamInterface<HeldDialogCase> {};

TEST_P(DialogWhileHeld, ShowsOnlyOnceTheValvesAreReleased) {
    const HeldDialogCase& c = GetParam();
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());  // levels; the tilt read comes two ticks later
    if (c.vent)
        window->setVentHeld(true);
    else
        window->setChargeHeld(true);
    ASSERT_TRUE(window->Tick());  // pressure, then charge or vent
    // Confirms that the valves are driven before the failure, so a zero word at the dialog proves
    // a release went out first.
    ASSERT_EQ(ecu->actuationWord(), (std::array<uint8_t, 2>{static_cast<uint8_t>(c.vent ? 0x06 : 0x07), 0x00}));
    std::vector<AtDialog> dialogs;
    // Records the ECU state and both codes each time the error dialog appears.
    errors.whenShown = [&](int32_t code) { dialogs.push_back({ecu->actuationWord(), code, kelt->LetzterFehlercode}); };
    // Each refusal needs its own injected negative and its own scripted answer. Two refusals of
    // the tilt read mean two dialogs within the same tick.
    for (int i = 0; i < c.refusals; ++i) {
        ecu->injectNegative(c.failing);
        errors.script(RepeatOperation);
    }
    ecu->clearLog();
    ASSERT_TRUE(window->Tick());
    ASSERT_EQ(dialogs.size(), static_cast<std::size_t>(c.refusals));
    for (const AtDialog& shown : dialogs) {
        EXPECT_EQ(shown.word, (std::array<uint8_t, 2>{0x00, 0x00})) << "the valves still moved under the dialog";
        EXPECT_EQ(shown.lastCode, shown.shownCode) << "the dialog is about the failure, not the release";
    }
    EXPECT_EQ(ecu->count(kHoldBody), 2) << "one release before the first dialog, one hold after it";
    EXPECT_FALSE(window->chargeHeld() || window->ventHeld());
    EXPECT_TRUE(ecu->released());
}

// The tilt read is refused twice to show that the release goes out once, before the first dialog,
// and not before each one. The charge request is refused once.
INSTANTIATE_TEST_SUITE_P(
    Points, DialogWhileHeld,
    ::testing::Values(HeldDialogCase{"TiltReadWhileCharging", {0x4B}, false, 2},
                      HeldDialogCase{"TiltReadWhileVenting", {0x4B}, true, 2},
                      HeldDialogCase{"ChargeRequest", kChargeRearBody, false, 1}),
    [](const auto& info) { return info.param.name; });

struct GiveUpCase {
    std::string name;
    SimBytes failing;
    bool charging;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class GiveUpInATick : public HebenSenkenTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpInATick, ReleasesOnceSilentlyThenEndsTheConnection) {
    const GiveUpCase& c = GetParam();
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());
    window->setChargeHeld(c.charging);
    ecu->injectNegative(c.failing);
    errors.script(GiveUp);
    // Reset here so that only stops caused by the failing tick are counted.
    timerStops = 0;
    ecu->clearLog();
    // GiveUp makes Tick return false, ends diagnosis and stops the timer, after one release that
    // raises no dialog of its own.
    EXPECT_FALSE(window->Tick());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_EQ(errors.shownCodes().size(), 1u);  // the release asked nothing
    EXPECT_GE(timerStops, 1);
    EXPECT_FALSE(window->running());
    // The way out is done: the end of Execute sends nothing more and answers 2.
    ecu->clearLog();
    EXPECT_EQ(window->Finish(GiveUp), GiveUp);
    EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Points, GiveUpInATick,
    ::testing::Values(GiveUpCase{"PressureRead", {0x44}, false},
                      GiveUpCase{"ChargeRequest", kChargeRearBody, true},
                      GiveUpCase{"HoldRequest", kHoldBody, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenTest, FinishReleasesTheValvesBeforeTheEndHookAndRepeatsWhileAsked) {
    startIn(HebenSenkenMode::RaiseLower);
    rearValves();
    ASSERT_TRUE(window->Tick());
    window->setChargeHeld(true);
    ASSERT_TRUE(window->Tick());
    // The release that Finish sends is refused once and answered Repeat.
    ecu->injectNegative(kHoldBody);
    errors.script(RepeatOperation);
    ecu->clearLog();
    EXPECT_EQ(window->Finish(IDOK), IDOK);
    // The refused hold followed by its repeat: Finish keeps sending the release for as long as the
    // dialog answers Repeat.
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kHold, kHold}));
    EXPECT_TRUE(ecu->released());
    EXPECT_FALSE(window->running());
    // Repeat keeps the connection, unlike GiveUp.
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

TEST_F(HebenSenkenTest, AReleaseThatCannotBeDeliveredIsToldAndGivesTwo) {
    startIn(HebenSenkenMode::RaiseLower);
    ASSERT_TRUE(window->Tick());
    // Here the release itself is refused and given up on. Finish returns GiveUp, ends diagnosis
    // and shows OutputShutdown's not-switched-off text.
    ecu->injectNegative(kHoldBody);
    errors.script(GiveUp);
    EXPECT_EQ(window->Finish(IDOK), GiveUp);
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_EQ(boxTexts(), texts({OutputShutdown::kNotSwitchedOffText}));
}

// --- start checks -------------------------------------------------------------------------------

struct StartCase {
    std::string name;
    HebenSenkenMode mode;
    uint8_t front, rearLeft, rearRight;  // levels, or tilt (rearLeft) and arrested (rearRight)
    // Sets CfgFrontAxle; when it is false, a bad front level does not stop the start.
    bool frontAxle;
    bool opens;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartChecks : public HebenSenkenTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartChecks, OpenOnlyWithUsableSensorValues) {
    const StartCase& c = GetParam();
    kelt->CfgFrontAxle = c.frontAxle;
    if (c.mode == HebenSenkenMode::TiltSensors) {
        ecu->setStatusValue(0x4B, c.rearLeft, c.rearRight);
    } else {
        // The first byte of 0x43 is fixed at 200, so only the front level varies between cases.
        ecu->setStatusValue(0x43, 200, c.front);
        ecu->setStatusValue(0x46, c.rearLeft, c.rearRight);
    }
    EXPECT_EQ(window->Start(c.mode), c.opens);
    EXPECT_EQ(boxTexts(), c.opens ? std::vector<std::string>{} : texts({HebenSenken::kFaultySensorValuesText}));
    if (!c.opens) {
        EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONWARNING});
    }
    // A refused start only warns; diagnosis stays active either way.
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

// The cases sit on the bounds. 5 opens and 4 refuses; 255 refuses, while 254 opens for the
// arrested tilt. A front value of 4 is ignored without the front axle, but a rear 4 is not, and
// RaiseLower reads nothing, so zeros open.
INSTANTIATE_TEST_SUITE_P(
    Values, StartChecks,
    ::testing::Values(
        StartCase{"LevelsOf5", HebenSenkenMode::DistanceSensors, 5, 5, 5, true, true},
        StartCase{"Front4", HebenSenkenMode::DistanceSensors, 4, 100, 100, true, false},
        StartCase{"Front4WithoutFrontAxle", HebenSenkenMode::DistanceSensors, 4, 100, 100, false, true},
        StartCase{"RearRight255", HebenSenkenMode::DistanceSensors, 100, 100, 255, true, false},
        StartCase{"RearLeft4", HebenSenkenMode::DistanceSensors, 100, 4, 100, false, false},
        StartCase{"Tilt5", HebenSenkenMode::TiltSensors, 0, 5, 254, true, true},
        StartCase{"Tilt4", HebenSenkenMode::TiltSensors, 0, 4, 100, true, false},
        StartCase{"TiltArrested255", HebenSenkenMode::TiltSensors, 0, 100, 255, true, false},
        StartCase{"RaiseLowerReadsNothing", HebenSenkenMode::RaiseLower, 0, 0, 0, true, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenTest, TiltCalibrationOpenedJustAfterATiltReadTakesTheLastValues) {
    startIn(HebenSenkenMode::RaiseLower);
    // After three ticks the layer holds a fresh tilt read.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->Tick());  // the third reads the tilt
    ASSERT_TRUE(window->Finish(IDOK) == IDOK);
    // Kept short, in line with the premise that the second window opens just after the read.
    clock.advance(100);
    // A new read would now fail the start check, so opening at all shows that the last values were
    // reused.
    ecu->setStatusValue(0x4B, 0, 0);  // a new read would refuse
    newWindow();
    ecu->clearLog();
    EXPECT_TRUE(window->Start(HebenSenkenMode::TiltSensors));
    EXPECT_EQ(ecu->count({0x4B}), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(HebenSenkenTest, ModesShowTheirHintAndType) {
    struct Case {
        HebenSenkenMode mode;
        uint8_t d1;  // local id 0xD1 byte 0: bit 6 normal level only
        int hint;
        int type;  // 0: none
        bool saved;
    };
    // RaiseLower counts as saved from the start. In DistanceSensors mode, bit 6 of D1 byte 0
    // switches the calibration type text from 20406 to 20407.
    for (const Case& c : {Case{HebenSenkenMode::RaiseLower, 0, 20411, 0, true},
                          Case{HebenSenkenMode::DistanceSensors, 0x00, 20410, 20406, false},
                          Case{HebenSenkenMode::DistanceSensors, 0x40, 20410, 20407, false},
                          Case{HebenSenkenMode::CharacteristicCurve, 0x40, 20410, 20417, false},
                          Case{HebenSenkenMode::TiltSensors, 0, 20421, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        setCalibrationType(c.d1);
        // A new window per case, because the calibration type is read from D1 on Start.
        newWindow();
        ASSERT_TRUE(window->Start(c.mode));
        EXPECT_EQ(window->display().hint, LoadStr(c.hint));
        EXPECT_EQ(window->display().calibrationType, c.type ? LoadStr(c.type) : "");
        EXPECT_EQ(window->saved(), c.saved);
    }
}

TEST_F(HebenSenkenTest, AGivenUpCalibrationTypeReadDoesNotOpenTheWindow) {
    // Start reads local id D1 for the calibration type; giving up on that read keeps the window
    // closed and ends diagnosis.
    ecu->injectNegative({0x14, 0xD1});
    errors.script(GiveUp);
    EXPECT_FALSE(window->Start(HebenSenkenMode::DistanceSensors));
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// --- calibration steps ----------------------------------------------------------------------------

struct StepExpectation {
    CalibrationButton button;
    // String ids expected in the step's message boxes, in order.
    std::vector<int> messages;
    int hint;  // 0: unchanged
    // Enabled afterwards: start, normal, upper, lower, finish.
    std::array<bool, 5> enabled;
};

// Puts the display flags in the same order as StepExpectation::enabled.
std::array<bool, 5> enabledOf(const HebenSenkenDisplay& d) {
    return {d.startEnabled, d.saveNormalEnabled, d.saveUpperEnabled, d.saveLowerEnabled, d.finishEnabled};
}

struct CalibrationCase {
    std::string name;
    HebenSenkenMode mode;
    uint8_t d1;
    std::function<void(SimKeltEcu&)> arrange;  // before the last step
    std::vector<StepExpectation> steps;
    // The expected saved() after the last step.
    bool saved;
};

void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

class CalibrationSteps : public HebenSenkenTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationSteps, FollowTheTable) {
    const CalibrationCase& c = GetParam();
    setCalibrationType(c.d1);
    // One scripted OK with fixed levels, for any step that opens the level entry dialog.
    levelInput.answers = {IDOK};
    levelInput.entered = {50, 55, 84, 87, 20, 18, 104};
    startIn(c.mode);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const StepExpectation& step = c.steps[i];
        SCOPED_TRACE(i);
        // The arrange hook runs only before the last step, so spoiled data affects just the final
        // store or its check.
        if (i + 1 == c.steps.size() && c.arrange) c.arrange(*ecu);
        boxes.shown.clear();
        const std::string hintBefore = window->display().hint;
        ASSERT_TRUE(window->CalibrationStep(step.button));
        std::vector<std::string> expected;
        for (int id : step.messages) expected.push_back(LoadStr(id));
        EXPECT_EQ(boxTexts(), expected);
        // A zero hint in the table means the step leaves the hint text as it was.
        EXPECT_EQ(window->display().hint, step.hint ? LoadStr(step.hint) : hintBefore);
        EXPECT_EQ(enabledOf(window->display()), step.enabled);
    }
    EXPECT_EQ(window->saved(), c.saved);
}

using B = CalibrationButton;
// After a finished, failed or cancelled calibration, only Start is enabled again.
const std::array<bool, 5> kOnlyStart = {true, false, false, false, false};

// ThreeLevels saves on SaveLower, and NormalLevelOnly already on SaveNormal. CharacteristicCurve
// needs a further Finish after SaveLower. A spoiled block or check byte gives a different message
// and leaves saved false.
INSTANTIATE_TEST_SUITE_P(
    Types, CalibrationSteps,
    ::testing::Values(
        CalibrationCase{"ThreeLevels", HebenSenkenMode::DistanceSensors, 0x00, nullptr,
                        {{B::Start, {}, 20412, {false, true, false, false, false}},
                         {B::SaveNormal, {}, 20414, {false, false, true, false, false}},
                         {B::SaveUpper, {}, 20413, {false, false, false, true, false}},
                         {B::SaveLower, {20419}, 20419, kOnlyStart}},
                        true},
        CalibrationCase{"ThreeLevelsInvalidBlock", HebenSenkenMode::DistanceSensors, 0x00,
                        [](SimKeltEcu& ecu) { ecu.spoilNextLevelBlock(); },
                        {{B::Start, {}, 20412, {false, true, false, false, false}},
                         {B::SaveNormal, {}, 20414, {false, false, true, false, false}},
                         {B::SaveUpper, {}, 20413, {false, false, false, true, false}},
                         {B::SaveLower, {20420}, 20410, kOnlyStart}},
                        false},
        CalibrationCase{"NormalLevelOnly", HebenSenkenMode::DistanceSensors, 0x40, nullptr,
                        {{B::Start, {}, 20412, {false, true, false, false, false}},
                         {B::SaveNormal, {20419}, 20419, kOnlyStart}},
                        true},
        CalibrationCase{"CharacteristicCurve", HebenSenkenMode::CharacteristicCurve, 0x00, nullptr,
                        {{B::Start, {}, 20412, {false, true, false, false, false}},
                         {B::SaveNormal, {}, 20414, {false, false, true, false, false}},
                         {B::SaveUpper, {}, 20413, {false, false, false, true, false}},
                         {B::SaveLower, {20405}, 0, {false, false, false, false, true}},
                         {B::Finish, {20402}, 0, kOnlyStart}},
                        true},
        CalibrationCase{"CharacteristicCurveInvalidBlock", HebenSenkenMode::CharacteristicCurve, 0x00,
                        [](SimKeltEcu& ecu) {
                            // The stored block no longer fits its check byte.
                            SimBytes c7 = *ecu.localId(0xC7);
                            ++c7[0];
                            ecu.setLocalId(0xC7, c7);
                        },
                        {{B::Start, {}, 20412, {false, true, false, false, false}},
                         {B::SaveNormal, {}, 20414, {false, false, true, false, false}},
                         {B::SaveUpper, {}, 20413, {false, false, false, true, false}},
                         {B::SaveLower, {20405}, 0, {false, false, false, false, true}},
                         {B::Finish, {20401}, 0, kOnlyStart}},
                        false}),
    [](const auto& info) { return info.param.name; });

TEST_F(HebenSenkenTest, NormalLevelOnlyWritesTheEnteredLevels) {
    setCalibrationType(0x40);
    levelInput.answers = {IDOK};
    levelInput.entered = {50, 55, 90, 91, 20, 21, 104};
    startIn(HebenSenkenMode::DistanceSensors);
    // With bit 6 of D1 set, Start opens the level entry dialog once and writes what was entered;
    // 91 and 20 come from entered.
    ASSERT_TRUE(window->CalibrationStep(B::Start));
    ASSERT_EQ(levelInput.shown.size(), 1u);
    LevelValues read;
    ASSERT_EQ(kelt->ReadLevelValues(read), 0);
    EXPECT_EQ(read.UpperFront, 91);
    EXPECT_EQ(read.LowerRear, 20);
}

TEST_F(HebenSenkenTest, ACancelledLevelEntryTellsSoAndLetsTheCalibrationStartAgain) {
    setCalibrationType(0x40);
    levelInput.answers = {IDCANCEL};
    startIn(HebenSenkenMode::DistanceSensors);
    // Cancel writes nothing (no 0x13 request) and warns with 20415, which also becomes the hint.
    // The window keeps running, with only Start enabled.
    EXPECT_TRUE(window->CalibrationStep(B::Start));
    EXPECT_EQ(boxTexts(), texts({20415}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONWARNING});
    EXPECT_EQ(window->display().hint, LoadStr(20415));
    EXPECT_EQ(enabledOf(window->display()), kOnlyStart);
    EXPECT_EQ(ecu->count({0x13}), 0);  // nothing written
    EXPECT_TRUE(window->running());
}

TEST_F(HebenSenkenTest, AFailedStoreShowsItsErrorAndNeverSuccess) {
    startIn(HebenSenkenMode::DistanceSensors);
    ASSERT_TRUE(window->CalibrationStep(B::Start));
    ASSERT_TRUE(window->CalibrationStep(B::SaveNormal));
    ASSERT_TRUE(window->CalibrationStep(B::SaveUpper));
    // The store request is refused and given up on: only the error dialog appears, no box follows,
    // and the step returns false.
    ecu->injectNegative({0x25});
    errors.script(GiveUp);
    boxes.shown.clear();
    EXPECT_FALSE(window->CalibrationStep(B::SaveLower));
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{JED677_NEGATIVE_ANSWER});
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(window->saved());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// The check read after a calibration's store fails once. Repeat reads again and nothing else:
// a second [0x20] [0x25] would make the ECU take the vehicle's present (lower) height as its
// normal level. Success is told only once the stored block was read and checked.
struct CheckReadCase {
    std::string name;
    uint8_t d1;  // 0x40: normal level only
    HebenSenkenMode mode;
    std::vector<CalibrationButton> buttons;  // the last stores
    LevelValues stored;                      // what the ECU holds afterwards
    int success;                             // the message of the storing step after a repeat
};

void PrintTo(const CheckReadCase& c, std::ostream* os) { *os << c.name; }

class CheckReadAfterTheStore
    : public HebenSenkenTest,
      public ::testing::WithParamInterface<std::tuple<CheckReadCase, int>> {};

TEST_P(CheckReadAfterTheStore, RepeatReadsAgainOnlyAndGiveUpTellsItIsUnchecked) {
    // Each case runs once with Repeat and once with GiveUp as the dialog answer.
    const auto& [c, answer] = GetParam();
    setCalibrationType(c.d1);
    levelInput.answers = {IDOK};
    levelInput.entered = {50, 55, 90, 91, 20, 21, 104};
    startIn(c.mode);
    ASSERT_TRUE(window->CalibrationStep(B::Start));
    // The levels the vehicle is driven to for the normal, upper and lower point: front, rear
    // left, rear right.
    const std::array<std::array<uint8_t, 3>, 3> points = {{{100, 104, 98}, {140, 131, 128}, {60, 71, 70}}};
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        // The levels are set before each storing step, so the ECU records that point's heights.
        ecu->setStatusValue(0x43, 200, points[i][0]);
        ecu->setStatusValue(0x46, points[i][1], points[i][2]);
        // Earlier stores run normally; only the last store gets the refused check read.
        if (i + 1 < c.buttons.size()) {
            ASSERT_TRUE(window->CalibrationStep(c.buttons[i]));
            continue;
        }
        // Refusing the read of C9 once leaves the store done but unchecked.
        ecu->injectNegative({0x14, 0xC9});
        errors.script(answer);
        ecu->clearLog();
        boxes.shown.clear();
        // The step returns true after Repeat and false after GiveUp.
        EXPECT_EQ(window->CalibrationStep(c.buttons[i]), answer == RepeatOperation);
    }
    EXPECT_EQ(errors.shownCodes(), std::vector<int32_t>{JED677_NEGATIVE_ANSWER});
    EXPECT_EQ(ecu->count({0x20}), 1) << "one calibration point";
    EXPECT_EQ(ecu->count({0x25}), 1) << "one store";
    LevelValues stored;
    ASSERT_EQ(kelt->ReadLevelValues(stored), 0);
    // Per point, the block holds the rear mean rounded down, then the front level. For example,
    // normal rear 104 and 98 give 101 beside front 100, and upper 131 and 128 give 129 beside 140.
    // NormalLevelOnly keeps the entered upper and lower values.
    EXPECT_EQ(stored, c.stored);
    if (answer == RepeatOperation) {
        EXPECT_EQ(boxTexts(), texts({c.success}));
        // CharacteristicCurve's 20405 leaves saved false, because that mode saves only on Finish.
        EXPECT_EQ(window->saved(), c.success == 20419);
    } else {
        // Giving up shows 20905 as a warning in place of any success message, and ends diagnosis.
        EXPECT_EQ(boxTexts(), texts({20905}));
        EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONWARNING});
        EXPECT_FALSE(window->saved());
        EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, CheckReadAfterTheStore,
    ::testing::Combine(
        ::testing::Values(
            CheckReadCase{"ThreeLevels", 0x00, HebenSenkenMode::DistanceSensors,
                          {B::SaveNormal, B::SaveUpper, B::SaveLower},
                          {101, 100, 129, 140, 70, 60, 6}, 20419},
            CheckReadCase{"NormalLevelOnly", 0x40, HebenSenkenMode::DistanceSensors,
                          {B::SaveNormal}, {101, 100, 90, 91, 20, 21, 6}, 20419},
            CheckReadCase{"CharacteristicCurve", 0x00, HebenSenkenMode::CharacteristicCurve,
                          {B::SaveNormal, B::SaveUpper, B::SaveLower},
                          {101, 100, 129, 140, 70, 60, 6}, 20405}),
        ::testing::Values(int{RepeatOperation}, int{GiveUp})),
    [](const auto& info) {
        // Builds names such as ThreeLevelsRepeat from the case name and the answer.
        return std::get<0>(info.param).name +
               (std::get<1>(info.param) == RepeatOperation ? "Repeat" : "GiveUp");
    });

// --- tilt save and OK -----------------------------------------------------------------------------

class TiltSave : public HebenSenkenTest, public ::testing::WithParamInterface<std::tuple<uint8_t, uint8_t, bool>> {};

TEST_P(TiltSave, OnlyValuesOf50To200AreWritten) {
    // Both tilt and arrested must lie within 50..200 inclusive. Out-of-range values write nothing
    // and show the invalid text, yet the call still returns true.
    const auto [tilt, arrested, written] = GetParam();
    ecu->setStatusValue(0x4B, tilt, arrested);
    startIn(HebenSenkenMode::TiltSensors);
    EXPECT_TRUE(window->SaveTiltValues());
    EXPECT_EQ(window->saved(), written);
    EXPECT_EQ(ecu->count({0x13}) > 0, written);
    EXPECT_EQ(boxTexts(), written ? texts({20000}) : texts({HebenSenken::kInvalidTiltValuesText}));
    if (written) {
        const SimBytes block = ecu->parameterBlock();
        // Each parameter id takes two bytes from kFirstParameterId on. Tilt is the first byte of
        // 0xE9's pair and arrested the second byte of 0xE8's.
        EXPECT_EQ(block[(0xE9 - SimKeltEcu::kFirstParameterId) * 2], tilt);
        EXPECT_EQ(block[(0xE8 - SimKeltEcu::kFirstParameterId) * 2 + 1], arrested);
        // The write keeps the block's check byte consistent with its contents.
        EXPECT_TRUE(ecu->checkByteFits());
    }
}

// 49 and 201 lie just outside the range, 50 and 200 on its bounds.
INSTANTIATE_TEST_SUITE_P(Bounds, TiltSave,
                         ::testing::Values(std::tuple{49, 100, false}, std::tuple{50, 200, true},
                                           std::tuple{100, 201, false}, std::tuple{200, 50, true}));

TEST_F(HebenSenkenTest, OkAsksOnlyWhileNothingIsSaved) {
    startIn(HebenSenkenMode::RaiseLower);
    // RaiseLower starts saved, so OK closes without a question.
    EXPECT_TRUE(window->ConfirmOk());
    EXPECT_TRUE(boxes.shown.empty());

    newWindow();
    startIn(HebenSenkenMode::TiltSensors);
    boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    // In TiltSensors mode the question shows until the tilt values are saved, and Cancel keeps the
    // window open.
    EXPECT_FALSE(window->ConfirmOk());
    // Without a scripted answer the box confirms, so ConfirmOk returns true.
    boxes.answer = nullptr;
    EXPECT_TRUE(window->ConfirmOk());
    EXPECT_EQ(boxTexts(), texts({HebenSenken::kNotSavedQuestionText, HebenSenken::kNotSavedQuestionText}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_OKCANCEL | MB_ICONQUESTION});
    ASSERT_TRUE(window->SaveTiltValues());
    boxes.shown.clear();
    EXPECT_TRUE(window->ConfirmOk());
    EXPECT_TRUE(boxes.shown.empty());
}

// --- the one-point entry ------------------------------------------------------------------------

// A text that is no level byte is not permissible (20097); a level byte out of 5..253 gets its
// axle's range message.
TEST(LevelInputCheck, EnabledEditsHoldLevelsOf5To253) {
    struct Case {
        bool front, rear;
        std::array<std::string, 4> texts;
        std::optional<std::pair<int, LevelInputEdit>> problem;
    };
    // The texts are checked against the 5..253 range and the byte rule. 4 and 254 get the front
    // range text 20090, and rear 255 gets 20091. 256, 1000, an empty text, four digits, comma or
    // dot decimals and a plus sign get 20097. A leading zero passes, and edits of a disabled axle
    // are ignored.
    for (const Case& c : {Case{true, true, {"5", "253", "100", "20"}, std::nullopt},
                          Case{true, true, {"4", "100", "100", "20"}, std::pair{20090, UpperFront}},
                          Case{true, true, {"100", "254", "100", "20"}, std::pair{20090, LowerFront}},
                          Case{true, true, {"100", "50", "", "20"}, std::pair{20097, UpperRear}},
                          Case{true, true, {"100", "50", "100", "1000"}, std::pair{20097, LowerRear}},
                          Case{true, true, {"100", "50", "100", "255"}, std::pair{20091, LowerRear}},
                          Case{true, true, {"100", "50", "100", "256"}, std::pair{20097, LowerRear}},
                          Case{true, true, {"12,5", "50", "100", "20"}, std::pair{20097, UpperFront}},
                          Case{true, true, {"100", "12.5", "100", "20"}, std::pair{20097, LowerFront}},
                          Case{true, true, {"100", "50", "1234", "20"}, std::pair{20097, UpperRear}},
                          Case{true, true, {"0100", "50", "100", "20"}, std::nullopt},
                          Case{false, true, {"", "", "100", "+20"}, std::pair{20097, LowerRear}},
                          Case{false, true, {"", "", "100", "20"}, std::nullopt},
                          Case{true, false, {"100", "50", "", ""}, std::nullopt}}) {
        SCOPED_TRACE(c.texts[0] + "," + c.texts[1] + "," + c.texts[2] + "," + c.texts[3]);
        // Returns the problem's text id and the edit it concerns, or nullopt when every enabled
        // edit passes.
        const std::optional<LevelInputProblem> problem = checkLevelInput(c.front, c.rear, c.texts);
        ASSERT_EQ(problem.has_value(), c.problem.has_value());
        if (problem) {
            EXPECT_EQ(problem->text, c.problem->first);
            EXPECT_EQ(problem->edit, c.problem->second);
        }
    }
}

// --- demo mode ----------------------------------------------------------------------------------

using HebenSenkenInDemo = InDemoMode<HebenSenkenTest>;

TEST_F(HebenSenkenInDemo, RunsOnTheSampleValues) {
    // The demo runs as this ECU type.
    kelt->EcuTyp = kTiltType;
    kelt->CfgFrontAxle = kelt->CfgPressureSensor = 1;
    newWindow();
    ASSERT_TRUE(window->Start(HebenSenkenMode::DistanceSensors));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->Tick());
    EXPECT_EQ(window->display().levelFront, "100");
    EXPECT_EQ(window->display().pressure, std::to_string(KELTInterface::kDemoPressure));
    EXPECT_EQ(window->display().tilt, "50");
    EXPECT_EQ(window->calibrationType(), 1);
    EXPECT_EQ(window->Finish(IDOK), IDOK);
    // No driver call was made: every value came from the demo data.
    EXPECT_EQ(driverCalls, 0);
}

}  // namespace
