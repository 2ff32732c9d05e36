/*
 * Implements the ECU command layer. Each operation builds a request in an EcuMessage and sends it
 * through SendRequest to the driver's JED677 calls. It then checks the reply's length, decodes it
 * into the connection state, and passes any non-zero status to report(), which returns the user's
 * dialog answer. LetzterFehlercode, requestsSent_, silentErrors_, asideDepth_ and progress_ are
 * shared by all operations. Operations of several requests use Requests, which after a Repeat
 * resumes at the request that failed by matching progress_. ConnectEcu fills the identifier that
 * DeriveEcuType turns into EcuTyp, and the identification and configuration reads then check that
 * EcuTyp.
 */
#include "KELTInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "BeforeModalWindow.h"
#include "DiagDr32.h"
#include "EcuAddress.h"
#include "MessageBox.h"
#include "ProfileFile.h"
#include "ProgramModes.h"
#include "StringTable.h"

// While this is null, OpenDiagInterface throws std::logic_error instead of opening anything.
KELTInterface* KELTInterfaceObj = nullptr;

namespace {

constexpr uint8_t kOneByteEnd = 0x80;
// Marks the first byte as a header-form message: WriteLocalId adds the length to it, and
// SendRequest tests it to recognise actuation requests and header-form refusals.
constexpr uint8_t kHeaderBit = 0x80;
// In a header-form reply this is byte 1 of a refusal, which SendRequest turns into a status code.
constexpr uint8_t kNegativeReply = 0x05;
constexpr uint8_t kServiceReadLocalId = 0x14;
constexpr uint8_t kServiceWriteLocalId = 0x13;
constexpr uint8_t kServiceIdentification = 0x02;
constexpr uint8_t kServiceSoftwareRelease = 0x40;
constexpr uint8_t kLocalIdIdentifier1 = 0x70;
constexpr uint8_t kLocalIdIdentifier2 = 0x71;
constexpr uint8_t kLocalIdConfiguration1 = 0xD1;
constexpr uint8_t kLocalIdConfiguration2 = 0xD2;
constexpr uint8_t kIdentifierFamily = 0x10;
// The one type whose configuration bit c5 decides AsianStyle, whose pressure-sensor bit is not
// taken and whose outputs follow AsianStyle.
constexpr uint32_t kTypeAsian = 0x107420;
constexpr std::size_t kAppVersionSize = 128;
// The longest message a header byte can announce: 0xFF, then 127 bytes.
constexpr std::size_t kMaxMessageData = 127;

// Ids handed to LoadStr for the configuration lines and the support messages.
enum StringId {
    IdRearAxleBoth = 20034,
    IdRearAxleOnly = 20035,
    IdTwoSensorAxle = 20036,
    IdOneSensorAxle = 20037,
    IdLsvControl = 20043,
    IdPeripheryDetection = 20053,
    IdPressureSensor = 20054,
    IdAscertainedIdentifier = 20055,
    IdNotSupported = 20056,
    IdUpdateProgram = 20057,
    IdAsianStyle = 20109,
    IdEuropeanStyle = 20110,
    IdTiltFunction = 20111,
};

// Bits count from 0 at the least significant end: bit(0x20, 5) is true.
bool bit(uint8_t value, unsigned n) { return ((value >> n) & 1u) != 0; }

// Eight lower-case hex digits in array order: {0x10, 0x78, 0x01, 0x00} gives "10780100". The
// 16-byte buffer holds the eight digits and the terminator.
std::string hexIdentifier(const std::array<uint8_t, 4>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// High nibble, then low nibble, each followed by a dot: 0x76 gives "7.6.".
std::string nibbles(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%01X.%01X.", value >> 4, value & 0x0F);
    return text;
}

}  // namespace

// Linear search over the eleven entries of kStandardEcuTypes.
bool isStandardEcuType(uint32_t type) {
    return std::find(kStandardEcuTypes.begin(), kStandardEcuTypes.end(), type) !=
           kStandardEcuTypes.end();
}

// At most kCapacity - 1 bytes are copied so the end byte always fits. An empty list gives the
// single byte 0x80 with length 1.
EcuMessage EcuMessage::request(std::initializer_list<uint8_t> message) {
    EcuMessage m;
    std::size_t n = std::min(message.size(), kCapacity - 1);
    std::copy_n(message.begin(), n, m.bytes.begin());
    m.bytes[n] = kOneByteEnd;
    m.length = static_cast<uint16_t>(n + 1);
    return m;
}

// Only references to the program's state are kept, so they must outlive the object. The clock
// defaults to the steady clock until setClock replaces it.
KELTInterface::KELTInterface(Jed677Calls calls, ErrorReporter& errors, DiagAttrStruct& attr,
                             const uint8_t& demoMode, std::string& vehicleVIN)
    : calls_(std::move(calls)),
      errors_(errors),
      attr_(attr),
      demoMode_(demoMode),
      vehicleVIN_(vehicleVIN),
      clock_(&SteadyClock::instance()) {}

// demoMode_ is a reference, so the current DemoModus is read at every call.
bool KELTInterface::demo() const { return demoMode_ != 0; }

// The code is stored before anything else, so a silent failure still leaves it readable. A zero
// code also goes to FehlerAnzeigen, and its answer is returned.
int KELTInterface::report(int32_t code) {
    LetzterFehlercode = code;
    if (code != 0 && silentErrors_ > 0) return GiveUp;
    // The error dialog is a modal window: what must happen before one happens first.
    if (code != 0) aside(beforeModalWindow);
    return errors_.FehlerAnzeigen(code);
}

// SilentErrors is constructed before PutBack, so it is destroyed after it: errors stay silent
// while the code and trace are put back. Only the outermost aside switches briefWhileSilent on and
// off.
void KELTInterface::aside(const std::function<void()>& work) {
    SilentErrors silent(*this);
    const int32_t code = LetzterFehlercode;
    const Jed677Trace trace = calls_.readTrace ? calls_.readTrace() : Jed677Trace{};
    // Asides nest (a release inside the one before an error dialog): the outermost one decides.
    if (asideDepth_++ == 0 && calls_.briefWhileSilent) calls_.briefWhileSilent(true);
    // The restore sits in a destructor so it runs even when work throws. trace refers to the local
    // declared above, which outlives this object.
    struct PutBack {
        ~PutBack() {
            if (--kelt.asideDepth_ == 0 && kelt.calls_.briefWhileSilent) kelt.calls_.briefWhileSilent(false);
            if (kelt.calls_.restoreTrace) kelt.calls_.restoreTrace(trace);
            kelt.LetzterFehlercode = code;
        }
        KELTInterface& kelt;
        const Jed677Trace& trace;
        int32_t code;
    } putBack{*this, trace, code};
    work();
}

// Earlier progress is taken over only for the same sequence with equal input and no request sent
// since it was kept. progress_ is cleared in every case, so stale progress can never apply to a
// later attempt.
KELTInterface::Requests::Requests(KELTInterface& kelt, Sequence sequence,
                                  std::vector<uint8_t> input, int incompleteText)
    : kelt_(kelt), sequence_(sequence), input_(std::move(input)), incompleteText_(incompleteText) {
    if (kelt_.progress_ && kelt_.progress_->sequence == sequence_ && kelt_.progress_->input == input_ &&
        kelt_.progress_->requestsSent == kelt_.requestsSent_) {
        start_ = kelt_.progress_->failed;
        dataChanged_ = kelt_.progress_->dataChanged;
        kept_ = std::move(kelt_.progress_->kept);
    }
    kelt_.progress_.reset();
}

void KELTInterface::Requests::send(Kind kind, const std::function<int32_t()>& request) {
    // The index advances for skipped requests too, so indices line up across attempts. If attempt
    // one fails at index 2, progress keeps failed = 2, and attempt two skips indices 0 and 1 and
    // sends from 2. After the first failure, code_ stays set and every later request is skipped.
    const std::size_t index = next_++;
    if (code_ != 0 || index < start_) return;
    code_ = request();
    // A write the ECU refused changed nothing; one that got no answer may have.
    const bool refused = code_ == JED677_NEGATIVE_ANSWER || code_ == KELT_ERR_UNDERVOLTAGE;
    // A write that failed without a refusal, such as a time-out, still counts as a possible
    // change.
    if (kind == Writes && !refused) dataChanged_ = true;
    if (code_ != 0) failedAt_ = index;
}

void KELTInterface::Requests::writeRecords(uint8_t firstId, std::size_t ids, std::span<const uint8_t> block) {
    for (std::size_t i = 0; i < ids; ++i)
        send(Writes, [&, i] {
            uint16_t position = static_cast<uint16_t>(2 * i);
            return kelt_.WriteLocalId(static_cast<uint8_t>(firstId + i), 2, position, block);
        });
}

int KELTInterface::Requests::finish() {
    // A success also goes through report, which stores code 0 in LetzterFehlercode.
    const int answer = kelt_.report(code_);
    if (answer == RepeatOperation) {
        // The current requestsSent_ is kept, so any request sent before the caller repeats voids
        // this progress.
        kelt_.progress_ =
            Progress{sequence_, input_, kelt_.requestsSent_, failedAt_, dataChanged_, std::move(kept_)};
    } else if (answer == GiveUp && dataChanged_ && incompleteText_ != 0 && kelt_.silentErrors_ == 0) {
        MsgBox(LoadStr(incompleteText_), kelt_.attr_.Anwendungstitel, MB_ICONWARNING | MB_OK);
    }
    return answer;
}

std::string KELTInterface::programFolder() const {
    // An empty setting falls back to the folder of the running program file.
    if (!programFolder_.empty()) return programFolder_;
    return SystemApplicationEnvironment::instance().programFile().parent_path().string();
}

// --- the connection -------------------------------------------------------------------------

int32_t KELTInterface::OpenInterface() {
    if (demo()) return 0;
    BusyCursorScope busy(busyCursor_);
    const std::string folder = programFolder();
    // The port name comes from DiagAttr; the driver's status is both stored and returned.
    LetzterFehlercode =
        calls_.JED677OpenDiagDriver(attr_.Schnittstellenname.c_str(), folder.c_str(), 1);
    return LetzterFehlercode;
}

// The port argument is ignored; the object's own port setting is used.
int32_t OpenDiagInterface(const std::string& /*portName*/) {
    if (!KELTInterfaceObj) throw std::logic_error("OpenDiagInterface: no KELTInterfaceObj");
    return KELTInterfaceObj->OpenInterface();
}

ConnectResult KELTInterface::ConnectEcu() {
    ConnectResult result;
    // A tilt save or a repeat left unfinished belongs to the connection it was started on.
    tiltSave_.reset();
    progress_.reset();
    if (demo()) {
        KommunikationGestartet = 1;
        DiagnoseAktiv = 1;
        EcuIdentBytes = kDemoIdentBytes;
        EcuDiagnosticIdentification = hexIdentifier(EcuIdentBytes);
        return result;
    }

    // Typed on the settings page as decimal or 0x-hexadecimal; a text that is no address gives 16.
    const uint8_t address = readEcuAddress(ProfileFile(attr_.AppIni));

    // A configuration failure is reported at once, and communication is not started.
    int32_t code = calls_.JED677Config(100, 10, 500);
    if (code != 0) {
        result.answer = report(code);
        return result;
    }

    // The buffer is zero-filled, and its last byte is forced to zero, so a driver that fills all
    // 128 bytes still leaves a terminated string.
    char version[kAppVersionSize] = {};
    calls_.JED677AppVersion(version, sizeof version);
    version[kAppVersionSize - 1] = '\0';
    attr_.SchnittstellenAppVersion = version;

    uint16_t baud = 0;
    uint16_t word = 0;
    // A failure here is only stored, not reported, so ConnectResult can carry it unshown.
    code = calls_.JED677StartCommunication(255, address, &baud, &word);
    if (code != 0) {
        // Shown by the caller: the start dialog at the start of the diagnosis, the retry dialog
        // in the restart.
        LetzterFehlercode = code;
        result.startFailure = code;
        return result;
    }

    JED677IdentData ident{};
    // The driver fills four int32 words, and only the low byte of each is kept.
    int32_t words[4] = {0, 0, 0, 0};
    code = calls_.JED677Ident(&ident, words);
    if (code != 0) {
        result.answer = report(code);
        return result;
    }
    // The ECU sends its identifier last byte first.
    EcuIdentBytes = {static_cast<uint8_t>(words[3]), static_cast<uint8_t>(words[2]),
                     static_cast<uint8_t>(words[1]), static_cast<uint8_t>(words[0])};

    // For family 0x10 the identifier from JED677Ident is kept, apart from a last byte of 0x37,
    // which becomes 0x00. Otherwise all four bytes are replaced from local ids 0x70 and 0x71.
    if (EcuIdentBytes[0] == kIdentifierFamily) {
        if (EcuIdentBytes[3] == 0x37) EcuIdentBytes[3] = 0x00;
    } else {
        // ECUs of this kind keep their identifier in two local ids.
        EcuMessage reply;
        code = RequestLocalId(reply, kLocalIdIdentifier1);
        // Bytes 2 and 3 are read below, so a reply shorter than four bytes is a bad reply.
        if (code == 0 && reply.length < 4) code = DIAG_ERR_BAD_REPLY;
        if (code != 0) {
            result.answer = report(code);
            return result;
        }
        EcuIdentBytes[0] = static_cast<uint8_t>(reply[2] - 0x27);
        EcuIdentBytes[1] = reply[3];
        code = RequestLocalId(reply, kLocalIdIdentifier2);
        if (code == 0 && reply.length < 3) code = DIAG_ERR_BAD_REPLY;
        if (code != 0) {
            result.answer = report(code);
            return result;
        }
        EcuIdentBytes[2] = reply[2];
        EcuIdentBytes[3] = 0;
    }

    // Reached only on success, so the identifier text and KommunikationGestartet are never set for
    // a failed connection.
    EcuDiagnosticIdentification = hexIdentifier(EcuIdentBytes);
    LetzterFehlercode = 0;
    KommunikationGestartet = 1;
    return result;
}

int KELTInterface::ConnectEcuAtStart(EcuStartErrorDialog& dialog) {
    ConnectResult result;
    {
        // The busy cursor is scoped to the connection only, so the start dialog opens without it.
        BusyCursorScope busy(busyCursor_);
        result = ConnectEcu();
    }
    // A start failure has not been shown yet, so it is shown once here. Other failures were
    // already reported inside ConnectEcu.
    if (result.startFailure != 0) return retryAnswerOf(dialog.Execute(result.startFailure));
    return result.answer;
}

int KELTInterface::DisconnectEcu() {
    // Cleared before the demo check, so demo mode clears it too.
    KommunikationGestartet = 0;
    if (demo()) return 0;
    calls_.JED677StopCommunication();
    // Through report: a close while errors are silent (the process ending) asks nothing.
    return report(calls_.JED677CloseDiagDriver());
}

int KELTInterface::StopDiagnosis() {
    // Unlike DisconnectEcu, demo mode returns here with KommunikationGestartet left as it was.
    if (demo()) return 0;
    return DisconnectEcu();
}

// --- requests ---------------------------------------------------------------------------------

int32_t KELTInterface::SendRequest(uint16_t& length, uint8_t* buffer, std::size_t capacity) {
    if (demo()) return 0;
    // The room handed to the driver is capped at UINT32_MAX so it fits the driver's 32-bit size.
    const uint32_t room = static_cast<uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
    // Every request handed to the driver is counted, which is how Requests notices requests sent
    // between a Repeat and its retry.
    ++requestsSent_;
    // A header-form request with the actuation service gets its off frame prepared first. It is
    // counted even if the send then fails.
    if (length >= 2 && (buffer[0] & kHeaderBit) && buffer[1] == kServiceActuation) {
        prepareEmergencyOff(buffer[0]);
        ++actuationRequestsSent_;
    }
    int32_t code = calls_.JED677SendData(&length, buffer, room);
    // The reply has replaced the request in the buffer, so bytes 0 and 1 are now the reply's
    // header and service.
    if (code == 0 && length >= 2 && (buffer[0] & kHeaderBit) && buffer[1] == kNegativeReply) {
        // A refusal in header form: 0x82 0x05 0x02 is undervoltage, any other is the same
        // refusal as the one-byte negative reply.
        const bool undervoltage = length >= 3 && buffer[0] == 0x82 && buffer[2] == 0x02;
        code = undervoltage ? KELT_ERR_UNDERVOLTAGE : JED677_NEGATIVE_ANSWER;
    }
    LetzterFehlercode = code;
    return code;
}

void KELTInterface::prepareEmergencyOff(uint8_t header) {
    if (!calls_.JED677PrepareEmergencyMessage) return;
    EcuMessage off;
    // Apart from the header and service, every byte stays zero from the EcuMessage initialiser,
    // giving the off request.
    off.bytes[0] = header;
    off.bytes[1] = kServiceActuation;
    calls_.JED677PrepareEmergencyMessage(off.bytes.data(), static_cast<uint32_t>(off.bytes.size()));
}

int32_t KELTInterface::SendEmergencyOff() {
    // Does nothing and returns 0 in demo mode or when the driver table lacks the call.
    if (demo() || !calls_.JED677SendEmergencyMessage) return 0;
    return calls_.JED677SendEmergencyMessage();
}

int32_t KELTInterface::SendRequest(EcuMessage& message) {
    return SendRequest(message.length, message.bytes.data(), message.bytes.size());
}

int32_t KELTInterface::exchange(EcuMessage& message, uint16_t minLength) {
    int32_t code = SendRequest(message);
    // Demo mode leaves the buffer untouched, so its length is not judged.
    if (code == 0 && !demo() && message.length < minLength) code = DIAG_ERR_BAD_REPLY;
    LetzterFehlercode = code;
    return code;
}

int32_t KELTInterface::RequestLocalId(EcuMessage& message, uint8_t id) {
    if (demo()) return 0;
    // Builds [0x82 0x14 id] with length 3, without the 0x80 end byte. The reply overwrites it.
    message.bytes[0] = 0x82;
    message.bytes[1] = kServiceReadLocalId;
    message.bytes[2] = id;
    message.length = 3;
    return SendRequest(message);
}

int32_t KELTInterface::ReadLocalId(uint8_t id, uint16_t& position,
                                   std::span<uint8_t> destination) {
    if (demo()) return 0;
    EcuMessage reply;
    int32_t code = RequestLocalId(reply, id);
    if (code == 0 && reply.length < 2) code = DIAG_ERR_BAD_REPLY;
    if (code == 0) {
        // The record is everything after the header and service bytes.
        const std::size_t count = reply.length - 2u;
        // position is checked first, so destination.size() - position cannot wrap. With size 8 and
        // position 6, a two-byte record fits and moves position to 8, while a three-byte record
        // gives DIAG_ERR_BUFFER_TOO_SMALL.
        if (position > destination.size() || count > destination.size() - position)
            code = DIAG_ERR_BUFFER_TOO_SMALL;
        else {
            std::copy_n(reply.bytes.begin() + 2, count, destination.begin() + position);
            position = static_cast<uint16_t>(position + count);
        }
    }
    LetzterFehlercode = code;
    return code;
}

int32_t KELTInterface::WriteLocalId(uint8_t id, uint8_t count, uint16_t& position,
                                    std::span<const uint8_t> source) {
    if (demo()) return 0;
    if (position > source.size() || count > source.size() - position) {
        LetzterFehlercode = DIAG_ERR_BUFFER_TOO_SMALL;
        return LetzterFehlercode;
    }
    // Counts above 125 are refused. The service and id already use two of the 127 data bytes a
    // header can announce.
    if (count + 2u > kMaxMessageData) {
        LetzterFehlercode = DIAG_ERR_REQUEST_TOO_LONG;
        return LetzterFehlercode;
    }
    EcuMessage message;
    // The header counts the service, the id and the data (0x84 for the usual two bytes).
    message.bytes[0] = static_cast<uint8_t>(kHeaderBit + 2 + count);
    message.bytes[1] = kServiceWriteLocalId;
    message.bytes[2] = id;
    std::copy_n(source.begin() + position, count, message.bytes.begin() + 3);
    // For the usual two bytes the message is 0x84 0x13 id d0 d1 0x80, with length 6.
    message.bytes[3 + count] = kOneByteEnd;
    message.length = static_cast<uint16_t>(count + 4);
    // The position advances before sending, so it moves even when the write then fails.
    position = static_cast<uint16_t>(position + count);
    return SendRequest(message);
}

int32_t KELTInterface::ReadLocalIdRecord(uint8_t id, LocalIdRecord& record) {
    if (demo()) return 0;
    EcuMessage reply;
    int32_t code = RequestLocalId(reply, id);
    // Byte 1 is not judged: ECUs answer 0x54 or echo the service. A refusal is shorter.
    if (code == 0 && reply.length != 2 + record.size()) code = DIAG_ERR_BAD_REPLY;
    if (code == 0) std::copy_n(reply.bytes.begin() + 2, record.size(), record.begin());
    LetzterFehlercode = code;
    return code;
}

int32_t KELTInterface::WriteLocalIdRecord(uint8_t id, const LocalIdRecord& record) {
    // Always writes the whole record, starting at position 0.
    uint16_t position = 0;
    return WriteLocalId(id, static_cast<uint8_t>(record.size()), position, record);
}

// --- identification and configuration ---------------------------------------------------------

int KELTInterface::ReadIdentification() {
    if (demo()) {
        EcuProductNumber = kDemoProductNumber;
        EcuDateOfProduction = kDemoDateOfProduction;
        EcuSoftwareVersion = kDemoSoftwareVersion;
        vehicleVIN_ = kDemoVehicleVIN;
        return 0;
    }
    // A non-zero answer from the fault read ends the operation, and no identification request is
    // sent.
    const int answer = UpdateCurrentFault();
    if (answer != 0) return answer;

    if (!isStandardEcuType(EcuTyp)) {
        vehicleVIN_.clear();
        return report(KELT_ERR_NOT_SUPPORTED);
    }

    // Sends [0x02 0x80]. The reply must reach byte 9, since bytes 4 to 9 are decoded.
    EcuMessage message = EcuMessage::request({kServiceIdentification});
    // Bytes 4 to 9 carry the part number, the software version and the production date.
    if (int32_t code = exchange(message, 10); code != 0) return report(code);
    const uint8_t b4 = message[4], b5 = message[5], b6 = message[6];
    const uint8_t b7 = message[7], b8 = message[8], b9 = message[9];

    char text[64];
    // The first group is 10 bits from b4 and the low bits of b5; the second is b5's upper six bits
    // plus b6 times 64, masked to 10 bits; the last is b6's high nibble. For example, b4 = 0x2E,
    // b5 = 0xD5 and b6 = 0x01 give "302 117 0".
    std::snprintf(text, sizeof text, "%s %03d %03d %01d",
                  bit(b9, 7) ? kPartPrefixBit7Set : kPartPrefixBit7Clear,
                  (b4 + b5 * 256) & 0x3FF, ((b5 >> 2) + b6 * 64) & 0x3FF, b6 >> 4);
    EcuProductNumber = text;
    // Year from b8's top two bits plus 19, then b9 without bit 7, then week b8 & 0x3F. For
    // example, b8 = 0x58 and b9 = 0x04 give "2004-W24".
    std::snprintf(text, sizeof text, "%02d%02d-W%02d", (b8 >> 6) + 19, b9 & 0x7F, b8 & 0x3F);
    EcuDateOfProduction = text;
    EcuSoftwareVersion = nibbles(b7);

    message = EcuMessage::request({kServiceSoftwareRelease});
    if (int32_t code = exchange(message, 3); code != 0) return report(code);
    // The two nibble pairs join up: 0x76 and then 0x00 give "7.6.0.0.".
    EcuSoftwareVersion += nibbles(message[2]);

    vehicleVIN_.clear();
    // After both exchanges succeeded LetzterFehlercode is 0, so the error handler is called with
    // 0.
    return report(LetzterFehlercode);
}

void KELTInterface::resetCapabilityFlags() {
    // CfgAxleInputsSwapped, CfgKneelingAutoManual and CfgDoorContactUbatt keep their values
    // until the configuration bytes are decoded.
    CfgFrontAxle = CfgRearSensorLeft = CfgRearSensorRight = 0;
    CfgValve1WSLeft = CfgValve1WSRight = CfgValve2WSLeft = CfgValve2WSRight = 0;
    CfgPeripheryDetection = CfgPressureSensor = CfgCrossThrottle = CfgMainThrottle = 0;
    CfgSidewalkMakeContact = CfgTiltSensor = CfgOutputs = CfgMeasuredValues = CfgAlbValve = 0;
    // setCapabilityFlags never touches these four, so they stay 1 once reset.
    CfgLampTest = CfgSwitches = CfgPressureData = CfgLeftRightDifference = 1;
}

// Flags taken only for some types keep their reset value for the others. Example: with EcuTyp
// 0x107801 and the demo bytes a = 2, b = 4, c = 11, d = 16, CfgFrontAxle, CfgPressureSensor,
// CfgCrossThrottle, CfgMainThrottle and CfgTiltSensor become 1, while CfgKneelingAutoManual,
// CfgDoorContactUbatt and CfgSidewalkMakeContact become 0.
void KELTInterface::setCapabilityFlags(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint32_t type = EcuTyp;
    AsianStyle = (type == kTypeAsian && !bit(c, 5)) ? 1 : 0;

    CfgFrontAxle = bit(a, 1);
    CfgRearSensorLeft = CfgRearSensorRight = 1;
    CfgValve1WSLeft = CfgValve1WSRight = CfgFrontAxle;
    CfgValve2WSLeft = CfgValve2WSRight = 1;
    CfgAxleInputsSwapped = bit(a, 5);
    CfgPeripheryDetection = bit(a, 7);
    if (type != kTypeAsian) CfgPressureSensor = bit(b, 2);
    CfgKneelingAutoManual = bit(b, 3);
    CfgCrossThrottle = bit(c, 1);
    switch (type) {
        case 0x107001: case 0x107002: case 0x107004: case 0x107102:
        case 0x107103: case 0x107600: case 0x107801:
            CfgMainThrottle = bit(c, 0);
            break;
        default:
            break;
    }
    CfgDoorContactUbatt = bit(c, 7);
    if (type != 0x107001 && type != 0x107002) CfgSidewalkMakeContact = bit(d, 1);
    if (type == 0x107800 || type == 0x107801) CfgTiltSensor = bit(d, 4);
    CfgOutputs = type == kTypeAsian ? AsianStyle : 1;
}

int KELTInterface::ReadConfiguration() {
    // A repeat or give-up while reading the current fault is the answer of this operation too.
    const int answer = UpdateCurrentFault();
    if (answer != 0) return answer;

    // The flags are reset before any request, so a failed read leaves them reset rather than as
    // the last configuration had them.
    resetCapabilityFlags();
    uint8_t a = 2, b = 4, c = 11, d = 16;  // demo configuration bytes
    if (!demo()) {
        if (!isStandardEcuType(EcuTyp)) return report(KELT_ERR_NOT_SUPPORTED);
        CfgMeasuredValues = 1;
        EcuMessage reply;
        int32_t code = RequestLocalId(reply, kLocalIdConfiguration1);
        if (code == 0 && reply.length < 4) code = DIAG_ERR_BAD_REPLY;
        if (code != 0) return report(code);
        a = reply[2];
        b = reply[3];
        code = RequestLocalId(reply, kLocalIdConfiguration2);
        if (code == 0 && reply.length < 4) code = DIAG_ERR_BAD_REPLY;
        if (code != 0) return report(code);
        c = reply[2];
        d = reply[3];
    }
    CfgMeasuredValues = 1;
    setCapabilityFlags(a, b, c, d);
    // Demo mode reports nothing and answers 0.
    if (demo()) return 0;
    return report(LetzterFehlercode);
}

std::string KELTInterface::ReadConfigurationTexts() const {
    std::string text;
    // Each line ends with a newline, except the tilt line, which is appended last without one.
    auto line = [&text](int id) { text += LoadStr(id) + "\n"; };
    if (EcuTyp == kTypeAsian) line(AsianStyle == 1 ? IdAsianStyle : IdEuropeanStyle);
    if (CfgPeripheryDetection) line(IdPeripheryDetection);
    line(CfgFrontAxle == 1 ? IdRearAxleBoth : IdRearAxleOnly);
    if (CfgRearSensorLeft && CfgRearSensorRight) line(IdTwoSensorAxle);
    if (CfgFrontAxle) line(IdOneSensorAxle);
    if (CfgAlbValve) line(IdLsvControl);
    if (CfgPressureSensor) line(IdPressureSensor);
    if (CfgTiltSensor) text += LoadStr(IdTiltFunction);
    return text;
}

bool KELTInterface::CheckEcuSupported() {
    enum { Supported = 0, Older = 1, Unsupported = 2 };
    int state = Unsupported;
    // The loop stops at the first exact match. A table entry with the same first three bytes and a
    // smaller fourth byte gives Older, while a larger one leaves the state as it was. Example: 10
    // 78 01 05 matches 10 78 01 00 as Older, so it warns with the update text and returns true.
    for (const auto& entry : kSupportedDiagnosticIdentifiers) {
        if (state == Supported) break;
        if (!std::equal(entry.begin(), entry.begin() + 3, EcuIdentBytes.begin())) continue;
        if (entry[3] == EcuIdentBytes[3])
            state = Supported;
        else if (entry[3] < EcuIdentBytes[3])
            state = Older;
    }
    if (state == Supported) return true;
    const std::string text = LoadStr(IdAscertainedIdentifier) + hexIdentifier(EcuIdentBytes) +
                             "\n\n" + LoadStr(state == Older ? IdUpdateProgram : IdNotSupported);
    MsgBox(text, attr_.Anwendungstitel, MB_ICONWARNING | MB_OK);
    return state == Older;
}

void KELTInterface::DeriveEcuType() {
    // The first six hex digits are identifier bytes 0 to 2: "10780100" gives 0x107801. An empty or
    // non-hex text gives 0 from strtoul.
    const std::string digits = EcuDiagnosticIdentification.substr(0, 6);
    EcuTyp = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

int KELTInterface::ReportLastError(int /*functionNumber*/) { return ReportLastError(); }

int KELTInterface::ReportLastError() {
    // The code is cleared even in demo mode. Otherwise the error handler is called with 0 and its
    // answer is returned.
    LetzterFehlercode = 0;
    if (demo()) return 0;
    return errors_.FehlerAnzeigen(0);
}

void KELTInterface::InitSystemName() {
    SystemName = kSystemName;
    // The fault help then opens the same file as the main help.
    attr_.FspHilfeDatei = attr_.HilfeDatei;
}
