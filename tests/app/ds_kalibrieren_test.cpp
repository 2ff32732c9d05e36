// The pressure-sensor windows behind their windows, against the simulated ECU on a fake clock:
// venting while "Lower the vehicle" is held and the release after it, the zero calibration at the
// venting threshold, and the stored offset read, shown, adopted and written.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "Clock.h"
#include "DSKalibrieren.h"
#include "KeltTestSupport.h"
#include "StringTable.h"

namespace {

// kLead, kHold and kVentAll are whole requests as the window sends them, and the tests compare
// them in order against the simulated ECU's log.
const SimBytes kLead = {0x83, 0x26, 0x01, 0x00};
const SimBytes kHold = {0x83, 0x21, 0x00, 0x00};
// kVentAll differs from kHold only in its third byte; actuationWord reads that byte pair back, so
// {0x1E, 0x00} there means vented and {0x00, 0x00} means released.
const SimBytes kVentAll = {0x83, 0x21, 0x1E, 0x00};
// As the simulated ECU matches and counts them (without the header byte).
const SimBytes kHoldBody = {0x21, 0x00, 0x00};
// The body constants are kHold and kVentAll without their first byte, which is the form
// injectNegative and count match on.
const SimBytes kVentAllBody = {0x21, 0x1E, 0x00};
// The pressure read goes out on a tick only once 500 ms have passed since the last read, which is
// why the fixtures advance the clock before most ticks.
const SimBytes kReadPressure = {0x44};

// Every pressure-sensor test runs against a connected simulated ECU, with the Kelt side and the
// ECU on one FakeClock that starts at 1000 ms.
class PressureSensorTest : public KeltFixture {
public:
    FakeClock clock{1000};

    void SetUp() override {
        KeltFixture::SetUp();
        connectTo({0x10, 0x78, 0x01, 0x00});
        // Kelt and the ECU share one clock, so a single advance moves both the window's read rate
        // limit and the simulated bellows pressure.
        kelt->setClock(clock);
        ecu->setClock(clock);
        ecu->setMotion({20, 20, 25});
        // These flags are set after connecting; tests clear CfgPressureSensor to take the
        // no-sensor path, and a DiagnoseAktiv of 0 is how they see that a given-up error ended the
        // connection.
        kelt->CfgPressureSensor = 1;
        kelt->CfgPressureData = 1;
        kelt->DiagnoseAktiv = 1;
    }
    // sent returns what the ECU logged since the last clearLog, so tests clear the log just before
    // the step they check.
    std::vector<SimBytes> sent() const { return ecu->messages(); }
    std::vector<std::string> boxTexts() const { return boxes.texts(); }
    // LoadStr resolves each id in order, giving a list that can be compared with boxTexts.
    static std::vector<std::string> texts(std::initializer_list<int> ids) {
        std::vector<std::string> result;
        for (int id : ids) result.push_back(LoadStr(id));
        return result;
    }
    // The bellows pressure the simulated ECU reports.
    void setPressure(uint8_t pressure) { ecu->setStatusValue(0x44, pressure, 0); }
};

// --- the zero calibration's valve timer -----------------------------------------------------------

class ZeroCalibration : public PressureSensorTest {
public:
    // timerStops counts calls of the hook passed to DSKalibrieren; GiveUpWhileVenting expects at
    // least one once the connection ends.
    int timerStops = 0;
    // window is declared after timerStops, so it is destroyed first and the hook that captures
    // this never outlives the counter.
    std::unique_ptr<DSKalibrieren> window;

    void SetUp() override {
        PressureSensorTest::SetUp();
        window = std::make_unique<DSKalibrieren>(*kelt, [this] { ++timerStops; });
        ASSERT_TRUE(window->Start());
        // Start's own requests are cleared, so each test's log begins with its own traffic.
        ecu->clearLog();
    }
    // One tick after the rate limit of the pressure read has run out.
    bool tickLater(uint64_t ms = 501) {
        clock.advance(ms);
        return window->Tick();
    }
};

// The first tick sends the lead, a hold and a read, and the label shows the 53 the simulated ECU
// starts with.
TEST_F(ZeroCalibration, HoldingVentsEveryTickAndOneHoldFollowsTheRelease) {
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kLead, kHold, kReadPressure}));
    EXPECT_EQ(window->display().pressure, "53");

    window->setHeld(true);
    ecu->clearLog();
    // While held, each of four ticks 250 ms apart sends exactly one vent and no hold, and the
    // valves stay at the vent word.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(tickLater(250));
    EXPECT_EQ(ecu->count(kVentAllBody), 4);
    EXPECT_EQ(ecu->count(kHoldBody), 0);
    EXPECT_EQ(ecu->actuationWord(), (std::array<uint8_t, 2>{0x1E, 0x00}));
    EXPECT_LT(std::stoi(window->display().pressure), 53) << "the bellows pressure falls while venting";

    // The release holds at once, not at the next tick, and the tick adds no second hold.
    ecu->clearLog();
    // The release itself sends the single hold; the following tick then sends only the pressure
    // read.
    window->setHeld(false);
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kHold}));
    ecu->clearLog();
    ASSERT_TRUE(tickLater());
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kReadPressure}));
    const uint8_t vented = ecu->statusValue(0x44)[0];
    ecu->clearLog();
    // In the five idle ticks no hold, vent or lead request goes out, whether or not a read is due.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tickLater(100));
    EXPECT_EQ(ecu->count({0x21}), 0) << "nothing while idle";
    EXPECT_EQ(ecu->count({0x26}), 0);
    EXPECT_TRUE(ecu->released());
    // The clock moves 2 s with no tick, so only the simulated ECU acts; the held pressure must
    // equal the value read after the release.
    clock.advance(2000);
    EXPECT_EQ(ecu->statusValue(0x44)[0], vented) << "held: the pressure stays";
}

// RepeatOperation after a refused vent does not vent again: the tick ends with a hold and clears
// held, and the next tick sends only the read.
TEST_F(ZeroCalibration, ARepeatAfterAFailedVentHoldsInsteadOfVenting) {
    ASSERT_TRUE(window->Tick());
    window->setHeld(true);
    // The refused request fails once; where tests count, the repeat that follows succeeds.
    ecu->injectNegative(kVentAllBody);
    errors.script(RepeatOperation);
    ecu->clearLog();
    ASSERT_TRUE(tickLater());
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_FALSE(window->held());
    EXPECT_TRUE(ecu->released());
    ecu->clearLog();
    ASSERT_TRUE(tickLater());
    EXPECT_EQ(sent(), std::vector<SimBytes>{kReadPressure}) << "no second hold, no vent";
}

// A failed read while venting still returns true from Tick, but the tick ends with a hold and held
// cleared.
TEST_F(ZeroCalibration, ADialogDuringTheReadWhileVentingEndsTheTickHolding) {
    ASSERT_TRUE(window->Tick());
    window->setHeld(true);
    ASSERT_TRUE(tickLater());
    EXPECT_FALSE(ecu->released());
    ecu->injectNegative(kReadPressure);
    errors.script(RepeatOperation);
    ASSERT_TRUE(tickLater());
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_FALSE(window->held());
}

// Both failure points are run in one test: a failed read and a refused vent.
TEST_F(ZeroCalibration, ADialogWhileVentingShowsOnlyOnceTheValvesAreReleased) {
    for (const SimBytes& failing : {kReadPressure, kVentAllBody}) {
        SCOPED_TRACE(testing::PrintToString(failing));
        ASSERT_TRUE(tickLater());
        window->setHeld(true);
        ASSERT_TRUE(tickLater());
        ASSERT_EQ(ecu->actuationWord(), (std::array<uint8_t, 2>{0x1E, 0x00}));
        std::vector<std::array<uint8_t, 2>> wordsAtDialog;
        std::vector<int32_t> codes;
        // whenShown runs while the error dialog is up; it records the valve word at that moment
        // and whether the shown code equals LetzterFehlercode (pushed as 1 or 0).
        errors.whenShown = [&](int32_t code) {
            wordsAtDialog.push_back(ecu->actuationWord());
            codes.push_back(code == kelt->LetzterFehlercode);
        };
        ecu->injectNegative(failing);
        errors.script(RepeatOperation);
        ASSERT_TRUE(tickLater());
        // Exactly one dialog, with the valves already at {0x00, 0x00} when it appears, so the
        // release happens before the question, not after it.
        EXPECT_EQ(wordsAtDialog, (std::vector<std::array<uint8_t, 2>>{{0x00, 0x00}})) << "vented under the dialog";
        EXPECT_EQ(codes, std::vector<int32_t>{1}) << "the dialog is about the failure, not the release";
        EXPECT_FALSE(window->held());
        EXPECT_TRUE(ecu->released());
        errors.whenShown = nullptr;
    }
}

// name becomes the test's suffix through the lambda in the instantiation and is what PrintTo
// prints.
struct GiveUpCase {
    std::string name;
    SimBytes failing;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class GiveUpWhileVenting : public ZeroCalibration, public ::testing::WithParamInterface<GiveUpCase> {};

// GiveUp while venting makes Tick return false, ends the connection, sends a hold last without
// asking a second time, stops the timer and leaves the window not running.
TEST_P(GiveUpWhileVenting, ReleasesOnceSilentlyThenEndsTheConnection) {
    ASSERT_TRUE(window->Tick());
    window->setHeld(true);
    ASSERT_TRUE(tickLater());
    ASSERT_FALSE(ecu->released());
    ecu->injectNegative(GetParam().failing);
    errors.script(GiveUp);
    timerStops = 0;
    ecu->clearLog();
    EXPECT_FALSE(tickLater());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(sent().back(), kHold);
    EXPECT_EQ(errors.shownCodes().size(), 1u) << "the release asked nothing";
    EXPECT_GE(timerStops, 1);
    EXPECT_FALSE(window->running());
    ecu->clearLog();
    // Finish after that returns the given code and sends nothing, since the valves were already
    // released.
    EXPECT_EQ(window->Finish(GiveUp), GiveUp);
    EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Points, GiveUpWhileVenting,
                         ::testing::Values(GiveUpCase{"PressureRead", kReadPressure},
                                           GiveUpCase{"VentRequest", kVentAllBody}),
                         [](const auto& info) { return info.param.name; });

// Finish repeats a refused hold (two holds in the log), returns IDOK unchanged and keeps the
// connection.
TEST_F(ZeroCalibration, FinishReleasesTheValvesThenRunsTheEndHook) {
    ASSERT_TRUE(window->Tick());
    window->setHeld(true);
    ASSERT_TRUE(tickLater());
    ecu->injectNegative(kHoldBody);
    errors.script(RepeatOperation);
    ecu->clearLog();
    EXPECT_EQ(window->Finish(IDOK), IDOK);
    EXPECT_EQ(sent(), (std::vector<SimBytes>{kHold, kHold}));
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

// --- the zero calibration's save ---------------------------------------------------------------------

struct SaveCase {
    std::string name;
    uint8_t pressure;
    // sensor is copied into CfgPressureSensor; calibrates says whether the save is expected to
    // reach the ECU.
    bool sensor;  // CfgPressureSensor
    bool calibrates;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class ZeroSave : public ZeroCalibration, public ::testing::WithParamInterface<SaveCase> {};

// A new window is built after the flag is set, so construction and Start both see the case's
// sensor setting.
TEST_P(ZeroSave, CalibratesOnlyVentedBellows) {
    const SaveCase& c = GetParam();
    kelt->CfgPressureSensor = c.sensor;
    window = std::make_unique<DSKalibrieren>(*kelt, [] {});
    ASSERT_TRUE(window->Start());
    setPressure(c.pressure);
    ASSERT_TRUE(tickLater());
    ecu->clearLog();
    EXPECT_TRUE(window->SavePressureZero());
    EXPECT_EQ(window->saved(), c.calibrates);
    if (c.calibrates) {
        // A save that goes through sends 0x27 then 0x25, shows string 20000, and leaves the read
        // pressure in byte 1 of the ECU's local id 0xCD.
        EXPECT_EQ(sent(), (std::vector<SimBytes>{{0x27}, {0x25}}));
        EXPECT_EQ(boxTexts(), texts({20000}));
        EXPECT_EQ((*ecu->localId(0xCD))[1], c.pressure) << "the ECU took the pressure as its zero";
    } else {
        EXPECT_TRUE(sent().empty());
        // A refused save sends nothing and shows kNotVentedText with a warning icon.
        EXPECT_EQ(boxTexts(), texts({DSKalibrieren::kNotVentedText}));
        EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONWARNING});
    }
}

// 40 calibrates and 41 does not, so the limit is inclusive at 40; without a sensor 41 still
// calibrates.
INSTANTIATE_TEST_SUITE_P(Pressures, ZeroSave,
                         ::testing::Values(SaveCase{"AtTheThreshold", 40, true, true},
                                           SaveCase{"AboveTheThreshold", 41, true, false},
                                           SaveCase{"WithoutASensorAnyPressure", 41, false, true}),
                         [](const auto& info) { return info.param.name; });

// Before any tick the window has pressure 0, which counts as no read: save is disabled and
// SavePressureZero returns true without sending or showing anything, even though the ECU holds 30.
TEST_F(ZeroCalibration, SaveWaitsForAPressureOfThisWindow) {
    setPressure(30);
    EXPECT_FALSE(window->display().saveEnabled);
    EXPECT_TRUE(window->SavePressureZero());
    EXPECT_TRUE(sent().empty()) << "0 is no pressure read";
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(window->Tick());
    EXPECT_TRUE(window->display().saveEnabled);

    // Without a sensor, save is enabled from Start on, the label text is 20014, the unit is counts
    // and the pressure shows ---.
    kelt->CfgPressureSensor = 0;
    DSKalibrieren withoutSensor(*kelt, [] {});
    ASSERT_TRUE(withoutSensor.Start());
    EXPECT_TRUE(withoutSensor.display().saveEnabled);
    EXPECT_EQ(withoutSensor.display().sensorText, LoadStr(20014));
    EXPECT_EQ(withoutSensor.display().unit, "counts");
    ASSERT_TRUE(withoutSensor.Tick());
    EXPECT_EQ(withoutSensor.display().pressure, "---");
}

// Giving up on the refused 0x27 during a save while held makes SavePressureZero return false,
// leaves saved unset, releases the valves and ends the connection.
TEST_F(ZeroCalibration, AGivenUpCalibrationReleasesAndEnds) {
    ASSERT_TRUE(window->Tick());
    setPressure(30);
    ASSERT_TRUE(tickLater());
    window->setHeld(true);
    ASSERT_TRUE(tickLater());
    ecu->injectNegative({0x27});
    errors.script(GiveUp);
    EXPECT_FALSE(window->SavePressureZero());
    EXPECT_FALSE(window->saved());
    EXPECT_TRUE(ecu->released());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// ConfirmOk asks kNotSavedQuestionText unless a save went through; Cancel returns false and OK
// returns true.
TEST_F(ZeroCalibration, OkAsksUnlessSaved) {
    boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    EXPECT_FALSE(window->ConfirmOk());
    ASSERT_EQ(boxTexts(), texts({DSKalibrieren::kNotSavedQuestionText}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_OKCANCEL | MB_ICONQUESTION});
    boxes.answer = [](const ShownBox&) { return IDOK; };
    EXPECT_TRUE(window->ConfirmOk());

    // 20 is at or below 40, so this save goes through and the later ConfirmOk asks nothing.
    setPressure(20);
    ASSERT_TRUE(window->Tick());
    ASSERT_TRUE(window->SavePressureZero());
    boxes.shown.clear();
    EXPECT_TRUE(window->ConfirmOk());
    EXPECT_TRUE(boxes.shown.empty());
}

// --- the stored offset -----------------------------------------------------------------------------

class OffsetData : public PressureSensorTest {
public:
    // The window is built in SetUp but not started, so tests can inject a failure into Start's
    // offset read first.
    std::unique_ptr<DSKalibrierdaten> window;

    void SetUp() override {
        PressureSensorTest::SetUp();
        window = std::make_unique<DSKalibrierdaten>(*kelt);
    }
    // start clears the log and boxes after Start, so checks see only what follows.
    void start() {
        ASSERT_TRUE(window->Start());
        ecu->clearLog();
        boxes.shown.clear();
    }
};

// Start shows the stored offset 9 but no pressure, and modified stays false until the offset is
// changed.
TEST_F(OffsetData, ShowsTheOffsetAndOnlyPressuresRead) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(window->display().offset, "9");
    EXPECT_TRUE(window->display().offsetEditable);
    EXPECT_EQ(window->display().unit, "counts");
    EXPECT_EQ(window->display().pressure, "---") << "the offset is no pressure";
    EXPECT_FALSE(window->modified());

    // A failed read is shown; the label waits for a pressure.
    ecu->injectNegative(kReadPressure);
    errors.script(RepeatOperation);
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(window->display().pressure, "---");
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(window->display().pressure, "53");
}

// Sixty ticks 50 ms apart, with a new pressure before each tick, cover 3 s.
TEST_F(OffsetData, ThePressureLabelChangesAtMostEvery500Ms) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<uint64_t> changes;
    std::string shown = window->display().pressure;
    // Timer1 every 50 ms for 3 s while the pressure changes between every two ticks.
    for (int tick = 0; tick < 60; ++tick) {
        setPressure(static_cast<uint8_t>(60 + tick));
        ASSERT_TRUE(window->Tick());
        if (window->display().pressure != shown) {
            shown = window->display().pressure;
            changes.push_back(clock.nowMs());
        }
        clock.advance(50);
    }
    ASSERT_GE(changes.size(), 5u);
    // Changes more than 500 ms apart, and one read per change, mean each read updates the label
    // and no read happens in between.
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_GT(changes[i] - changes[i - 1], 500u);
    EXPECT_EQ(ecu->count(kReadPressure), static_cast<int>(changes.size()));
}

// With RepeatOperation, Start reads 0x14 0xCD twice and shows 9, not a default.
TEST_F(OffsetData, AFailedOffsetReadRepeatsOrOpensNoWindow) {
    ecu->injectNegative({0x14, 0xCD});
    errors.script(RepeatOperation);
    ASSERT_TRUE(window->Start());
    EXPECT_EQ(window->display().offset, "9") << "the offset read again, never a 0 shown";
    EXPECT_EQ(ecu->count({0x14, 0xCD}), 2);

    // With GiveUp, Start returns false and the connection ends.
    DSKalibrierdaten given(*kelt);
    ecu->injectNegative({0x14, 0xCD});
    errors.script(GiveUp);
    EXPECT_FALSE(given.Start());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// Adopting repeats a failed read, then sets both the offset and the pressure label to 31 and marks
// the data modified, so ConfirmOk asks.
TEST_F(OffsetData, AdoptingTakesOnlyAPressureRead) {
    ASSERT_NO_FATAL_FAILURE(start());
    setPressure(31);
    ecu->injectNegative(kReadPressure);
    errors.script(RepeatOperation);
    ASSERT_TRUE(window->AdoptCurrentPressure());
    EXPECT_EQ(ecu->count(kReadPressure), 2) << "repeated";
    EXPECT_EQ(window->display().offset, "31");
    EXPECT_EQ(window->display().pressure, "31");
    EXPECT_TRUE(window->modified());

    boxes.answer = [](const ShownBox&) { return IDCANCEL; };
    EXPECT_FALSE(window->ConfirmOk());
    EXPECT_EQ(boxTexts(), texts({DSKalibrierdaten::kNotSavedQuestionText}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_OKCANCEL | MB_ICONQUESTION});

    // The clock moves past 500 ms before the second adopt, as tickLater does before a read; a
    // given-up read keeps offset 31 and ends the connection.
    clock.advance(501);
    ecu->injectNegative(kReadPressure);
    errors.script(GiveUp);
    EXPECT_FALSE(window->AdoptCurrentPressure());
    EXPECT_EQ(window->display().offset, "31");
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// Entering the stored value 9 again still marks the data modified.
TEST_F(OffsetData, SavingWritesTheOffsetBlockAndStoresIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    window->setOffsetText("9");
    EXPECT_TRUE(window->modified());
    EXPECT_EQ(window->SaveOffset(), DSKalibrierdaten::SaveOutcome::Written);
    // The save writes the 0xCD, 0xCE and 0xCF blocks in that order, then 0x25; the offset is the
    // last byte of the first block.
    EXPECT_EQ(sent(), (std::vector<SimBytes>{{0x84, 0x13, 0xCD, 0x0A, 0x09},
                                             {0x84, 0x13, 0xCE, 0x00, 0x00},
                                             {0x84, 0x13, 0xCF, 0x00, 0x00},
                                             {0x25}}));
    EXPECT_EQ(boxTexts(), texts({DSKalibrierdaten::kWrittenText}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONINFORMATION});
    // After the write, modified is cleared, so ConfirmOk asks nothing.
    EXPECT_FALSE(window->modified());
    boxes.shown.clear();
    EXPECT_TRUE(window->ConfirmOk());
    EXPECT_TRUE(boxes.shown.empty());
}

class RefusedOffsets : public OffsetData, public ::testing::WithParamInterface<std::string> {};

// A refused entry sends nothing, shows a warning, stays modified and keeps the connection.
TEST_P(RefusedOffsets, SendNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    window->setOffsetText(GetParam());
    EXPECT_EQ(window->SaveOffset(), DSKalibrierdaten::SaveOutcome::Refused);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(boxTexts(), texts({DSKalibrierdaten::kNotPermissibleText}));
    EXPECT_EQ(boxes.shown[0].flags, unsigned{MB_ICONWARNING});
    EXPECT_TRUE(window->modified());
    EXPECT_EQ(kelt->DiagnoseAktiv, 1);
}

// The entries are non-digits, empty text, 256 and 65535, -1, and digits with trailing text.
INSTANTIATE_TEST_SUITE_P(Entries, RefusedOffsets, ::testing::Values("abc", "", "256", "-1", "65535", "9x"),
                         [](const auto& info) {
                             std::string name;
                             // Every character that is not alphanumeric becomes '_', so "" gives
                             // Entry_ and "-1" gives Entry__1.
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return "Entry_" + name;
                         });

// Without a sensor the offset is empty and not editable, and saving still writes the first block,
// ending 0x00 0xFF.
TEST_F(OffsetData, WithoutASensorTheOffsetCannotBeEnteredAnd255IsWritten) {
    kelt->CfgPressureSensor = 0;
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(window->display().offsetEditable);
    EXPECT_EQ(window->display().offset, "");
    ASSERT_TRUE(window->Tick());
    EXPECT_EQ(window->display().pressure, "---");
    ecu->clearLog();
    EXPECT_EQ(window->SaveOffset(), DSKalibrierdaten::SaveOutcome::Written);
    EXPECT_EQ(sent().front(), (SimBytes{0x84, 0x13, 0xCD, 0x00, 0xFF}));
}

// Giving up on the 0xCE block returns GaveUp after 0xCD was already written; the only box is
// string 20903, and modified stays set.
TEST_F(OffsetData, AGivenUpWriteEndsTheConnection) {
    ASSERT_NO_FATAL_FAILURE(start());
    window->setOffsetText("12");
    ecu->injectNegative({0x13, 0xCE});
    errors.script(GiveUp);
    EXPECT_EQ(window->SaveOffset(), DSKalibrierdaten::SaveOutcome::GaveUp);
    // 0xCD holds the new offset, 0xCE and 0xCF the old data: the technician is told so, and no
    // success.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LoadStr(20903)});
    EXPECT_TRUE(window->modified());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
    EXPECT_EQ(window->Finish(GiveUp), GiveUp);
}

// A given-up read makes Tick return false and ends the connection.
TEST_F(OffsetData, AGivenUpTickEndsTheConnection) {
    ASSERT_NO_FATAL_FAILURE(start());
    ecu->injectNegative(kReadPressure);
    errors.script(GiveUp);
    EXPECT_FALSE(window->Tick());
    EXPECT_EQ(kelt->DiagnoseAktiv, 0);
}

// --- demo mode ---------------------------------------------------------------------------------------

class PressureSensorInDemo : public InDemoMode<PressureSensorTest> {};

// In demo mode both windows show the sample offset 9 and pressure 53, and driverCalls stays 0.
TEST_F(PressureSensorInDemo, SampleValuesAndNothingSent) {
    kelt->CfgPressureSensor = 1;
    kelt->DiagnoseAktiv = 1;
    DSKalibrierdaten data(*kelt);
    ASSERT_TRUE(data.Start());
    EXPECT_EQ(data.display().offset, "9");
    ASSERT_TRUE(data.Tick());
    EXPECT_EQ(data.display().pressure, "53");

    DSKalibrieren zero(*kelt, [] {});
    ASSERT_TRUE(zero.Start());
    zero.setHeld(true);
    ASSERT_TRUE(zero.Tick());
    EXPECT_EQ(zero.display().pressure, "53");
    // Holding does not lower the sample 53 below 40, so the zero save is refused with
    // kNotVentedText.
    EXPECT_TRUE(zero.SavePressureZero());
    EXPECT_EQ(boxTexts(), texts({DSKalibrieren::kNotVentedText}));
    EXPECT_EQ(zero.Finish(IDCANCEL), IDCANCEL);
    EXPECT_EQ(driverCalls, 0);
}

}  // namespace
