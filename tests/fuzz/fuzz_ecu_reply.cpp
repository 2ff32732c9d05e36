// The ECU layer's decoders over the real driver: KELTInterface reads the identification, the
// configuration, the fault memory (and clears it), local-id records, status values, measured
// values, switches, the parameter block, the ECU's address and baud code, the level, pressure
// and tilt values and calibrations through a DiagDriver on a scripted link, and every request gets the
// reply the input chooses (any message, a status or pending frame, silence, a frame with a bad
// checksum, a wrong length or another command). The error dialog's answers come from the input
// too: a few repeats, then a give-up. What must hold:
// - no read past the reply: the same input run a second time with every byte behind the reply's
//   own length changed gives the very same requests, answers and decoded values; the caller's
//   buffers are exactly as large as stated, so ASan sees any byte written beyond them;
// - every reply either decodes or gives a status code: a reply the operation cannot decode is
//   followed by an error dialog (or, for the low-level calls, a status code), and a success
//   carries exactly the reply bytes the ECU sent;
// - nothing is sent after a give-up, and a give-up ends the operation as given up;
// - every value an operation decodes is the one its reply's bytes give, and a failed operation
//   leaves the caller's values as they were; what it writes from values it read is computed
//   from the bytes read.
// FUZZ_ECU_TRACE=1 prints what both runs of an input did.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AddressAndBaud.h"
#include "CheckByte.h"
#include "DiagDr32.h"
#include "DiagDriver.h"
#include "EcuSessionWindows.h"
#include "ErrorReporter.h"
#include "FuzzSupport.h"
#include "Jed677Calls.h"
#include "KELTInterface.h"
#include "LevelCalibration.h"
#include "ParameterBlock.h"
#include "ScriptedLink.h"
#include "ScriptedMessageBoxes.h"
#include "SessionView.h"

namespace {

constexpr uint8_t kCmdMessage = 0x11;
constexpr uint8_t kPending = 0x78;
constexpr uint8_t kNegative = 0x05;
constexpr uint8_t kReadLocalId = 0x14;
constexpr uint8_t kWriteLocalId = 0x13;

size_t announcedLength(uint8_t header) { return (header & 0x80) ? (header & 0x7Fu) + 1u : 1u; }

// What the scripted ECU did with one request.
struct Served {
    enum class Kind { Message, Status, Silence, BadFrame, WrongCommand };
    Bytes request;  // the request's data (the JED677 message for command 0x11)
    uint8_t command = 0;
    Kind kind = Kind::Silence;
    Bytes data;     // the reply frame's data, the bytes behind the message included
};

// One error dialog shown.
struct Shown {
    size_t servedBefore;  // replies served when it was shown
    size_t writesBefore;  // frames written when it was shown
    int32_t code;
    int answer;
};

// The error dialog: a few repeats, then a give-up for every further code.
class ScriptedGiveUp final : public ErrorReporter {
public:
    ScriptedGiveUp(int repeats, const std::vector<Served>& served, const ScriptedLink& link)
        : repeats_(repeats), served_(served), link_(link) {}
    int FehlerAnzeigen(int32_t code) override {
        if (code == 0) return NoErrorShown;
        const int answer = repeats_ > 0 ? RepeatOperation : GiveUp;
        if (repeats_ > 0) --repeats_;
        shown.push_back({served_.size(), link_.writes().size(), code, answer});
        return answer;
    }
    std::vector<Shown> shown;

private:
    int repeats_;
    const std::vector<Served>& served_;
    const ScriptedLink& link_;
};

// The restart's wait (no time passes) and its opening of the interface, which the input may
// have the user give up.
class NoWait final : public WaitDialog {
public:
    void Execute(int32_t) override {}
};
class InputOpener final : public InterfaceOpener {
public:
    explicit InputOpener(FuzzedDataProvider& in) : in_(in) {}
    bool InitDiagnosticInterface() override {
        const bool open = in_.remaining_bytes() == 0 || in_.ConsumeIntegral<uint8_t>() != 0;
        gaveUp += !open;
        return open;
    }
    int gaveUp = 0;

private:
    FuzzedDataProvider& in_;
};

enum class Op {
    Connect,
    Identification,
    Configuration,
    FaultMemory,
    CurrentFault,
    LocalIdRecord,
    LocalId,
    StatusValues,
    MeasuredValues,
    Switches,
    ReadParameters,
    WriteParameters,
    EcuAddress,
    BaudCode,
    LevelValues,
    PressureOffset,
    CalibrationType,
    WriteEcuAddress,
    WriteBaudCode,
    ClearFaults,
    LevelSensors,
    Pressure,
    Tilt,
    CheckLevelValues,
    CalibrationStep,
    CalibrationResult,
    WriteTilt,
    WriteLevelValues,
    WritePressureOffset,
    PressureZero,
    DriveLevelValves,
    kCount
};

// The operations that start the communication anew (the clear restarts the ECU session).
bool connects(Op op) { return op == Op::Connect || op == Op::ClearFaults; }

bool isNegative(const Bytes& d, size_t announced) {
    return d[0] == kNegative || ((d[0] & 0x80) && announced >= 2 && d[1] == kNegative);
}

// Whether the operation must be able to decode the reply to `s`, and the shortest message it
// decodes; `exact`: only that length; `refusalInHeader`: a refusal in header form (0x8n 0x05)
// counts as an answer. False: the reply may be left unexamined.
bool replyRule(Op op, const Served& s, size_t& minimum, bool& exact, bool& refusalInHeader) {
    exact = false;
    refusalInHeader = false;
    minimum = 3;
    if (s.command != kCmdMessage || s.request.empty()) return false;
    const Bytes& m = s.request;
    if (!(m[0] & 0x80)) {
        switch (m[0]) {
            case 0x02:
                // The driver's identification knows only the one-byte refusal; the start of the
                // diagnosis takes its identifier from the words ([0x08]) anyway.
                refusalInHeader = connects(op);
                minimum = connects(op) ? 12 : 10;
                return true;
            case 0x08: return false;  // identifier words: a refusal means none
            case 0x0F: return false;  // end of the communication
            case 0x11: minimum = 2 + kFaultStatusBytes; return true;
            // Clear, calibration point, store, pressure zero: any answer but a refusal.
            case 0x10: case 0x20: case 0x25: case 0x27: minimum = 1; return true;
            default: return true;
        }
    }
    if (m.size() < 2) return true;
    // A write or an actuation: any answer but a refusal.
    if (m[1] != kReadLocalId) {
        minimum = 1;
        return true;
    }
    if (m.size() >= 3) {
        switch (op) {
            case Op::LocalId: minimum = 2; return true;
            case Op::Connect: case Op::ClearFaults: minimum = m[2] == 0x70 ? 4 : 3; return true;
            case Op::Configuration: minimum = 4; return true;
            default: minimum = 4; exact = true; return true;
        }
    }
    return true;
}

// Whether the reply is a message the operation can decode.
bool decodable(Op op, const Served& s) {
    size_t minimum = 0;
    bool exact = false;
    bool refusalInHeader = false;
    if (!replyRule(op, s, minimum, exact, refusalInHeader)) return true;
    if (s.kind != Served::Kind::Message || s.data.empty()) return false;
    const size_t announced = announcedLength(s.data[0]);
    if (announced > s.data.size() || s.data[0] == kNegative) return false;
    if (!refusalInHeader && isNegative(s.data, announced)) return false;
    return exact ? announced == minimum : announced >= minimum;
}

// The reply to the last request for local id `id` among served[from..].
const Served* lastLocalIdRead(const std::vector<Served>& served, size_t from, uint8_t id) {
    for (size_t i = served.size(); i > from; --i) {
        const Served& s = served[i - 1];
        if (s.command == kCmdMessage && s.request.size() >= 3 && s.request[0] == 0x82 &&
            s.request[1] == kReadLocalId && s.request[2] == id)
            return &s;
    }
    return nullptr;
}

const Served* lastService(const std::vector<Served>& served, size_t from, uint8_t service) {
    for (size_t i = served.size(); i > from; --i) {
        const Served& s = served[i - 1];
        if (s.command == kCmdMessage && !s.request.empty() && s.request[0] == service) return &s;
    }
    return nullptr;
}

// The reply to the first request for local id `id` among served[from..to).
const Served* firstLocalIdRead(const std::vector<Served>& served, size_t from, size_t to, uint8_t id) {
    for (size_t i = from; i < to && i < served.size(); ++i) {
        const Served& s = served[i];
        if (s.command == kCmdMessage && s.request.size() >= 3 && s.request[0] == 0x82 &&
            s.request[1] == kReadLocalId && s.request[2] == id)
            return &s;
    }
    return nullptr;
}

// The index of the first write of local id `id` among served[from..], or served.size().
size_t firstLocalIdWrite(const std::vector<Served>& served, size_t from, uint8_t id) {
    for (size_t i = from; i < served.size(); ++i) {
        const Bytes& m = served[i].request;
        if (served[i].command == kCmdMessage && m.size() >= 5 && m[0] == 0x84 && m[1] == kWriteLocalId && m[2] == id)
            return i;
    }
    return served.size();
}

// The record a write of local id `id` among served[from..] sent last, or nothing.
std::optional<std::array<uint8_t, 2>> writtenRecord(const std::vector<Served>& served, size_t from, uint8_t id) {
    std::optional<std::array<uint8_t, 2>> record;
    for (size_t i = firstLocalIdWrite(served, from, id); i < served.size(); ++i) {
        const Bytes& m = served[i].request;
        if (served[i].command == kCmdMessage && m.size() >= 5 && m[0] == 0x84 && m[1] == kWriteLocalId && m[2] == id)
            record = std::array<uint8_t, 2>{m[3], m[4]};
    }
    return record;
}

double numberIn(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The first entry of the fault table that counts as current, as the layer decodes the status
// bytes of a fault-memory reply: its component and mode, or none.
std::pair<uint16_t, uint16_t> currentFaultOf(const KELTInterface& k, const Served& reply) {
    FaultStatusBytes status{};
    std::copy_n(reply.data.begin() + 2, kFaultStatusBytes, status.begin());
    FaultEntryTable entries{};
    for (FehlerEintrag& e : entries) {
        e.Status = 0;
        e.Zaehler = 255;
    }
    k.DecodeFaultMemory(status, entries);
    for (const FehlerEintrag& e : entries)
        if (e.Status != 0)
            return {static_cast<uint16_t>(e.KomponentenCode), static_cast<uint16_t>(e.FehlerartCode)};
    return {KELTInterface::kNoCurrentComponent, 0};
}

// The switch rows the status replies give (-1: not set by the read), for the list of the
// layer's type and settings. Groups: A the 0x1074xx and 0x1078xx types, B1 0x107001/2, B2 the rest.
std::vector<int> expectedSwitchRows(const KELTInterface& k, const std::vector<Served>& served, size_t from) {
    auto d = [&](uint8_t service, int n) {
        const Served* s = lastService(served, from, service);
        FUZZ_CHECK(s && announcedLength(s->data[0]) >= static_cast<size_t>(3 + n));
        return s->data[2 + n];
    };
    auto bit = [](uint8_t v, int n) { return (v >> n) & 1; };
    const uint32_t t = k.EcuTyp;
    const bool a = t == 0x107405 || t == 0x107406 || t == 0x107420 || t == 0x107800 || t == 0x107801;
    const bool b1 = t == 0x107001 || t == 0x107002;
    std::vector<int> rows(13, -1);
    const uint8_t s0 = d(0x41, 0), s1 = d(0x41, 1);
    if (a) {
        int front = bit(s0, 0), rear = bit(s0, 1);
        if (k.CfgAxleInputsSwapped) std::swap(front, rear);
        if (front && rear) front = rear = 0;
        rows[0] = front;
        rows[1] = rear;
    } else {
        rows[0] = d(0x4B, 0) < 50;
        rows[1] = d(0x4B, 1) < 50;
    }
    if (a && k.AsianStyle == 1) {
        rows.resize(12);
        rows[3] = bit(s0, 2);
        rows[4] = bit(s0, 3);
        rows[11] = bit(s0, 4);
        rows[7] = bit(s0, 6);
        rows[8] = bit(s0, 7);
        rows[6] = bit(s1, 0);
        rows[9] = bit(s1, 1);
        rows[10] = bit(s1, 2);
        rows[2] = d(0x48, 1) < 37;
        rows[5] = d(0x44, 0) < 90;
        return rows;
    }
    const int stop = bit(s0, 2);
    rows[4] = stop;
    rows[5] = bit(s0, 3);
    rows[12] = bit(s0, 5) == (!b1 && k.CfgSidewalkMakeContact ? 1 : 0);
    rows[7] = bit(s0, 6);
    rows[8] = bit(s0, 7);
    rows[6] = bit(s1, 0);
    rows[10] = bit(s1, 1);
    if (b1) rows[11] = bit(s1, 2) != (t == 0x107001 && k.CfgDoorContactUbatt ? 1 : 0);
    rows[2] = !bit(d(0x47, 0), 3) && !stop;
    rows[3] = d(0x43, 0) < 90 && !stop;
    if (!b1) rows[11] = k.CfgDoorContactUbatt ? d(0x44, 1) >= 125 : d(0x44, 1) < 37;
    rows[9] = d(0x48, 1) < 37;
    return rows;
}

// The identifier a start of the communication gives, as hex digits: the identifier words of the
// [0x08] reply last byte first (none after a refusal); an ECU of the family (0x10) with 0x37 in
// the last byte has 0; one of another family gives its identifier in local ids 0x70 (byte 0 less
// 0x27, byte 1) and 0x71 (byte 0, then 0).
std::string expectedIdentifier(const std::vector<Served>& served, size_t from) {
    const Served* words = lastService(served, from, 0x08);
    FUZZ_CHECK(words && words->kind == Served::Kind::Message);
    std::array<uint8_t, 4> id{};
    const size_t announced = announcedLength(words->data[0]);
    if (!isNegative(words->data, announced) && words->data[0] != kNegative)
        id = {words->data[5], words->data[4], words->data[3], words->data[2]};
    if (id[0] == 0x10) {
        if (id[3] == 0x37) id[3] = 0;
    } else {
        const Served* first = lastLocalIdRead(served, from, 0x70);
        const Served* second = lastLocalIdRead(served, from, 0x71);
        FUZZ_CHECK(first && second);
        id = {static_cast<uint8_t>(first->data[2] - 0x27), first->data[3], second->data[2], 0};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", id[0], id[1], id[2], id[3]);
    return text;
}

// The plausibility rules of level values, with the tolerances the ECU gave.
bool levelValuesAcceptable(const KELTInterface& k, const LevelValues& v, int front, int rear, int maxDifference) {
    auto axle = [](int normal, int upper, int lower, int tolerance) {
        for (int level : {normal, upper, lower})
            if (level < 5 || level > 253) return false;
        return lower + 2 * tolerance <= normal && upper - 3 * tolerance - 3 >= normal;
    };
    if (k.CfgFrontAxle && !axle(v.NormalFront, v.UpperFront, v.LowerFront, front)) return false;
    if ((k.CfgRearSensorLeft || k.CfgRearSensorRight) && !axle(v.NormalRear, v.UpperRear, v.LowerRear, rear))
        return false;
    if (k.CfgRearSensorLeft && k.CfgRearSensorRight &&
        std::abs(static_cast<int8_t>(static_cast<uint8_t>(v.LeftRightDifference))) > maxDifference)
        return false;
    return true;
}

// The stored level block (0xC7..0xCC) as read, when all six records were read; its check byte
// is one plus the sum of the other eleven bytes.
std::optional<bool> levelBlockValidIn(const std::vector<Served>& served, size_t from) {
    unsigned sum = 1;
    uint8_t check = 0;
    for (uint8_t id = 0xC7; id <= 0xCC; ++id) {
        const Served* s = lastLocalIdRead(served, from, id);
        if (!s) return std::nullopt;
        for (int i = 0; i < 2; ++i) {
            const uint8_t b = s->data[2 + i];
            if (id == 0xC7 && i == 0)
                check = b;
            else
                sum += b;
        }
    }
    return check == static_cast<uint8_t>(sum);
}

class EcuRun {
public:
    EcuRun(const uint8_t* data, size_t size, bool changeBehindReply)
        : in_(data, size), changeBehindReply_(changeBehindReply) {}

    std::string run();

private:
    void answer(const Bytes& written, ScriptedLink& link);
    Bytes message(uint8_t how, uint8_t command, const Bytes& request);
    Bytes frame(uint8_t command, const Bytes& data) const {
        return generation_ == 2 ? frame16(command, data) : frame8(command, data);
    }
    void note(const std::string& text) { transcript_ += text + "\n"; }
    // The checks every operation that answers with a retry answer keeps.
    void checkAnswer(Op op, int answer, size_t servedFrom, size_t shownFrom, size_t writesFrom,
                     size_t boxesFrom);
    int runOne(Op op);

    FuzzedDataProvider in_;
    const bool changeBehindReply_;
    uint8_t generation_ = 1;
    bool framed_ = true;
    std::string transcript_;
    std::vector<Served> served_;
    // Where the attempt began that a call answered Repeat may go on with: an operation asked
    // again at once resumes at its failed request, so what it read before stands earlier.
    size_t attemptFrom_ = 0;
    bool lastAnsweredRepeat_ = false;
    FakeClock clock_;
    ScriptedLink* link_ = nullptr;
    ScriptedGiveUp* errors_ = nullptr;
    ScriptedMessageBoxes* boxes_ = nullptr;
    InputOpener* opener_ = nullptr;
    KELTInterface* kelt_ = nullptr;
    Op op_ = Op::Connect;  // the operation running
    size_t opServedFrom_ = 0;  // replies served before the operation's first attempt
    int openerGaveUpBefore_ = 0;
    // What the layer last read through its limited sensor reads, to be handed out again.
    std::optional<uint16_t> pressureRead_;
    std::optional<TiltValues> tiltRead_;
    std::string vin_ = "VIN";
    std::map<uint8_t, std::array<uint8_t, 2>> records_;  // what the ECU was last told per local id
};

// The shortest message that answers `request` in full, so that bytes behind it lie right after
// the last one a decoder may read: a local-id record, the 40 fault-memory status bytes, the
// identification (the driver's own read of it takes two bytes more), two status bytes, a
// write's acknowledgement.
size_t fullAnswerLength(Op op, uint8_t command, const Bytes& request) {
    if (command != kCmdMessage || request.empty()) return 4;
    if (request[0] & 0x80) return request.size() >= 2 && request[1] == kWriteLocalId ? 3 : 4;
    switch (request[0]) {
        case 0x02: return connects(op) ? 12 : 10;
        case 0x08: return 6;
        case 0x11: return 2 + kFaultStatusBytes;
        default: return 4;
    }
}

// A reply of the input's bytes. By default (also once the input is used up) a message in full
// that answers the request's service, so whole runs of good replies are common; the bits of
// `how` choose a length of the input's instead (0x10), a header and byte 1 of the input's
// (0x20), byte 1 echoing the service (0x40), and bytes behind the message (0x80).
Bytes EcuRun::message(uint8_t how, uint8_t command, const Bytes& request) {
    const bool jed677 = command == kCmdMessage;
    const size_t length = (how & 0x10) ? in_.ConsumeIntegralInRange<size_t>(1, 2 + kFaultStatusBytes + 4)
                                       : fullAnswerLength(op_, command, request);
    Bytes m;
    if (jed677 && !(how & 0x20) && length >= 2) {
        const bool header = request.size() >= 2 && (request[0] & 0x80);
        const uint8_t service = header ? request[1] : (request.empty() ? 0 : request[0]);
        m = {static_cast<uint8_t>(0x80 | (length - 1)),
             static_cast<uint8_t>((how & 0x40) ? service : service + 0x40)};
    }
    // A record written before is read back as written, as an ECU keeps it.
    const bool readsLocalId = jed677 && request.size() >= 3 && request[0] == 0x82 && request[1] == kReadLocalId;
    const auto kept = readsLocalId ? records_.find(request[2]) : records_.end();
    if (m.size() == 2 && length == 4 && kept != records_.end()) {
        m.insert(m.end(), kept->second.begin(), kept->second.end());
    }
    const Bytes rest = in_.ConsumeBytes<uint8_t>(length - std::min(length, m.size()));
    m.insert(m.end(), rest.begin(), rest.end());
    m.resize(length);
    if (how & 0x80) {
        const Bytes tail = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(1, 16));
        m.insert(m.end(), tail.begin(), tail.end());
    }
    // Only a JED677 message says its own length; other replies are read whole.
    if (changeBehindReply_ && jed677) {
        for (size_t i = announcedLength(m[0]); i < m.size(); ++i) m[i] = static_cast<uint8_t>(~m[i]);
    }
    return m;
}

void EcuRun::answer(const Bytes& written, ScriptedLink& link) {
    const size_t header = generation_ == 2 ? 3 : 2;
    Served s;
    s.command = written.empty() ? 0 : written[0];
    if (written.size() > header) s.request.assign(written.begin() + header, written.end() - 1);
    const Bytes& m = s.request;
    if (s.command == kCmdMessage && m.size() >= 5 && m[0] == 0x84 && m[1] == kWriteLocalId)
        records_[m[2]] = {m[3], m[4]};
    const uint8_t how = in_.ConsumeIntegral<uint8_t>();
    switch (how % 16) {
        case 10: {
            const uint8_t status = in_.ConsumeIntegral<uint8_t>();
            if (status != kPending) {
                s.kind = Served::Kind::Status;
                s.data = {status};
                link.queue(frame(0, s.data));
                break;
            }
            [[fallthrough]];
        }
        case 11:
            // Pending first: the reply follows in another frame.
            link.queue(frame(0, {kPending}));
            s.kind = Served::Kind::Message;
            s.data = message(how, s.command, s.request);
            link.queue(frame(s.command, s.data));
            break;
        case 12:
            s.kind = Served::Kind::Silence;
            link.queueSilence();
            break;
        case 13: {
            s.kind = Served::Kind::BadFrame;
            Bytes f = frame(s.command, message(how, s.command, s.request));
            f.back() = static_cast<uint8_t>(f.back() + 1 + in_.ConsumeIntegralInRange<uint8_t>(0, 254));
            link.queue(f);
            break;
        }
        case 14: {
            // A length field that does not describe the frame (only a framed link can tell).
            s.kind = Served::Kind::BadFrame;
            Bytes f = frame(s.command, message(how, s.command, s.request));
            if (!framed_) {
                f.back() = static_cast<uint8_t>(f.back() + 1);
            } else {
                f[header - 1] = static_cast<uint8_t>(f[header - 1] + in_.ConsumeIntegralInRange<uint8_t>(1, 255));
                unsigned sum = 0;
                for (size_t i = 0; i + 1 < f.size(); ++i) sum += f[i];
                f.back() = static_cast<uint8_t>(sum);
            }
            link.queue(f);
            break;
        }
        case 15: {
            s.kind = Served::Kind::WrongCommand;
            uint8_t other = static_cast<uint8_t>(s.command + in_.ConsumeIntegralInRange<uint8_t>(1, 0x7E));
            if (other == 0 || other == (s.command | 0x80)) other = 0x7F;
            link.queue(frame(other, message(how, s.command, s.request)));
            break;
        }
        default:
            s.kind = Served::Kind::Message;
            s.data = message(how, s.command, s.request);
            link.queue(frame(s.command, s.data));
    }
    served_.push_back(s);
}

void EcuRun::checkAnswer(Op op, int answer, size_t servedFrom, size_t shownFrom,
                         size_t writesFrom, size_t boxesFrom) {
    const std::vector<Shown>& shown = errors_->shown;
    FUZZ_CHECK(answer == NoErrorShown || answer == RepeatOperation || answer == GiveUp);
    // Every shown dialog stands for a code, never for success.
    for (size_t i = shownFrom; i < shown.size(); ++i) FUZZ_CHECK(shown[i].code != 0);
    if (answer != NoErrorShown) {
        // Either the answer of the dialog shown last, or a block the ECU did not keep (20101),
        // or the user gave up opening the interface again.
        const bool fromDialog = shown.size() > shownFrom && shown.back().answer == answer;
        const bool notStored = answer == GiveUp && boxes_->shown.size() > boxesFrom;
        const bool notOpened = answer == GiveUp && opener_->gaveUp > openerGaveUpBefore_;
        FUZZ_CHECK(fromDialog || notStored || notOpened);
    }
    // A give-up ends the operation: nothing more is sent, and it answers as given up.
    for (size_t i = shownFrom; i < shown.size(); ++i) {
        if (shown[i].answer != GiveUp) continue;
        FUZZ_CHECK(link_->writes().size() == shown[i].writesBefore);
        FUZZ_CHECK(answer == GiveUp);
        break;
    }
    FUZZ_CHECK(link_->writes().size() >= writesFrom);
    // A reply the operation cannot decode is followed by a dialog (or a message that the ECU
    // did not keep the block), never taken for data.
    for (size_t i = servedFrom; i < served_.size(); ++i) {
        if (decodable(op, served_[i])) continue;
        const bool dialogAfter = std::any_of(shown.begin() + static_cast<long>(shownFrom), shown.end(),
                                             [i](const Shown& d) { return d.servedBefore > i; });
        FUZZ_CHECK(dialogAfter || (answer == GiveUp && boxes_->shown.size() > boxesFrom));
    }
}

int EcuRun::runOne(Op op) {
    KELTInterface& k = *kelt_;
    const size_t servedFrom = served_.size();
    if (!lastAnsweredRepeat_) attemptFrom_ = servedFrom;
    const size_t shownFrom = errors_->shown.size();
    const size_t writesFrom = link_->writes().size();
    const size_t boxesFrom = boxes_->shown.size();
    op_ = op;
    openerGaveUpBefore_ = opener_->gaveUp;
    std::string out = "op " + std::to_string(static_cast<int>(op));
    int answer = NoErrorShown;
    bool retryAnswer = true;

    switch (op) {
        case Op::Connect: {
            const ConnectResult r = k.ConnectEcu();
            answer = r.answer;
            out += " start " + std::to_string(r.startFailure) + " id " + k.EcuDiagnosticIdentification;
            if (r.startFailure != 0) FUZZ_CHECK(r.answer == NoErrorShown);
            if (r.connected()) {
                FUZZ_CHECK(k.EcuDiagnosticIdentification.size() == 8);
                const Served* ident = lastService(served_, servedFrom, 0x02);
                FUZZ_CHECK(ident && decodable(op, *ident));
                FUZZ_CHECK(k.EcuDiagnosticIdentification == expectedIdentifier(served_, servedFrom));
                if (k.CheckEcuSupported()) k.DeriveEcuType();
            }
            break;
        }
        case Op::Identification: {
            answer = k.ReadIdentification();
            out += " " + k.EcuProductNumber + "|" + k.EcuDateOfProduction + "|" + k.EcuSoftwareVersion +
                   "|" + vin_;
            if (answer == NoErrorShown) {
                const Served* ident = lastService(served_, servedFrom, 0x02);
                const Served* release = lastService(served_, servedFrom, 0x40);
                FUZZ_CHECK(ident && release && decodable(op, *ident) && decodable(op, *release));
                char text[32];
                std::snprintf(text, sizeof text, "%X.%X.%X.%X.", ident->data[7] >> 4,
                              ident->data[7] & 15, release->data[2] >> 4, release->data[2] & 15);
                FUZZ_CHECK(k.EcuSoftwareVersion == text);
                // The part number from bytes 4 to 6 (its prefix by bit 7 of byte 9), the week of
                // production from bytes 8 and 9.
                const uint8_t* b = ident->data.data();
                std::snprintf(text, sizeof text, "%s %03d %03d %01d", (b[9] & 0x80) ? "841" : "842",
                              b[4] + 256 * (b[5] & 3), (b[5] >> 2) + 64 * (b[6] & 15), b[6] >> 4);
                FUZZ_CHECK(k.EcuProductNumber == text);
                std::snprintf(text, sizeof text, "%02d%02d-W%02d", (b[8] >> 6) + 19, b[9] & 0x7F, b[8] & 0x3F);
                FUZZ_CHECK(k.EcuDateOfProduction == text);
                FUZZ_CHECK(vin_.empty());
            }
            break;
        }
        case Op::Configuration: {
            answer = k.ReadConfiguration();
            out += " " + k.ReadConfigurationTexts() + std::to_string(k.AsianStyle) +
                   std::to_string(k.CfgMainThrottle) + std::to_string(k.CfgTiltSensor) +
                   std::to_string(k.CfgPressureSensor) + std::to_string(k.CfgSidewalkMakeContact);
            if (answer == NoErrorShown) {
                const Served* first = lastLocalIdRead(served_, servedFrom, 0xD1);
                const Served* second = lastLocalIdRead(served_, servedFrom, 0xD2);
                FUZZ_CHECK(first && second && decodable(op, *first) && decodable(op, *second));
                const uint8_t a = first->data[2], b = first->data[3], c = second->data[2], d = second->data[3];
                const uint32_t t = k.EcuTyp;
                FUZZ_CHECK(k.CfgFrontAxle == ((a >> 1) & 1));
                FUZZ_CHECK(k.CfgValve1WSLeft == k.CfgFrontAxle && k.CfgValve1WSRight == k.CfgFrontAxle);
                FUZZ_CHECK(k.CfgAxleInputsSwapped == ((a >> 5) & 1));
                FUZZ_CHECK(k.CfgPeripheryDetection == ((a >> 7) & 1));
                // The type with the Asian variant has no pressure sensor bit: none.
                FUZZ_CHECK(k.CfgPressureSensor == (t == 0x107420 ? 0 : (b >> 2) & 1));
                FUZZ_CHECK(k.CfgKneelingAutoManual == ((b >> 3) & 1));
                FUZZ_CHECK(k.CfgCrossThrottle == ((c >> 1) & 1));
                FUZZ_CHECK(k.CfgDoorContactUbatt == ((c >> 7) & 1));
                FUZZ_CHECK(k.AsianStyle == (t == 0x107420 && !((c >> 5) & 1) ? 1 : 0));
                const bool mainThrottle = t == 0x107001 || t == 0x107002 || t == 0x107004 || t == 0x107102 ||
                                          t == 0x107103 || t == 0x107600 || t == 0x107801;
                FUZZ_CHECK(k.CfgMainThrottle == (mainThrottle ? c & 1 : 0));
                FUZZ_CHECK(k.CfgSidewalkMakeContact == (t == 0x107001 || t == 0x107002 ? 0 : (d >> 1) & 1));
                FUZZ_CHECK(k.CfgTiltSensor == (t == 0x107800 || t == 0x107801 ? (d >> 4) & 1 : 0));
            }
            break;
        }
        case Op::FaultMemory: {
            FaultEntryTable entries{};
            answer = k.ReadFaultMemory(entries);
            int written = 0;
            for (const FehlerEintrag& e : entries) {
                if (e.Zaehler == 255 && e.Status == 0) continue;
                ++written;
                out += " " + std::to_string(e.KomponentenCode) + "/" + std::to_string(e.FehlerartCode) +
                       "/" + std::to_string(e.Nummer) + "/" + std::to_string(e.Status) + "/" +
                       std::to_string(e.Zaehler);
            }
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                // Bit rows give one entry per set bit, status rows one per bit 7 and bit 6.
                const Served* reply = lastService(served_, servedFrom, 0x11);
                FUZZ_CHECK(reply && decodable(op, *reply));
                int expected = 0;
                for (size_t row = 0; row < kFaultStatusBytes; ++row) {
                    const uint8_t b = reply->data[2 + row];
                    const bool statusRow = (row >= 4 && row <= 10) || row == 13 || row == 14 ||
                                           (row >= 17 && row <= 22);
                    if (row < 4) expected += __builtin_popcount(b);
                    if (statusRow) expected += ((b >> 7) & 1) + ((b >> 6) & 1);
                }
                FUZZ_CHECK(written == expected);
            }
            break;
        }
        case Op::CurrentFault:
            answer = k.UpdateCurrentFault();
            out += " " + std::to_string(k.CurrentComponent) + "/" + std::to_string(k.CurrentMode);
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                const Served* reply = lastService(served_, servedFrom, 0x11);
                FUZZ_CHECK(reply && decodable(op, *reply));
                const auto [component, mode] = currentFaultOf(k, *reply);
                FUZZ_CHECK(k.CurrentComponent == component && k.CurrentMode == mode);
            }
            break;
        case Op::ClearFaults: {
            answer = k.ClearFaultMemory();
            out += " " + std::to_string(k.CurrentComponent) + "/" + std::to_string(k.CurrentMode);
            if (!isStandardEcuType(k.EcuTyp)) {
                FUZZ_CHECK(served_.size() == servedFrom);
            } else if (served_.size() > servedFrom) {
                // The clear goes out first.
                FUZZ_CHECK(served_[servedFrom].request == Bytes{0x10});
            }
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                // The session was started again and the current fault read anew after it.
                FUZZ_CHECK(k.KommunikationGestartet == 1);
                FUZZ_CHECK(k.EcuDiagnosticIdentification == expectedIdentifier(served_, servedFrom));
                const Served* reply = lastService(served_, servedFrom, 0x11);
                FUZZ_CHECK(reply && decodable(op, *reply));
                const auto [component, mode] = currentFaultOf(k, *reply);
                FUZZ_CHECK(k.CurrentComponent == component && k.CurrentMode == mode);
            }
            break;
        }
        case Op::LocalIdRecord: {
            retryAnswer = false;
            const uint8_t id = in_.ConsumeIntegral<uint8_t>();
            LocalIdRecord record = {0xA5, 0x5A};
            const int32_t code = k.ReadLocalIdRecord(id, record);
            out += " " + std::to_string(code) + " " + std::to_string(record[0]) + "," + std::to_string(record[1]);
            FUZZ_CHECK(served_.size() == servedFrom + 1);
            if (code == 0) {
                // Exactly the record's two bytes, in a read answer.
                const Served& s = served_.back();
                FUZZ_CHECK(decodable(op, s));
                FUZZ_CHECK(record[0] == s.data[2] && record[1] == s.data[3]);
            } else {
                FUZZ_CHECK(record[0] == 0xA5 && record[1] == 0x5A);
            }
            break;
        }
        case Op::LocalId: {
            retryAnswer = false;
            const uint8_t id = in_.ConsumeIntegral<uint8_t>();
            const size_t room = in_.ConsumeIntegralInRange<size_t>(0, 140);
            uint16_t position = in_.ConsumeIntegralInRange<uint16_t>(0, 150);
            const uint16_t before = position;
            // Exactly the stated room: a byte written beyond it is an ASan finding.
            std::unique_ptr<uint8_t[]> destination(new uint8_t[room]);
            std::fill_n(destination.get(), room, uint8_t{0xEE});
            const int32_t code = k.ReadLocalId(id, position, std::span<uint8_t>(destination.get(), room));
            out += " " + std::to_string(code) + " " + std::to_string(position);
            for (size_t i = 0; i < room; ++i) out += "," + std::to_string(destination[i]);
            FUZZ_CHECK(position <= std::max<size_t>(room, before));
            if (code == 0) {
                if (!served_.empty() && served_.size() > servedFrom) {
                    const Served& s = served_.back();
                    FUZZ_CHECK(decodable(op, s));
                    const size_t announced = announcedLength(s.data[0]);
                    FUZZ_CHECK(position == before + announced - 2);
                    FUZZ_CHECK(std::equal(s.data.begin() + 2, s.data.begin() + static_cast<long>(announced),
                                          destination.get() + before));
                }
            } else {
                FUZZ_CHECK(position == before);
            }
            break;
        }
        case Op::StatusValues: {
            DisplayTexts texts;
            answer = k.ReadStatusValues(texts);
            out += " " + texts.Terminal15VoltageText + "|" + texts.SpeedText + "|" + texts.RelayValveVoltageText;
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                const Served* voltage = lastService(served_, servedFrom, 0x48);
                const Served* speed = lastService(served_, servedFrom, 0x42);
                const Served* relay = lastService(served_, servedFrom, 0x47);
                FUZZ_CHECK(voltage && speed && relay);
                FUZZ_CHECK(decodable(op, *voltage) && decodable(op, *speed) && decodable(op, *relay));
                // The relay voltage is the second data byte.
                FUZZ_CHECK(announcedLength(relay->data[0]) >= 4);
                FUZZ_CHECK(numberIn(texts.SpeedText) == speed->data[2]);
                FUZZ_CHECK(std::fabs(numberIn(texts.Terminal15VoltageText) - voltage->data[2] * 0.135) <= 0.051);
                FUZZ_CHECK(std::fabs(numberIn(texts.RelayValveVoltageText) - relay->data[3] * 0.135) <= 0.051);
            }
            break;
        }
        case Op::MeasuredValues: {
            daMesswerteListe list;
            k.BuildMeasuredValueList(list);
            answer = k.ReadMeasuredValues(list);
            for (const _MesswerteListe& e : list) out += " " + e.value;
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                // Each value from its service's reply byte: volts in 0.1351 V counts, the rest
                // as counted.
                auto byteOf = [&](uint8_t service, int n) {
                    const Served* s = lastService(served_, servedFrom, service);
                    FUZZ_CHECK(s && decodable(op, *s) && announcedLength(s->data[0]) >= static_cast<size_t>(3 + n));
                    return s->data[2 + n];
                };
                for (const _MesswerteListe& e : list) {
                    const double shown = numberIn(e.value);
                    FUZZ_CHECK(!e.value.empty());
                    switch (e.source) {
                        case MeasuredValue::Terminal15Voltage:
                            FUZZ_CHECK(std::fabs(shown - byteOf(0x48, 0) * 0.1351) <= 0.051);
                            break;
                        case MeasuredValue::RelayValveVoltage:
                            FUZZ_CHECK(std::fabs(shown - byteOf(0x47, 1) * 0.1351) <= 0.051);
                            break;
                        case MeasuredValue::VehicleSpeed: FUZZ_CHECK(shown == byteOf(0x42, 0)); break;
                        case MeasuredValue::LevelFront: FUZZ_CHECK(shown == byteOf(0x43, 1)); break;
                        case MeasuredValue::LevelRearLeft: FUZZ_CHECK(shown == byteOf(0x46, 0)); break;
                        case MeasuredValue::LevelRearRight: FUZZ_CHECK(shown == byteOf(0x46, 1)); break;
                        case MeasuredValue::Pressure: FUZZ_CHECK(shown == byteOf(0x44, 0)); break;
                        case MeasuredValue::Tilt: FUZZ_CHECK(shown == byteOf(0x4B, 0)); break;
                        case MeasuredValue::TiltArrested: FUZZ_CHECK(shown == byteOf(0x4B, 1)); break;
                    }
                }
            }
            break;
        }
        case Op::Switches: {
            SwitchList list;
            k.BuildSwitchList(list);
            answer = k.ReadSwitchStates(list);
            FUZZ_CHECK(list.count <= SwitchList::kMaxEntries);
            for (size_t i = 0; i < list.count; ++i) out += std::to_string(list.entries[i].state);
            if (answer == NoErrorShown && list.count > 0) {
                const std::vector<int> rows = expectedSwitchRows(k, served_, servedFrom);
                FUZZ_CHECK(rows.size() == static_cast<size_t>(list.count));
                for (size_t i = 0; i < rows.size(); ++i)
                    if (rows[i] >= 0) FUZZ_CHECK(list.entries[i].state == rows[i]);
            }
            break;
        }
        case Op::ReadParameters: {
            const size_t room = in_.ConsumeIntegralInRange<size_t>(0, kMaxParameterBlock + 4);
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[room]);
            std::fill_n(buffer.get(), room, uint8_t{0xEE});
            uint16_t count = 0;
            answer = k.ReadParameters(count, std::span<uint8_t>(buffer.get(), room));
            out += " " + std::to_string(count);
            FUZZ_CHECK(count <= room);
            for (size_t i = 0; i < count; ++i) out += "," + std::to_string(buffer[i]);
            if (answer == NoErrorShown) {
                // Every id of the type in order, two bytes each, as the ECU sent them.
                const size_t ids = parameterIdCount(k.EcuTyp);
                FUZZ_CHECK(count == 2 * ids);
                FUZZ_CHECK(served_.size() - servedFrom == ids);
                for (size_t i = 0; i < ids; ++i) {
                    const Served& s = served_[servedFrom + i];
                    FUZZ_CHECK(s.request.size() >= 3 && s.request[2] == kFirstParameterId + i);
                    FUZZ_CHECK(buffer[2 * i] == s.data[2] && buffer[2 * i + 1] == s.data[3]);
                }
            }
            break;
        }
        case Op::WriteParameters: {
            const size_t ids = parameterIdCount(k.EcuTyp);
            // Mostly the type's length (also once the input is used up).
            const uint16_t count = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<uint16_t>(0, kMaxParameterBlock + 2)
                                                     : static_cast<uint16_t>(2 * ids);
            Bytes block = in_.ConsumeBytes<uint8_t>(count);
            block.resize(count);
            std::unique_ptr<uint8_t[]> exact(new uint8_t[count]);
            std::copy(block.begin(), block.end(), exact.get());
            answer = k.WriteParameters(count, std::span<const uint8_t>(exact.get(), count));
            if (answer == NoErrorShown) {
                // The check byte: 1 + the block's bytes + byte 1 of 0xD0 as the ECU had it when
                // it was last read before the write (a repeat goes on without reading it again,
                // also one the caller left after five attempts when nothing went out since).
                size_t checkWrite = served_.size();
                for (size_t i = servedFrom; i < served_.size() && checkWrite == served_.size(); ++i) {
                    const Bytes& m = served_[i].request;
                    if (m.size() >= 5 && m[0] == 0x84 && m[1] == kWriteLocalId && m[2] == kParameterCheckId)
                        checkWrite = i;
                }
                const Served* check = nullptr;
                for (size_t i = 0; i < checkWrite; ++i) {
                    const Bytes& m = served_[i].request;
                    if (m.size() >= 3 && m[0] == 0x82 && m[1] == kReadLocalId && m[2] == kParameterCheckId)
                        check = &served_[i];
                }
                FUZZ_CHECK(check && decodable(op, *check));
                unsigned sum = 1 + check->data[3];
                for (uint8_t b : block) sum += b;
                bool written = false;
                for (size_t i = servedFrom; i < served_.size(); ++i) {
                    const Bytes& m = served_[i].request;
                    if (m.size() >= 5 && m[0] == 0x84 && m[1] == kWriteLocalId && m[2] == kParameterCheckId) {
                        FUZZ_CHECK(m[3] == static_cast<uint8_t>(sum) && m[4] == check->data[3]);
                        written = true;
                    }
                }
                FUZZ_CHECK(written);
            }
            break;
        }
        case Op::EcuAddress:
        case Op::BaudCode: {
            // Byte 1 of the setting's record; left alone when nothing was read.
            const bool address = op == Op::EcuAddress;
            uint8_t value = 0xEE;
            answer = address ? k.ReadEcuAddress(value) : k.ReadBaudCode(value);
            out += " " + std::to_string(value);
            const Served* read = lastLocalIdRead(served_, servedFrom, address ? kEcuAddressId : kBaudCodeId);
            if (answer == NoErrorShown && read) {
                FUZZ_CHECK(decodable(op, *read));
                FUZZ_CHECK(value == read->data[3]);
            } else {
                FUZZ_CHECK(value == 0xEE);
            }
            break;
        }
        case Op::WriteEcuAddress:
        case Op::WriteBaudCode: {
            const bool address = op == Op::WriteEcuAddress;
            const uint8_t id = address ? kEcuAddressId : kBaudCodeId;
            const uint8_t value = in_.ConsumeIntegral<uint8_t>();
            bool stored = false;
            answer = address ? k.WriteEcuAddress(value, stored) : k.WriteBaudCode(value, stored);
            out += " " + std::to_string(stored);
            const std::optional<std::array<uint8_t, 2>> written = writtenRecord(served_, servedFrom, id);
            if (written) {
                // The address's companion byte from the record as the ECU had it: (b0 - b1 + new).
                if (address) {
                    const Served* before = firstLocalIdRead(served_, servedFrom, served_.size(), id);
                    FUZZ_CHECK(before && decodable(op, *before));
                    FUZZ_CHECK((*written)[0] == static_cast<uint8_t>(before->data[2] - before->data[3] + value));
                } else {
                    FUZZ_CHECK((*written)[0] == static_cast<uint8_t>(value + 1));
                }
                FUZZ_CHECK((*written)[1] == value);
            }
            if (answer == NoErrorShown && written) {
                // Stored when the read-back gives what was written (the baud code: byte 1).
                const Served* back = lastLocalIdRead(served_, servedFrom, id);
                FUZZ_CHECK(back && decodable(op, *back));
                const bool same = address ? back->data[2] == (*written)[0] && back->data[3] == (*written)[1]
                                          : back->data[3] == (*written)[1];
                FUZZ_CHECK(stored == same);
                FUZZ_CHECK(same || boxes_->shown.size() > boxesFrom);
            } else {
                FUZZ_CHECK(!stored);
            }
            break;
        }
        case Op::LevelValues: {
            const LevelValues untouched = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
            LevelValues values = untouched;
            answer = k.ReadLevelValues(values);
            for (uint16_t v : {values.NormalRear, values.NormalFront, values.UpperRear, values.UpperFront,
                               values.LowerRear, values.LowerFront, values.LeftRightDifference})
                out += " " + std::to_string(v);
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                // 0xC7..0xCA: the check byte, then normal rear, normal front, upper rear, upper
                // front, lower rear, lower front and the left-right difference.
                Bytes bytes;
                for (uint8_t id = 0xC7; id <= 0xCA; ++id) {
                    const Served* s = lastLocalIdRead(served_, servedFrom, id);
                    FUZZ_CHECK(s && decodable(op, *s));
                    bytes.insert(bytes.end(), s->data.begin() + 2, s->data.begin() + 4);
                }
                FUZZ_CHECK(values == (LevelValues{bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]}));
            } else {
                FUZZ_CHECK(values == untouched);
            }
            break;
        }
        case Op::PressureOffset: {
            uint16_t offset = 0xEEEE;
            answer = k.ReadPressureOffset(offset);
            out += " " + std::to_string(offset);
            const Served* read = lastLocalIdRead(served_, servedFrom, 0xCD);
            if (answer == NoErrorShown && read) {
                // Byte 1 of 0xCD.
                FUZZ_CHECK(decodable(op, *read));
                FUZZ_CHECK(offset == read->data[3]);
            } else {
                FUZZ_CHECK(offset == 0xEEEE);
            }
            break;
        }
        case Op::CalibrationType: {
            uint8_t type = 0xEE;
            answer = k.ReadCalibrationType(type);
            out += " " + std::to_string(type);
            const Served* read = lastLocalIdRead(served_, servedFrom, 0xD1);
            if (answer == NoErrorShown && read) {
                // Bit 6 of 0xD1 byte 0: normal level only.
                FUZZ_CHECK(decodable(op, *read));
                FUZZ_CHECK(type == ((read->data[2] & 0x40) ? 1 : 0));
            } else {
                FUZZ_CHECK(type == 0xEE);
            }
            break;
        }
        case Op::LevelSensors: {
            std::array<std::string, 5> texts = {"a", "b", "c", "d", "e"};
            answer = k.ReadLevelSensors(texts);
            for (const std::string& t : texts) out += " " + t;
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                // Front: byte 1 of 0x43; rear left and right: bytes 0 and 1 of 0x46.
                const Served* front = lastService(served_, servedFrom, 0x43);
                const Served* rear = lastService(served_, servedFrom, 0x46);
                FUZZ_CHECK(front && rear && decodable(op, *front) && decodable(op, *rear));
                FUZZ_CHECK(announcedLength(front->data[0]) >= 4 && announcedLength(rear->data[0]) >= 4);
                FUZZ_CHECK(texts[0] == std::to_string(front->data[3]));
                FUZZ_CHECK(texts[3] == std::to_string(rear->data[2]));
                FUZZ_CHECK(texts[4] == std::to_string(rear->data[3]));
                FUZZ_CHECK(texts[1] == "b" && texts[2] == "c");
            } else {
                FUZZ_CHECK(texts == (std::array<std::string, 5>{"a", "b", "c", "d", "e"}));
            }
            break;
        }
        case Op::Pressure: {
            uint16_t pressure = 0xEEEE;
            answer = k.ReadPressure(pressure);
            out += " " + std::to_string(pressure);
            const Served* read = lastService(served_, servedFrom, 0x44);
            if (!isPressureEcuType(k.EcuTyp)) {
                FUZZ_CHECK(pressure == 0 && !read);
            } else if (answer == NoErrorShown && read) {
                // Byte 0 of 0x44.
                FUZZ_CHECK(decodable(op, *read) && announcedLength(read->data[0]) >= 4);
                FUZZ_CHECK(pressure == read->data[2]);
                pressureRead_ = pressure;
            } else if (answer == NoErrorShown) {
                // Asked again too soon: the value read last.
                FUZZ_CHECK(pressureRead_ && pressure == *pressureRead_);
            } else {
                FUZZ_CHECK(pressure == 0xEEEE);
            }
            break;
        }
        case Op::Tilt: {
            const TiltValues untouched = {0xEEEE, 0xEEEE};
            TiltValues values = untouched;
            answer = k.ReadTiltSensors(values);
            out += " " + std::to_string(values.Tilt) + "/" + std::to_string(values.TiltArrested);
            const Served* read = lastService(served_, servedFrom, 0x4B);
            if (!isTiltEcuType(k.EcuTyp)) {
                FUZZ_CHECK(values == TiltValues{} && !read);
            } else if (answer == NoErrorShown && read) {
                // Tilt in byte 0 of 0x4B, the arrested tilt in byte 1.
                FUZZ_CHECK(decodable(op, *read) && announcedLength(read->data[0]) >= 4);
                FUZZ_CHECK(values == (TiltValues{read->data[2], read->data[3]}));
                tiltRead_ = values;
            } else if (answer == NoErrorShown) {
                FUZZ_CHECK(tiltRead_ && values == *tiltRead_);
            } else {
                FUZZ_CHECK(values == untouched);
            }
            break;
        }
        case Op::CheckLevelValues: {
            const uint8_t sensors = in_.ConsumeIntegral<uint8_t>();
            k.CfgFrontAxle = sensors & 1;
            k.CfgRearSensorLeft = (sensors >> 1) & 1;
            k.CfgRearSensorRight = (sensors >> 2) & 1;
            LevelValues v;
            for (uint16_t* field : {&v.NormalRear, &v.NormalFront, &v.UpperRear, &v.UpperFront, &v.LowerRear,
                                    &v.LowerFront, &v.LeftRightDifference})
                *field = in_.ConsumeIntegral<uint8_t>();
            const LevelCheckResult result = k.CheckLevelValues(v);
            answer = result == LevelCheckResult::GaveUp ? GiveUp : NoErrorShown;
            out += " check " + std::to_string(static_cast<int>(result));
            if (!isStandardEcuType(k.EcuTyp)) {
                FUZZ_CHECK(result == LevelCheckResult::GaveUp && served_.size() == servedFrom);
            } else if (result != LevelCheckResult::GaveUp) {
                // Tolerances: front 0xD6 byte 0, rear 0xD7 byte 0, left-right 0xD7 byte 1.
                const Served* front = lastLocalIdRead(served_, servedFrom, 0xD6);
                const Served* rear = lastLocalIdRead(served_, servedFrom, 0xD7);
                FUZZ_CHECK(front && rear && decodable(op, *front) && decodable(op, *rear));
                const bool acceptable = levelValuesAcceptable(k, v, front->data[2], rear->data[2], rear->data[3]);
                FUZZ_CHECK((result == LevelCheckResult::Acceptable) == acceptable);
                FUZZ_CHECK(acceptable == (boxes_->shown.size() == boxesFrom));
            }
            break;
        }
        case Op::CalibrationStep: {
            const uint8_t before = in_.ConsumeIntegralInRange<uint8_t>(0, 6);
            const uint8_t type = in_.ConsumeIntegralInRange<uint8_t>(0, 2);
            uint8_t step = before;
            answer = k.CalibrationStep(step, type);
            out += " step " + std::to_string(step);
            if (answer == NoErrorShown && isStandardEcuType(k.EcuTyp)) {
                if (type != 1 && before != 3) {
                    FUZZ_CHECK(step == (before == 1 || before == 2 ? before + 1 : before));
                } else {
                    // Stored: 5 for a level block whose check byte holds, else 0.
                    const std::optional<bool> valid = levelBlockValidIn(served_, attemptFrom_);
                    FUZZ_CHECK(valid.has_value());
                    FUZZ_CHECK(step == (*valid ? 5 : 0));
                }
            } else {
                FUZZ_CHECK(step == before);
            }
            break;
        }
        case Op::CalibrationResult: {
            retryAnswer = false;
            const bool valid = k.CheckCalibrationResult();
            out += " valid " + std::to_string(valid);
            bool allRead = isStandardEcuType(k.EcuTyp);
            for (uint8_t id = 0xC7; id <= 0xCC && allRead; ++id) {
                const Served* s = lastLocalIdRead(served_, servedFrom, id);
                allRead = s && decodable(op, *s);
            }
            FUZZ_CHECK(valid == (allRead && levelBlockValidIn(served_, servedFrom).value_or(false)));
            break;
        }
        case Op::WriteTilt: {
            TiltValues values;
            values.Tilt = in_.ConsumeIntegral<uint8_t>();
            values.TiltArrested = in_.ConsumeIntegral<uint8_t>();
            answer = k.WriteTiltValues(values);
            // The bytes written move from the records read before the first write of the
            // operation (its repeats go on from them), when this operation read them.
            const size_t firstWrite = firstLocalIdWrite(served_, opServedFrom_, 0xE8);
            const Served* d0 = nullptr;
            const Served* e8 = nullptr;
            const Served* e9 = nullptr;
            for (size_t i = opServedFrom_; i < firstWrite; ++i) {
                const Served& s = served_[i];
                if (s.command != kCmdMessage || s.request.size() < 3 || s.request[0] != 0x82 ||
                    s.request[1] != kReadLocalId)
                    continue;
                if (s.request[2] == kParameterCheckId) d0 = &s;
                if (s.request[2] == 0xE8) e8 = &s;
                if (s.request[2] == 0xE9) e9 = &s;
            }
            const auto wroteE8 = writtenRecord(served_, servedFrom, 0xE8);
            const auto wroteE9 = writtenRecord(served_, servedFrom, 0xE9);
            const auto wroteD0 = writtenRecord(served_, servedFrom, kParameterCheckId);
            if (d0 && e8 && e9 && firstWrite < served_.size()) {
                FUZZ_CHECK(decodable(op, *d0) && decodable(op, *e8) && decodable(op, *e9));
                if (wroteE8) FUZZ_CHECK(*wroteE8 == (std::array<uint8_t, 2>{e8->data[2], static_cast<uint8_t>(values.TiltArrested)}));
                if (wroteE9) FUZZ_CHECK(*wroteE9 == (std::array<uint8_t, 2>{static_cast<uint8_t>(values.Tilt), e9->data[3]}));
                if (wroteD0) {
                    const uint8_t check = static_cast<uint8_t>(d0->data[2] - e8->data[3] - e9->data[2] +
                                                               values.TiltArrested + values.Tilt);
                    FUZZ_CHECK(*wroteD0 == (std::array<uint8_t, 2>{check, d0->data[3]}));
                }
            }
            // A repeat went on where the attempt before failed: what that one wrote counts too.
            if (answer == NoErrorShown && isTiltEcuType(k.EcuTyp))
                FUZZ_CHECK(writtenRecord(served_, attemptFrom_, 0xE8) && writtenRecord(served_, attemptFrom_, 0xE9) &&
                           writtenRecord(served_, attemptFrom_, kParameterCheckId));
            break;
        }
        case Op::WriteLevelValues: {
            LevelValues v;
            for (uint16_t* field : {&v.NormalRear, &v.NormalFront, &v.UpperRear, &v.UpperFront, &v.LowerRear,
                                    &v.LowerFront, &v.LeftRightDifference})
                *field = in_.ConsumeIntegral<uint8_t>();
            answer = k.WriteLevelValues(v);
            break;
        }
        case Op::WritePressureOffset:
            answer = k.WritePressureOffset(in_.ConsumeIntegral<uint8_t>());
            break;
        case Op::PressureZero:
            answer = k.CalibratePressureZero();
            break;
        case Op::DriveLevelValves: {
            const uint8_t how = in_.ConsumeIntegral<uint8_t>();
            answer = k.DriveLevelValves(how % 3, {uint8_t(how & 4), uint8_t(how & 8), uint8_t(how & 16), uint8_t(how & 32)},
                                        {uint8_t(how & 64), uint8_t(how & 128)});
            break;
        }
        case Op::kCount:
            break;
    }

    out += " answer " + std::to_string(answer) + " code " + std::to_string(k.LetzterFehlercode);
    note(out);
    lastAnsweredRepeat_ = answer == RepeatOperation;
    if (retryAnswer) {
        checkAnswer(op, answer, servedFrom, shownFrom, writesFrom, boxesFrom);
    } else {
        // The low-level calls show nothing: their code is the whole answer.
        FUZZ_CHECK(errors_->shown.size() == shownFrom);
        for (size_t i = servedFrom; i < served_.size(); ++i)
            if (!decodable(op, served_[i])) FUZZ_CHECK(k.LetzterFehlercode != 0);
    }
    return answer;
}

std::string EcuRun::run() {
    framed_ = in_.ConsumeBool();
    generation_ = framed_ && in_.ConsumeBool() ? 2 : 1;
    const int repeats = in_.ConsumeIntegralInRange<int>(0, 3);
    const size_t typeIndex = in_.ConsumeIntegralInRange<size_t>(0, kStandardEcuTypes.size());
    const uint32_t ecuType = typeIndex < kStandardEcuTypes.size()
                                 ? kStandardEcuTypes[typeIndex]
                                 : in_.ConsumeIntegralInRange<uint32_t>(0, 0xFFFFFF);
    const uint8_t flags = in_.ConsumeIntegral<uint8_t>();
    const int operations = in_.ConsumeIntegralInRange<int>(1, 4);
    std::vector<Op> ops;
    for (int i = 0; i < operations; ++i)
        ops.push_back(static_cast<Op>(in_.ConsumeIntegralInRange<int>(0, static_cast<int>(Op::kCount) - 1)));

    auto owned = std::make_unique<ScriptedLink>(framed_, &clock_);
    link_ = owned.get();
    link_->onWrite = [this](const Bytes& written, ScriptedLink& link) { answer(written, link); };
    DiagDriver driver(clock_);
    driver.attachLink(std::move(owned));
    driver.setGeneration(generation_);

    // The layer's table over this driver, as exportedJed677Calls binds it to the process-wide one.
    Jed677Calls calls;
    calls.JED677OpenDiagDriver = [](const char*, const char*, uint8_t) { return DIAG_ERR_NOT_OPEN; };
    calls.JED677Config = [&driver](uint16_t a, uint16_t b, uint16_t c) { return driver.jed677Config(a, b, c); };
    calls.JED677AppVersion = [&driver](char* buffer, uint32_t size) { return driver.jed677AppVersion(buffer, size); };
    calls.JED677StartCommunication = [&driver](uint32_t, uint8_t address, uint16_t* baud, uint16_t* word) {
        return driver.jed677StartCommunication(address, *baud, *word);
    };
    calls.JED677Ident = [&driver](JED677IdentData* ident, int32_t words[4]) { return driver.jed677Ident(*ident, words); };
    calls.JED677SendData = [&driver](uint16_t* length, uint8_t* message, uint32_t capacity) {
        return driver.jed677SendData(*length, message, capacity);
    };
    calls.JED677StopCommunication = [&driver] { return driver.jed677StopCommunication(); };
    // The interface stays open: the restart after a clear opens it again through the opener,
    // which here finds it open, so the new session reaches the same scripted ECU.
    calls.JED677CloseDiagDriver = [] { return 0; };

    ScriptedGiveUp errors(repeats, served_, *link_);
    errors_ = &errors;
    ScriptedMessageBoxes boxes;
    boxes_ = &boxes;
    static const std::string ini = (fuzz::freshFolder() / "KELT.INI").string();  // never written
    DiagAttrStruct attr;
    attr.AppIni = ini;
    const uint8_t demoMode = 0;
    KELTInterface kelt(std::move(calls), errors, attr, demoMode, vin_);
    kelt.setClock(clock_);
    NoWait wait;
    kelt.setWaitDialog(&wait);
    InputOpener opener(in_);
    kelt.setInterfaceOpener(&opener);
    opener_ = &opener;
    kelt_ = &kelt;
    kelt.EcuTyp = ecuType;
    kelt.AsianStyle = flags & 1;
    kelt.CfgPressureSensor = (flags >> 1) & 1;
    kelt.CfgTiltSensor = (flags >> 2) & 1;
    kelt.CfgAxleInputsSwapped = (flags >> 3) & 1;
    kelt.CfgKneelingAutoManual = (flags >> 4) & 1;
    kelt.CfgDoorContactUbatt = (flags >> 5) & 1;
    kelt.CfgSidewalkMakeContact = (flags >> 6) & 1;

    for (Op op : ops) {
        opServedFrom_ = served_.size();
        // The caller repeats while the dialog asks it to, as every window does.
        for (int attempt = 0; attempt < 5 && runOne(op) == RepeatOperation; ++attempt) {
        }
    }
    for (const Bytes& w : link_->writes()) {
        for (uint8_t b : w) transcript_ += std::to_string(b) + ",";
        transcript_ += "\n";
    }
    for (const Shown& s : errors.shown) transcript_ += "shown " + std::to_string(s.code) + "\n";
    driver.attachLink(nullptr);
    return transcript_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string asSent = EcuRun(data, size, false).run();
    // The bytes behind each reply's own length changed: nothing the layer does may differ.
    const std::string changedBehind = EcuRun(data, size, true).run();
    if (asSent != changedBehind || std::getenv("FUZZ_ECU_TRACE"))
        std::fprintf(stderr, "as sent:\n%s\nchanged behind the replies:\n%s\n", asSent.c_str(),
                     changedBehind.c_str());
    FUZZ_CHECK(asSent == changedBehind);
    return 0;
}
