/*
 * Carries the raise-and-lower window's logic. Start checks the sensors and sets up the chosen
 * mode, Tick runs on the timer to hold, charge or vent the valves and read one measurement group,
 * CalibrationStep walks the ECU through its calibration steps, and Finish hands the way out to
 * OutputShutdown. Every ECU request goes through repeat, which records whether an error dialog
 * appeared so Tick can drop held buttons; every give-up returns false through giveUp. display_
 * collects what the window shows, and saved_ decides whether OK asks before closing.
 */
#include "HebenSenken.h"

#include "ErrorReporter.h"
#include "KELTInterface.h"
#include "MessageBox.h"
#include "Numbers.h"
#include "StringTable.h"

namespace {

// Shown for a sensor the ECU does not have; since it starts with no digit, sensorTextUsable reads
// it as 0.
constexpr const char* kNotRead = "---";

enum Text : int {
    TextCalibrationNotSuccessful = 20401,
    TextCalibrationSuccessful = 20402,
    TextLowerLevelCalibrated = 20405,
    TextThreeLevels = 20406,
    TextNormalLevelOnly = 20407,
    TextStartCalibration = 20410,
    TextSelectValves = 20411,
    TextMoveToNormal = 20412,
    TextMoveToLower = 20413,
    TextMoveToUpper = 20414,
    TextCalibrationCancelled = 20415,
    TextThreeLevelsAndCurve = 20417,
    TextSuccessfulDeleteMemory = 20419,
    TextNotSuccessfulDeleteMemory = 20420,
    TextPlaceVehicleLevel = 20421,
};

// The start hook's function numbers.
constexpr int kFunctionWindow = 1;
// Passed to ReportLastError before a calibration starts; kFunctionWindow is used at the start and
// after writing level values.
constexpr int kFunctionCalibration = 6;

// Calibration type 1 takes the one-point path through the level input dialog, and 3 is set for the
// characteristic-curve mode; Start shows any other value read from the ECU as three levels.
constexpr uint8_t kNormalLevelOnly = 1;
constexpr uint8_t kCharacteristicCurve = 3;

// A start value of a sensor that can be calibrated: at least 5, and 255 means no sensor.
bool sensorValueUsable(int64_t value) { return value >= 5 && value != 255; }
// Only the leading digits count: "12 mm" gives 12 and is usable, while "4" (below 5) and "255" (no
// sensor) are both refused.
bool sensorTextUsable(const std::string& text) {
    // Read as the integer the text starts with; "---" (never read) is 0.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::optional<int64_t> value = numbers::parseInt(std::string_view(text).substr(0, digits));
    return sensorValueUsable(value.value_or(0));
}

// Both bounds are included: 50 and 200 can be saved, 49 and 201 cannot.
bool tiltValueSavable(uint16_t value) { return value >= 50 && value <= 200; }

}  // namespace

// The callback handed to OutputShutdown drives a hold with no valves selected; the drop-hold
// callback clears both held flags, so a release also ends any button hold here.
HebenSenken::HebenSenken(KELTInterface& kelt, LevelInputDialog& levelInput,
                         std::function<void()> stopTimer)
    : kelt_(kelt),
      levelInput_(levelInput),
      shutdown_(kelt, [&kelt] { return kelt.DriveLevelValves(LevelHold, {}, {}); }, std::move(stopTimer)) {
    shutdown_.onDropHold([this] { chargeHeld_ = ventHeld_ = 0; });
}

void HebenSenken::setChargeHeld(bool held) {
    chargeHeld_ = held;
    // The hold stays down while either button is held; letting go of one while the other is held
    // keeps it down.
    shutdown_.setHoldDown(chargeHeld_ || ventHeld_);
}

void HebenSenken::setVentHeld(bool held) {
    ventHeld_ = held;
    shutdown_.setHoldDown(chargeHeld_ || ventHeld_);
}

int HebenSenken::repeat(const std::function<int()>& operation) {
    return repeatWhileAsked([&] {
        const int answer = operation();
        // Any attempt that did not answer NoErrorShown counts, even if a retry then succeeded;
        // Tick clears the flag at its start.
        if (answer != NoErrorShown) dialogShown_ = true;
        return answer;
    });
}

int HebenSenken::drive(uint8_t mode, uint8_t lead) {
    return kelt_.DriveLevelValves(mode, valves_, {crossThrottle_, lead});
}

// Always false, so callers can end with return giveUp() and the window closes with 2.
bool HebenSenken::giveUp() {
    shutdown_.afterGiveUp();
    return false;
}

void HebenSenken::showMessage(int text, unsigned flags) {
    MsgBox(LoadStr(text), kelt_.applicationTitle(), flags | MB_OK);
}

bool HebenSenken::Start(HebenSenkenMode mode) {
    if (mode == HebenSenkenMode::DistanceSensors) {
        if (repeat([&] { return kelt_.ReadLevelSensors(levelTexts_); }) == GiveUp) return giveUp();
        // Levels come back as five texts: the rear left and right ones (indices 3 and 4) are
        // always checked, and the front one (index 0) only when a front axle is configured.
        bool usable = sensorTextUsable(levelTexts_[3]) && sensorTextUsable(levelTexts_[4]);
        if (kelt_.CfgFrontAxle) usable = usable && sensorTextUsable(levelTexts_[0]);
        if (!usable) {
            showMessage(kFaultySensorValuesText, MB_ICONWARNING);
            return false;
        }
    } else if (mode == HebenSenkenMode::TiltSensors) {
        if (repeat([&] { return kelt_.ReadTiltSensors(tilt_); }) == GiveUp) return giveUp();
        if (!sensorValueUsable(tilt_.Tilt) || !sensorValueUsable(tilt_.TiltArrested)) {
            showMessage(kFaultySensorValuesText, MB_ICONWARNING);
            return false;
        }
    }
    // Held flags, saved state and the cross throttle from a previous run are cleared before the
    // start hook.
    chargeHeld_ = ventHeld_ = 0;
    saved_ = 0;
    crossThrottle_ = 0;
    mode_ = mode;
    // Here any answer but NoErrorShown, not only a give-up, ends the start.
    if (repeat([&] { return kelt_.ReportLastError(kFunctionWindow); }) != NoErrorShown) return giveUp();

    display_.levelUnit = kelt_.LevelUnitText();
    switch (mode) {
    case HebenSenkenMode::DistanceSensors:
        // A type the user gave up reading would calibrate against the wrong steps.
        if (repeat([&] { return kelt_.ReadCalibrationType(calibrationType_); }) == GiveUp)
            return giveUp();
        display_.calibrationType =
            LoadStr(calibrationType_ == kNormalLevelOnly ? TextNormalLevelOnly : TextThreeLevels);
        display_.hint = LoadStr(TextStartCalibration);
        break;
    case HebenSenkenMode::CharacteristicCurve:
        calibrationType_ = kCharacteristicCurve;
        display_.calibrationType = LoadStr(TextThreeLevelsAndCurve);
        display_.hint = LoadStr(TextStartCalibration);
        break;
    case HebenSenkenMode::TiltSensors:
        display_.hint = LoadStr(TextPlaceVehicleLevel);
        break;
    case HebenSenkenMode::RaiseLower:
        // Raising and lowering stores nothing, so OK closes without asking.
        saved_ = 1;
        display_.hint = LoadStr(TextSelectValves);
        break;
    }
    return true;
}

std::array<bool, 5> HebenSenken::valveButtonsEnabled() const {
    return {kelt_.CfgValve1WSLeft != 0, kelt_.CfgValve1WSRight != 0, kelt_.CfgValve2WSLeft != 0,
            kelt_.CfgValve2WSRight != 0, kelt_.CfgCrossThrottle != 0};
}

void HebenSenken::selectValves(const std::array<bool, 5>& down) {
    // The first four flags become the valve selection, and the fifth becomes the cross throttle.
    for (std::size_t i = 0; i < valves_.size(); ++i) valves_[i] = down[i] ? 1 : 0;
    crossThrottle_ = down[4] ? 1 : 0;
}

bool HebenSenken::Tick() {
    dialogShown_ = false;
    // Whether the last request of this tick that went through held the valves.
    bool holding = false;
    auto hold = [&](uint8_t lead) {
        const int answer = repeat([&] { return drive(LevelHold, lead); });
        holding = answer == NoErrorShown;
        return answer;
    };

    if (!chargeHeld_ && !ventHeld_) {
        // The lead is 1 on the first hold request sent from a tick and 0 on every later one.
        const uint8_t lead = firstTick_;
        firstTick_ = 0;
        if (hold(lead) == GiveUp) return giveUp();
    }

    int answer = NoErrorShown;
    switch (readCycle_) {
    case 1:
        answer = repeat([&] { return kelt_.ReadLevelSensors(levelTexts_); });
        break;
    case 0:
        answer = repeat([&] { return kelt_.ReadPressure(pressure_); });
        break;
    default:
        answer = repeat([&] { return kelt_.ReadTiltSensors(tilt_); });
        break;
    }
    if (answer == GiveUp) return giveUp();
    // Each tick reads one value group in turn: levels (1), then pressure (0), then tilt (2), then
    // levels again.
    readCycle_ = readCycle_ == 1 ? 0 : readCycle_ == 0 ? 2 : 1;
    showValues();

    // A button let go while a dialog was open never told us: such a hold is not trusted.
    if (dialogShown_) chargeHeld_ = ventHeld_ = 0;
    if (chargeHeld_ || ventHeld_) {
        answer = repeat([&] {
            // Re-checked inside the retry: once an attempt has failed and shown a dialog, the
            // retry sends a hold instead of charging or venting.
            if (dialogShown_) chargeHeld_ = ventHeld_ = 0;
            // Charge wins when both flags are set.
            const uint8_t mode = chargeHeld_ ? LevelCharge : ventHeld_ ? LevelVent : LevelHold;
            const int result = drive(mode, 0);
            holding = result == NoErrorShown && mode == LevelHold;
            return result;
        });
        if (answer == GiveUp) return giveUp();
    }
    // After a dialog the tick must end holding, so a hold is sent unless the last request that
    // went through was already a hold.
    if (dialogShown_ && !holding && hold(0) == GiveUp) return giveUp();
    return true;
}

void HebenSenken::showValues() {
    auto levelOr = [&](uint8_t fitted, std::size_t index) {
        return fitted ? levelTexts_[index] : std::string(kNotRead);
    };
    display_.levelFront = levelOr(kelt_.CfgFrontAxle, 0);
    display_.levelRearLeft = levelOr(kelt_.CfgRearSensorLeft, 3);
    display_.levelRearRight = levelOr(kelt_.CfgRearSensorRight, 4);
    // The pressure word is shown as signed, so 65535 reads as -1.
    display_.pressure = kelt_.CfgPressureSensor
                            ? numbers::formatInt(static_cast<int16_t>(pressure_))
                            : std::string(kNotRead);
    // Tilt values are shown whatever the configuration.
    display_.tilt = numbers::formatInt(tilt_.Tilt);
    display_.tiltArrested = numbers::formatInt(tilt_.TiltArrested);
}

void HebenSenken::calibrationFailed(int text) {
    showMessage(text, MB_ICONWARNING);
    display_.startEnabled = true;
    display_.hint = LoadStr(TextStartCalibration);
}

void HebenSenken::calibrationSucceeded() {
    showMessage(TextSuccessfulDeleteMemory, MB_ICONINFORMATION);
    display_.hint = LoadStr(TextSuccessfulDeleteMemory);
    display_.startEnabled = true;
    // saved_ lets OK close without the not-saved question.
    saved_ = 1;
}

bool HebenSenken::startCalibration() {
    if (repeat([&] { return kelt_.ReportLastError(kFunctionCalibration); }) != NoErrorShown)
        return giveUp();
    // Only the normal-level-only type asks for the levels here: they are read, edited in the
    // dialog, written back and checked with the window's hook. Other types only move on to the
    // first save step.
    if (calibrationType_ == kNormalLevelOnly) {
        LevelValues values;
        if (repeat([&] { return kelt_.ReadLevelValues(values); }) == GiveUp) return giveUp();
        display_.hint = LoadStr(TextMoveToNormal);
        if (levelInput_.Execute(values) != IDOK) {
            showMessage(TextCalibrationCancelled, MB_ICONWARNING);
            display_.startEnabled = true;
            display_.hint = LoadStr(TextCalibrationCancelled);
            // Cancel keeps the window open, and the calibration can be started again.
            return true;
        }
        if (repeat([&] { return kelt_.WriteLevelValues(values); }) == GiveUp) return giveUp();
        if (repeat([&] { return kelt_.ReportLastError(kFunctionWindow); }) != NoErrorShown)
            return giveUp();
    } else {
        display_.hint = LoadStr(TextMoveToNormal);
    }
    display_.startEnabled = false;
    display_.saveNormalEnabled = true;
    return true;
}

bool HebenSenken::CalibrationStep(CalibrationButton button) {
    uint8_t step = 0;
    auto runStep = [&](uint8_t first) {
        step = first;
        // step is read back after the call as the ECU's answer, which the cases below compare with
        // the step that should follow.
        return repeat([&] { return kelt_.CalibrationStep(step, calibrationType_); }) != GiveUp;
    };
    switch (button) {
    case CalibrationButton::Start:
        return startCalibration();
    case CalibrationButton::SaveNormal:
        display_.saveNormalEnabled = false;
        if (!runStep(1)) return giveUp();
        // 2 means the upper level comes next; 5 means the calibration has already ended (normal
        // level only); anything else has failed.
        if (step == 2) {
            display_.saveUpperEnabled = true;
            display_.hint = LoadStr(TextMoveToUpper);
        } else if (step == 5) {
            calibrationSucceeded();
        } else {
            calibrationFailed(TextNotSuccessfulDeleteMemory);
        }
        return true;
    case CalibrationButton::SaveUpper:
        display_.saveUpperEnabled = false;
        if (!runStep(2)) return giveUp();
        // 3 means the lower level comes next.
        if (step == 3) {
            display_.saveLowerEnabled = true;
            display_.hint = LoadStr(TextMoveToLower);
        } else {
            calibrationFailed(TextCalibrationNotSuccessful);
        }
        return true;
    case CalibrationButton::SaveLower:
        display_.saveLowerEnabled = false;
        if (!runStep(3)) return giveUp();
        // With the characteristic curve, the lower level is always followed by the finishing step,
        // whatever step answered.
        if (calibrationType_ == kCharacteristicCurve) {
            showMessage(TextLowerLevelCalibrated, MB_ICONINFORMATION);
            display_.finishEnabled = true;
        } else if (step == 5) {
            calibrationSucceeded();
        } else {
            calibrationFailed(TextNotSuccessfulDeleteMemory);
        }
        return true;
    case CalibrationButton::Finish:
        // All step buttons are reset before the finishing request, so any outcome leaves only
        // Start enabled.
        display_.startEnabled = true;
        display_.saveNormalEnabled = display_.saveUpperEnabled = display_.saveLowerEnabled = false;
        display_.finishEnabled = false;
        if (!runStep(4)) return giveUp();
        // The finishing step answers 4 whatever happened: the stored block decides.
        if (step != 0 && kelt_.CheckCalibrationResult()) {
            showMessage(TextCalibrationSuccessful, MB_ICONINFORMATION);
            saved_ = 1;
        } else {
            showMessage(TextCalibrationNotSuccessful, MB_ICONWARNING);
        }
        return true;
    }
    return true;
}

bool HebenSenken::SaveTiltValues() {
    if (!tiltValueSavable(tilt_.Tilt) || !tiltValueSavable(tilt_.TiltArrested)) {
        showMessage(kInvalidTiltValuesText, MB_ICONWARNING);
        // Values outside 50..200 are refused with a message, and the window stays open.
        return true;
    }
    if (repeat([&] { return kelt_.WriteTiltValues(tilt_); }) == GiveUp) return giveUp();
    saved_ = 1;
    return true;
}

bool HebenSenken::ConfirmOk() {
    if (saved_) return true;
    return MsgBox(LoadStr(kNotSavedQuestionText), kelt_.applicationTitle(),
                  MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

int HebenSenken::Finish(int modalResult) { return shutdown_.finishExecute(modalResult); }

// --- the one-point calibration's entry ------------------------------------------------------------

bool levelInputHasFront(const KELTInterface& kelt) { return kelt.CfgFrontAxle != 0; }

// One rear sensor is enough for the rear edits.
bool levelInputHasRear(const KELTInterface& kelt) {
    return kelt.CfgRearSensorLeft != 0 || kelt.CfgRearSensorRight != 0;
}

// Front edits are checked before rear ones and upper before lower; the first problem wins. For
// example, "254" passes the 0..255 rule but exceeds 253 and gives the axle's range text, while
// "abc" gives 20097.
std::optional<LevelInputProblem> checkLevelInput(bool front, bool rear,
                                                 const std::array<std::string, 4>& texts) {
    constexpr int kNotPermissibleText = 20097;
    constexpr int kFrontText = 20090;
    constexpr int kRearText = 20091;
    const auto problem = [&](LevelInputEdit edit, int rangeText) -> std::optional<LevelInputProblem> {
        const std::optional<int64_t> value = wholeNumberEntry(kLevelInputRule, texts[edit]);
        if (!value) return LevelInputProblem{kNotPermissibleText, edit};
        if (*value < 5 || *value > 253) return LevelInputProblem{rangeText, edit};
        return std::nullopt;
    };
    if (front)
        for (LevelInputEdit edit : {UpperFront, LowerFront})
            if (auto p = problem(edit, kFrontText)) return p;
    if (rear)
        for (LevelInputEdit edit : {UpperRear, LowerRear})
            if (auto p = problem(edit, kRearText)) return p;
    return std::nullopt;
}
