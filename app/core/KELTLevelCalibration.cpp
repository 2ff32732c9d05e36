// The operations behind raising and lowering the vehicle and the sensor calibrations: the level
// valves, the level, pressure and tilt sensors, and the calibration values in the ECU.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BusyCursor.h"
#include "CheckByte.h"
#include "DiagDr32.h"
#include "KELTInterface.h"
#include "LevelCalibration.h"
#include "MessageBox.h"
#include "Numbers.h"
#include "ParameterBlock.h"
#include "StringTable.h"

namespace {

constexpr uint8_t kServiceLeadRequest = 0x26;
constexpr uint8_t kServiceCalibrationPoint = 0x20;
constexpr uint8_t kServiceStore = 0x25;
constexpr uint8_t kServicePressureZero = 0x27;
constexpr uint8_t kServiceFrontLevel = 0x43;
constexpr uint8_t kServicePressure = 0x44;
constexpr uint8_t kServiceRearLevels = 0x46;
constexpr uint8_t kServiceTilt = 0x4B;

constexpr uint8_t kLocalIdFrontTolerance = 0xD6;
constexpr uint8_t kLocalIdRearTolerance = 0xD7;
constexpr uint8_t kLocalIdCalibrationType = 0xD1;
constexpr uint8_t kLocalIdPressureOffset = 0xCD;
constexpr uint8_t kLocalIdTiltArrested = 0xE8;  // data byte 1
constexpr uint8_t kLocalIdTilt = 0xE9;           // data byte 0

// Valve bits of the actuation's first byte.
constexpr uint8_t kValveBitCharge = 0x01;
// The bit for each valve is found by its index, so the order follows LevelValve and not the bit
// order. For example, valves 0 and 2 give 0x08 | 0x02.
constexpr std::array<uint8_t, 4> kValveBits = {0x08, 0x10, 0x02, 0x04};  // by LevelValve

// Level values must lie in 5..253.
constexpr int kLowestLevel = 5;
// These bounds are applied first by axleRuleBroken. A level outside them reports the range message
// even when the other rules would also fail.
constexpr int kHighestLevel = 253;

// These are message ids for LoadStr. CheckLevelValues gives the range, lower, upper and difference
// ids to the user as the first rule that failed.
enum StringId {
    IdCalibrationSaved = 20000,
    IdFrontRange = 20090,
    IdRearRange = 20091,
    IdRearLower = 20092,
    IdRearUpper = 20093,
    IdFrontLower = 20094,
    IdFrontUpper = 20095,
    IdLeftRightDifference = 20096,
    // A write given up half-way: the ECU's data are incomplete.
    IdLevelValuesIncomplete = 20901,
    IdPressureOffsetIncomplete = 20903,
    IdTiltValuesIncomplete = 20904,
    IdCalibrationUnchecked = 20905,
};

constexpr const char* kUnitCounts = "counts";

// The text comes from the string table and the caller's caption heads the box.
void showCalibrationSaved(const std::string& caption) {
    MsgBox(LoadStr(IdCalibrationSaved), caption, MB_ICONINFORMATION | MB_OK);
}

// The rules for one axle's normal, upper and lower level with its tolerance: the message of
// the first rule broken, or 0.
int axleRuleBroken(int normal, int upper, int lower, int tolerance, int rangeMessage,
                   int lowerMessage, int upperMessage) {
    // Worked example: normal 128, upper 150, lower 100, tolerance 10. The lower rule passes
    // because 100 + 20 = 120 is at most 128. The upper rule fails because 150 - 30 - 3 = 117 is
    // below 128. Upper must reach normal + 3 * tolerance + 3 = 161, and lower may be at most
    // normal - 2 * tolerance = 108.
    for (int level : {normal, upper, lower})
        if (level < kLowestLevel || level > kHighestLevel) return rangeMessage;
    if (lower + 2 * tolerance > normal) return lowerMessage;
    if (upper - 3 * tolerance - 3 < normal) return upperMessage;
    return 0;
}

}  // namespace

// --- the values -------------------------------------------------------------------------------

bool isPressureEcuType(uint32_t type) { return isStandardEcuType(type) && type != 0x107420; }

bool isTiltEcuType(uint32_t type) { return type == 0x107800 || type == 0x107801; }

namespace {

// The check byte covers every byte after byte 0, so it never includes its own slot.
uint8_t levelCheckByte(const LevelBlock& block) { return checkByteOf(std::span(block).subspan(1)); }

}  // namespace

// The seven values fill bytes 1 to 7 in this order. Bytes past them stay zero. The check byte is
// computed last, over the filled bytes.
LevelBlock levelBlockOf(const LevelValues& v) {
    const uint16_t values[] = {v.NormalRear, v.NormalFront, v.UpperRear, v.UpperFront,
                               v.LowerRear,  v.LowerFront,  v.LeftRightDifference};
    LevelBlock block{};
    // The cast keeps only the low byte, so 300 would be stored as 44. A negative
    // LeftRightDifference is stored as its two's-complement byte: -3 becomes 253, and
    // CheckLevelValues reads it back as -3.
    for (std::size_t i = 0; i < std::size(values); ++i) block[1 + i] = static_cast<uint8_t>(values[i]);
    block[0] = levelCheckByte(block);
    return block;
}

// This skips the check byte at b[0] and takes the values in the same order that levelBlockOf wrote
// them.
LevelValues levelValuesOf(std::span<const uint8_t, 8> b) {
    return {b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

// A block is valid when its stored byte 0 equals the check byte recomputed over the rest.
bool levelBlockValid(const LevelBlock& block) { return block[0] == levelCheckByte(block); }

// --- helpers ----------------------------------------------------------------------------------

int32_t KELTInterface::readLocalIdRecords(std::initializer_list<uint8_t> ids,
                                          std::span<uint8_t> out) {
    // The size check assumes two bytes per record. On a short buffer it sets LetzterFehlercode and
    // returns it without calling report or reading anything.
    if (out.size() < 2 * ids.size()) {
        LetzterFehlercode = DIAG_ERR_BUFFER_TOO_SMALL;
        return LetzterFehlercode;
    }
    // Records are gathered here first and copied out only after every read succeeded, so a failed
    // read leaves the caller's buffer as it was.
    std::vector<uint8_t> read;
    for (uint8_t id : ids) {
        LocalIdRecord record{};
        if (int32_t code = ReadLocalIdRecord(id, record); code != 0) return code;
        read.insert(read.end(), record.begin(), record.end());
    }
    std::copy(read.begin(), read.end(), out.begin());
    return 0;
}

template <class Work>
int32_t KELTInterface::whileBusy(Work work) {
    // The busy cursor is held by a scope object for the length of the call and released on the way
    // out.
    BusyCursorScope busy(busyCursor_);
    return work();
}

int32_t KELTInterface::sendService(uint8_t service) {
    EcuMessage message = EcuMessage::request({service});
    return SendRequest(message);
}

// --- the level valves -------------------------------------------------------------------------

int KELTInterface::DriveLevelValves(uint8_t mode, const std::array<uint8_t, 4>& valves,
                                    const std::array<uint8_t, 2>& extra) {
    // In demo mode nothing goes to the ECU and the call reports success.
    if (demo()) return 0;
    // Checked before anything goes out: the lead request is an actuation too.
    if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // A failed lead request stops the call before the actuation is sent, and its answer is passed
    // back.
    if (extra[LeadRequest] != 0)
        if (const int answer = actuate({0x83, kServiceLeadRequest, 0x01, 0x00}); answer != NoErrorShown)
            return answer;
    // In any mode other than charge or vent, the first byte stays 0. Worked example: charge with
    // valves 0 and 2 set gives 0x08 | 0x02 = 0x0A, plus the charge bit 0x01, so 0x0B. Vent with
    // the same valves gives 0x0A.
    uint8_t b1 = 0;
    if (mode == LevelCharge || mode == LevelVent) {
        for (std::size_t i = 0; i < valves.size(); ++i)
            if (valves[i] != 0) b1 = static_cast<uint8_t>(b1 | kValveBits[i]);
        if (mode == LevelCharge) b1 = static_cast<uint8_t>(b1 + kValveBitCharge);
    }
    const uint8_t b2 = extra[CrossThrottle] != 0 ? kCrossThrottleBit : 0;
    return actuate({0x83, kServiceActuation, b1, b2});
}

// --- level calibration values -----------------------------------------------------------------

LevelCheckResult KELTInterface::CheckLevelValues(const LevelValues& v) {
    // In demo mode the demo tolerances stand in for the ECU's, so the same rules still apply.
    int frontTolerance = kDemoLevelTolerance;
    int rearTolerance = kDemoLevelTolerance;
    int maxDifference = kDemoMaxLeftRightDifference;
    if (!demo()) {
        // Unchecked values must never be written: without tolerances there is no check.
        std::array<uint8_t, 4> tolerances{};
        // The tolerance read goes through repeatWhileAsked. Any nonzero final answer returns
        // GaveUp without a message box here.
        const int answer = repeatWhileAsked([&] {
            if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
            return report(
                readLocalIdRecords({kLocalIdFrontTolerance, kLocalIdRearTolerance}, tolerances));
        });
        if (answer != 0) return LevelCheckResult::GaveUp;
        // The two records are laid out as front tolerance in the first byte of the front record,
        // then the rear record's two bytes: rear tolerance, then the largest left-right
        // difference. Byte 1 is not used.
        frontTolerance = tolerances[0];
        rearTolerance = tolerances[2];
        maxDifference = tolerances[3];
    }

    int message = 0;
    // Only the configured axles are checked, front first, and the first broken rule found is the
    // one shown.
    if (CfgFrontAxle)
        message = axleRuleBroken(v.NormalFront, v.UpperFront, v.LowerFront, frontTolerance,
                                 IdFrontRange, IdFrontLower, IdFrontUpper);
    if (message == 0 && (CfgRearSensorLeft || CfgRearSensorRight))
        message = axleRuleBroken(v.NormalRear, v.UpperRear, v.LowerRear, rearTolerance,
                                 IdRearRange, IdRearLower, IdRearUpper);
    // The left-right difference matters only when both rear sensors are configured.
    if (message == 0 && CfgRearSensorLeft && CfgRearSensorRight) {
        // The low byte is read as signed, so 0xFD becomes -3 and passes against a maximum of 3.
        const int difference = static_cast<int8_t>(static_cast<uint8_t>(v.LeftRightDifference));
        if (std::abs(difference) > maxDifference) message = IdLeftRightDifference;
    }
    if (message == 0) return LevelCheckResult::Acceptable;
    // The warning is shown here, so callers receive only Refused.
    MsgBox(LoadStr(message), attr_.Anwendungstitel, MB_ICONWARNING | MB_OK);
    return LevelCheckResult::Refused;
}

int KELTInterface::WriteLevelValues(const LevelValues& values) {
    if (demo()) return 0;
    if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    const LevelBlock block = levelBlockOf(values);
    // Requests keeps the block for a repeat and names the incomplete-data message. The lambda's 0
    // is ignored, and finish gives the answer.
    Requests requests(*this, Sequence::LevelValues, {block.begin(), block.end()},
                      IdLevelValuesIncomplete);
    whileBusy([&] {
        // block.size() / 2 records of two bytes each are written from 0xC7 on, then one store
        // request follows.
        requests.writeRecords(0xC7, block.size() / 2, block);
        requests.send(Requests::Writes, [&] { return sendService(kServiceStore); });
        return 0;
    });
    return requests.finish();
}

int KELTInterface::ReadLevelValues(LevelValues& values) {
    if (demo()) {
        values = kDemoLevelValues;
        return 0;
    }
    if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // These four records fill exactly the eight bytes levelValuesOf expects. The check byte in
    // byte 0 is not verified here.
    std::array<uint8_t, 8> block{};
    if (int32_t code = whileBusy([&] { return readLocalIdRecords({0xC7, 0xC8, 0xC9, 0xCA}, block); });
        code != 0)
        return report(code);
    values = levelValuesOf(block);
    return report(0);
}

// --- distance-sensor calibration --------------------------------------------------------------

int KELTInterface::CalibrationStep(uint8_t& step, uint8_t type) {
    // In demo mode the step jumps straight to 5, the value a valid stored calibration gives below.
    if (demo()) {
        step = 5;
        return 0;
    }
    if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // The step stores when the type is 1 or the step is 3. With type 0, steps 1 and 2 only send
    // the point and advance, and step 3 stores. With type 1, every step stores.
    const bool stores = type == 1 || step == 3;
    Requests requests(*this, Sequence::CalibrationStep, {step, type},
                      stores ? IdCalibrationUnchecked : 0);
    requests.send(Requests::Reads, [&] { return sendService(kServiceCalibrationPoint); });
    if (!stores) {
        const int answer = requests.finish();
        // The step advances only on success and only from 1 or 2. Any other step, or a failure,
        // leaves it unchanged.
        if (answer == NoErrorShown && (step == 1 || step == 2)) ++step;
        return answer;
    }
    // The result counts only when the store and the read of what was stored both went through.
    // A repeat goes on at the request that failed: a store sent again would take the point of
    // a new attempt for the normal level.
    requests.send(Requests::Writes, [&] { return sendService(kServiceStore); });
    // The kept buffer belongs to Requests, so bytes already read survive a repeat that goes on at
    // a later read.
    std::vector<uint8_t>& read = requests.kept();
    read.resize(LevelBlock{}.size());
    // The six records land at offset 2 * (id - 0xC7), so 0xC7 goes to 0 and 0xCC to 10. The id is
    // captured by value so each request reads its own record.
    for (uint8_t id = 0xC7; id <= 0xCC; ++id)
        requests.send(Requests::Reads, [&, id] {
            LocalIdRecord record{};
            const int32_t code = ReadLocalIdRecord(id, record);
            if (code == 0) std::copy(record.begin(), record.end(), read.begin() + 2 * (id - 0xC7));
            return code;
        });
    const int answer = requests.finish();
    if (answer == NoErrorShown) {
        LevelBlock block{};
        std::copy(read.begin(), read.end(), block.begin());
        // Step 5 marks a calibration whose stored check byte matches, and 0 marks one that does
        // not. On failure the step is left as it was.
        step = levelBlockValid(block) ? 5 : 0;
    }
    return answer;
}

// Failures give only false. LetzterFehlercode is set on an unsupported type, and report is never
// called.
bool KELTInterface::CheckCalibrationResult() {
    if (demo()) return true;
    if (!isStandardEcuType(EcuTyp)) {
        LetzterFehlercode = KELT_ERR_NOT_SUPPORTED;
        return false;
    }
    LevelBlock block{};
    if (readLocalIdRecords({0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC}, block) != 0) return false;
    return levelBlockValid(block);
}

int KELTInterface::ReadCalibrationType(uint8_t& type) {
    if (demo()) {
        type = 1;
        return 0;
    }
    // On an unsupported type the error code is set but the call returns 0 and leaves the type
    // unchanged.
    if (!isStandardEcuType(EcuTyp)) {
        LetzterFehlercode = KELT_ERR_NOT_SUPPORTED;
        return 0;
    }
    LocalIdRecord record{};
    if (int32_t code = ReadLocalIdRecord(kLocalIdCalibrationType, record); code != 0)
        return report(code);
    // Only bit 0x40 of the first byte decides the type: set gives 1, clear gives 0.
    type = (record[0] & 0x40) ? 1 : 0;
    return report(0);
}

int KELTInterface::ReadLevelSensors(std::array<std::string, 5>& texts) {
    // Slots 1 and 2 are never written by this method, in demo mode or from the ECU.
    if (demo()) {
        texts[0] = "100";
        texts[3] = "102";
        texts[4] = "101";
        return 0;
    }
    if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // The texts change only when both replies came: a failure leaves the caller's texts whole.
    EcuMessage front = EcuMessage::request({kServiceFrontLevel});
    if (int32_t code = exchange(front, 4); code != 0) return report(code);
    EcuMessage rear = EcuMessage::request({kServiceRearLevels});
    if (int32_t code = exchange(rear, 4); code != 0) return report(code);
    // The front level is taken from reply byte 3 and the two rear levels from bytes 2 and 3.
    texts[0] = numbers::formatInt(front[3]);
    texts[3] = numbers::formatInt(rear[2]);
    texts[4] = numbers::formatInt(rear[3]);
    return report(0);
}

// --- pressure and tilt sensors ----------------------------------------------------------------

int KELTInterface::limitedRead(LimitedRead& read, uint8_t service, std::array<uint8_t, 2>& value) {
    const uint64_t now = clock_->nowMs();
    // Within kSensorReadIntervalMs of the last request, including the boundary itself, the cached
    // value is returned without bus traffic. One millisecond later the ECU is asked again.
    if (read.sentAtMs && now <= *read.sentAtMs + kSensorReadIntervalMs) {
        value = read.lastValue;
        return 0;
    }
    // The send time is stamped before the exchange, so the interval starts at the request and not
    // at the reply.
    read.sentAtMs = now;
    EcuMessage message = EcuMessage::request({service});
    if (int32_t code = exchange(message, 4); code != 0) {
        // A repeat asks the ECU again rather than taking an old value for the new one.
        read.sentAtMs.reset();
        return report(code);
    }
    // The two data bytes of the reply are cached for later calls inside the interval.
    read.lastValue = {message[2], message[3]};
    value = read.lastValue;
    return report(0);
}

int KELTInterface::ReadPressure(uint16_t& pressure) {
    if (demo()) {
        pressure = kDemoPressure;
        return 0;
    }
    // An ECU without a pressure sensor yields pressure 0 and success rather than an error.
    if (!isPressureEcuType(EcuTyp)) {
        pressure = 0;
        return 0;
    }
    std::array<uint8_t, 2> value{};
    const int answer = limitedRead(pressureRead_, kServicePressure, value);
    // Only the first reply byte is used, and only when the read succeeded, so a failure leaves
    // pressure unchanged.
    if (answer == 0) pressure = value[0];
    return answer;
}

int KELTInterface::ReadTiltSensors(TiltValues& values) {
    if (demo()) {
        values = kDemoTiltValues;
        return 0;
    }
    // An ECU type outside the two tilt types gets zeroed values and success.
    if (!isTiltEcuType(EcuTyp)) {
        values = {};
        return 0;
    }
    std::array<uint8_t, 2> value{};
    const int answer = limitedRead(tiltRead_, kServiceTilt, value);
    if (answer == 0) values = {value[0], value[1]};
    return answer;
}

int KELTInterface::ReadPressureOffset(uint16_t& offset) {
    if (demo()) {
        offset = kDemoPressureOffset;
        return 0;
    }
    if (!isPressureEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    LocalIdRecord record{};
    if (int32_t code = ReadLocalIdRecord(kLocalIdPressureOffset, record); code != 0)
        return report(code);
    // The offset is the record's second byte, the same position WritePressureOffset writes it to.
    offset = record[1];
    return report(0);
}

int KELTInterface::WritePressureOffset(uint8_t offset) {
    if (demo()) return 0;
    if (!isPressureEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // Six bytes with the check byte first and the offset second are written as three two-byte
    // records from 0xCD on.
    std::array<uint8_t, 6> block = {0, offset, 0, 0, 0, 0};
    block[0] = checkByteOf(std::span(block).subspan(1));
    Requests requests(*this, Sequence::PressureOffset, {offset}, IdPressureOffsetIncomplete);
    whileBusy([&] {
        requests.writeRecords(0xCD, block.size() / 2, block);
        requests.send(Requests::Writes, [&] { return sendService(kServiceStore); });
        return 0;
    });
    return requests.finish();
}

int KELTInterface::CalibratePressureZero() {
    if (demo()) return 0;
    if (!isPressureEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    // This sequence has no incomplete-data message.
    Requests requests(*this, Sequence::PressureZero, {});
    requests.send(Requests::Reads, [&] { return sendService(kServicePressureZero); });
    requests.send(Requests::Writes, [&] { return sendService(kServiceStore); });
    // The saved message is shown only when no request failed, before finish reports the answer.
    if (!requests.failed()) showCalibrationSaved(attr_.Anwendungstitel);
    return requests.finish();
}

int KELTInterface::WriteTiltValues(const TiltValues& values) {
    if (demo()) return 0;
    if (!isTiltEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
    const uint8_t arrested = static_cast<uint8_t>(values.TiltArrested);
    const uint8_t tilt = static_cast<uint8_t>(values.Tilt);
    Requests requests(*this, Sequence::TiltValues, {arrested, tilt}, IdTiltValuesIncomplete);
    // 0xD0, 0xE8 and 0xE9 as read before the first write. A save given up after a write goes on
    // from the bytes it read then: a new read would take its own new bytes for the old ones.
    std::vector<uint8_t>& read = requests.kept();
    // The six bytes hold three two-byte records, in the order of readIds.
    read.resize(6);
    const std::array<uint8_t, 3> readIds = {kParameterCheckId, kLocalIdTiltArrested, kLocalIdTilt};
    for (std::size_t i = 0; i < readIds.size(); ++i)
        requests.send(Requests::Reads, [&, i] {
            // When an earlier attempt left tiltSave_ set, the reads are skipped and those saved
            // bytes are reused.
            if (tiltSave_) return int32_t{0};
            LocalIdRecord record{};
            const int32_t code = ReadLocalIdRecord(readIds[i], record);
            if (code == 0) std::copy(record.begin(), record.end(), read.begin() + 2 * i);
            // tiltSave_ is filled only once the last of the three reads succeeded, so a partial
            // read saves nothing.
            if (code == 0 && i + 1 == readIds.size())
                tiltSave_ = TiltSave{{read[0], read[1]}, {read[2], read[3], read[4], read[5]}};
            return code;
        });

    // The check byte moves by what the two bytes move from the values read before. (A repeat
    // that goes on past the check byte's write has nothing left to compute.)
    std::array<uint8_t, 4> e8e9{};
    LocalIdRecord d0{};
    // The new values replace byte 1 (0xE8's data byte 1) and byte 2 (0xE9's data byte 0). The
    // second byte of the check record stays as read.
    if (tiltSave_) {
        const TiltSave& before = *tiltSave_;
        e8e9 = before.e8e9;
        e8e9[1] = arrested;
        e8e9[2] = tilt;
        d0 = {checkByteAfterChange(before.d0[0], std::array{before.e8e9[1], before.e8e9[2]},
                                   std::array{e8e9[1], e8e9[2]}),
              before.d0[1]};
    }
    for (uint8_t id : {kLocalIdTiltArrested, kLocalIdTilt})
        requests.send(Requests::Writes, [&, id] {
            // Each write sends two bytes of e8e9 from its record's position: 0 for 0xE8 and 2 for
            // 0xE9.
            uint16_t position = id == kLocalIdTiltArrested ? 0 : 2;
            return WriteLocalId(id, 2, position, e8e9);
        });
    requests.send(Requests::Writes, [&] {
        const int32_t code = WriteLocalIdRecord(kParameterCheckId, d0);
        // The block is whole again: a later save reads afresh.
        if (code == 0) tiltSave_.reset();
        return code;
    });
    requests.send(Requests::Writes, [&] { return sendService(kServiceStore); });
    if (!requests.failed()) showCalibrationSaved(attr_.Anwendungstitel);
    return requests.finish();
}

// The level and pressure units both use the same text.
std::string KELTInterface::LevelUnitText() const { return kUnitCounts; }

std::string KELTInterface::PressureUnitText() const { return kUnitCounts; }
