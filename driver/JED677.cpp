// The JED677 layer: the interface with its JED677 application, and the ECU behind it. Each call
// keeps its result as the driver's last status and returns it with the layer tag.
#include "JED677.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DiagDriver.h"

#include <cstddef>

// The layout JED677.h states for its callers.
static_assert(offsetof(JED677IdentData, identification7) == 26);
static_assert(offsetof(JED677IdentData, production) == 27);
static_assert(offsetof(JED677IdentData, identification10) == 37);
static_assert(offsetof(JED677IdentData, identification11) == 38);
static_assert(offsetof(JED677IdentData, furtherIdentification) == 39);

namespace {

constexpr const char* kBanner = "NVersModul_JED677_V3.22_2009-06-23()";
constexpr const char* kGeneration1Prefix = "JED-677 V2";
constexpr const char* kGeneration2Prefix = "DI2_DiagApp_V1";

constexpr uint8_t kCmdBios = 0x01;
constexpr uint8_t kCmdStartCommunication = 0x10;
constexpr uint8_t kCmdMessage = 0x11;
constexpr uint8_t kCmdFreeRunning = 0x12;
constexpr uint8_t kCmdReizImpuls = 0x13;
constexpr uint8_t kCmdConfig = 0x14;
constexpr uint8_t kSelectorStop = 0;
constexpr uint8_t kSelectorJed677 = 3;

constexpr uint8_t kMessageStop = 0x0F;
constexpr uint8_t kMessageIdent = 0x02;
constexpr uint8_t kMessageIdentWords = 0x08;
constexpr uint8_t kNegative = 0x05;
constexpr uint32_t kBaudClock = 10000000;

// The part-number families, chosen by bit 7 of reply byte 9.
constexpr const char* kPartPrefixSet = "100";
constexpr const char* kPartPrefixClear = "200";

// Bytes 0 to 11 of the [0x02] reply carry fixed fields; the further text starts at 12.
constexpr size_t kIdentFixedBytes = 12;
constexpr size_t kIdentWordsBytes = 6;

// A message's length from its header byte: bit 7 clear, the one byte; set, the low 7 bits count
// the bytes that follow.
size_t messageLength(uint8_t header) { return (header & 0x80) ? (header & 0x7Fu) + 1u : 1u; }

bool isStatusFrameCode(int32_t status) {
    return (static_cast<uint32_t>(status) & 0xFFFFFF00u) == static_cast<uint32_t>(DIAG_STATUS_FRAME);
}

}  // namespace

// Splits at the first three underscores and joins the second and third fields with a blank:
// "A_B_C" gives "B C", since a missing third underscore takes the rest. Fewer than two underscores
// give an empty text.
std::string DiagDriver::bannerVersion(const std::string& banner) {
    const size_t first = banner.find('_');
    if (first == std::string::npos) return {};
    const size_t second = banner.find('_', first + 1);
    if (second == std::string::npos) return {};
    const size_t third = banner.find('_', second + 1);
    return banner.substr(first + 1, second - first - 1) + " " +
           banner.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                 : third - second - 1);
}

// The last status keeps the untagged code, and only the returned value carries the layer tag. A
// value already returned from here must therefore not pass through again.
int32_t DiagDriver::jed677Result(int32_t status) {
    lastStatus_ = status;
    return SetErrorBit(status, DIAG_TAG_JED677);
}

// Any generation but 1, 0 included, picks the generation-2 image. Download flashes whatever is
// current, so this must run before it.
void DiagDriver::jed677ChooseImage() {
    selectBuiltInImage(generation_ == 1 ? BuiltInImageKind::Jed677Generation1
                                        : BuiltInImageKind::Generation2);
}

// --- opening and closing ----------------------------------------------------------------------

int32_t DiagDriver::jed677Open(const std::string& portName, const std::filesystem::path& folder,
                               uint8_t compare) {
    // The generation is read only after a successful open, because it decides both the image and
    // the prefix below.
    int32_t status = OpenDiagDriver(portName);
    if (status != 0) return jed677Result(status);
    jed677ChooseImage();
    // A non-zero flag makes Download flash when it finds that a flash is due, instead of only
    // reporting it.
    uint8_t flag = 1;
    status = Download(folder, generation_ == 1 ? kGeneration1Prefix : kGeneration2Prefix, flag,
                      compare, 0);
    if (status != 0) return jed677Result(status);
    // Generations other than 1 get the stop selector before the application is started with
    // selector 3.
    if (generation_ != 1) {
        status = AppStart(kSelectorStop);
        if (status != 0) return jed677Result(status);
    }
    return jed677Result(AppStart(kSelectorJed677));
}

int32_t DiagDriver::jed677CheckIfDownload(const std::string& portName,
                                          const std::filesystem::path& folder, uint8_t& flag,
                                          uint8_t compare) {
    // On success the connection is closed again, and CloseDiagDriver's own result is dropped. On
    // any failure it stays as the failing step left it.
    int32_t status = OpenDiagDriver(portName);
    if (status != 0) return jed677Result(status);
    jed677ChooseImage();
    status = Download(folder, generation_ == 1 ? kGeneration1Prefix : kGeneration2Prefix, flag,
                      compare, 0);
    if (status == 0) CloseDiagDriver(1);
    return jed677Result(status);
}

int32_t DiagDriver::jed677Close() { return jed677Result(CloseDiagDriver(1)); }

int32_t DiagDriver::jed677AppVersion(char* buffer, size_t size) {
    return jed677Result(AppVersion(buffer, size));
}

int32_t DiagDriver::jed677BiosStart() { return jed677Result(workRequest(kCmdBios)); }

// --- the ECU communication --------------------------------------------------------------------

int32_t DiagDriver::jed677StartCommunication(uint8_t ecuAddress, uint16_t& baud, uint16_t& word) {
    baud = 0;
    word = 0;
    const uint8_t data[1] = {ecuAddress};
    // The single data byte is the ECU address. The reply is expected in the shared work frame.
    const int32_t status = workRequest(kCmdStartCommunication, data, 1);
    if (status != 0) return jed677Result(status);
    // Divisor and word, two bytes each; the rate must be a number the 16-bit output can hold.
    if (workLength() < 4) return jed677Result(DIAG_ERR_BAD_REPLY);
    const uint8_t* reply = workData();
    // The divisor is big-endian in bytes 0 and 1. For example, 0x0100 gives 10000000 / 256 =
    // 39062. Any divisor below 153 would give more than 65535 and is refused.
    const uint32_t divisor = static_cast<uint32_t>((reply[0] << 8) | reply[1]);
    if (divisor == 0 || kBaudClock / divisor > 0xFFFF) return jed677Result(DIAG_ERR_BAD_REPLY);
    baud = static_cast<uint16_t>(kBaudClock / divisor);
    word = static_cast<uint16_t>((reply[2] << 8) | reply[3]);
    return jed677Result(0);
}

int32_t DiagDriver::jed677StopCommunication() {
    // Only if the interface has already gone silent does this bound the reply wait to
    // kClosingTimeoutMs. The earlier time-outs come back when the function returns.
    ClosingTimeouts closing(*this);
    const uint8_t stop[1] = {kMessageStop};
    int32_t status = workRequest(kCmdMessage, stop, 1);
    // The interface may answer the end of the communication with another command.
    if (status == DIAG_ERR_WRONG_COMMAND) status = 0;
    return jed677Result(status);
}

int32_t DiagDriver::jed677BriefWhileSilent(bool on) {
    // Switching on a second time keeps the first guard, so the time-outs saved when it was made
    // stay the ones restored. Switching off restores them.
    if (!on) brief_.reset();
    else if (!brief_) brief_.emplace(*this);
    return 0;
}

int32_t DiagDriver::jed677SendData(uint16_t& length, uint8_t* message, size_t capacity) {
    if (!message || capacity == 0) {
        length = 0;
        return jed677Result(DIAG_ERR_BUFFER_TOO_SMALL);
    }
    // The request's size comes from its own header byte: 0x02 sends one byte, and 0x83 sends four.
    const size_t requestLength = messageLength(message[0]);
    // The header announces more bytes than the buffer holds: never send what lies beyond it.
    if (requestLength > capacity) {
        length = 0;
        return jed677Result(DIAG_ERR_BUFFER_TOO_SMALL);
    }
    const int32_t status =
        workRequest(kCmdMessage, message, static_cast<uint16_t>(requestLength));
    if (status != 0) {
        // A status frame's data take the reply's place.
        length = 0;
        // Status-frame data are handed over only when the work frame carries no command and some
        // data. The status stays the error.
        if (isStatusFrameCode(status) && workCommand() == 0 && workLength() != 0) {
            const size_t copied = std::min<size_t>(workLength(), capacity);
            std::memcpy(message, workData(), copied);
            length = static_cast<uint16_t>(copied);
        }
        return jed677Result(status);
    }
    const size_t received = workLength();
    if (received == 0) {
        // No reply must not look like the request answered itself.
        std::memset(message, 0, requestLength);
        length = 0;
        return jed677Result(DIAG_ERR_BAD_REPLY);
    }
    const size_t copied = std::min(received, capacity);
    std::memcpy(message, workData(), copied);
    // The reply's own header decides its length. A reply shorter than it announces is a bad reply.
    // One longer than the caller's room is too small, and in both cases the copied part is still
    // reported.
    const size_t announced = messageLength(message[0]);
    if (announced > received) {
        length = static_cast<uint16_t>(copied);
        return jed677Result(DIAG_ERR_BAD_REPLY);
    }
    if (announced > capacity) {
        length = static_cast<uint16_t>(copied);
        return jed677Result(DIAG_ERR_BUFFER_TOO_SMALL);
    }
    length = static_cast<uint16_t>(announced);
    // A one-byte reply of 0x05 is the ECU's negative answer. The length is still set, so the
    // caller can see it.
    if (message[0] == kNegative) return jed677Result(JED677_NEGATIVE_ANSWER);
    return jed677Result(0);
}

int32_t DiagDriver::jed677Ident(JED677IdentData& ident, int32_t words[4]) {
    std::memset(&ident, 0, sizeof ident);
    std::fill(words, words + 4, 0);

    // The request is the single byte 0x02. The same buffer then receives the reply, with room for
    // JED677_MAX_MESSAGE bytes.
    uint8_t reply[JED677_MAX_MESSAGE] = {kMessageIdent};
    uint16_t length = 0;
    int32_t status = jed677SendData(length, reply, sizeof reply);
    // The status from jed677SendData already carries the tag and is already the last status, so it
    // is returned unchanged.
    if (status != 0) return status;
    if (length < kIdentFixedBytes) return jed677Result(DIAG_ERR_BAD_REPLY);

    std::snprintf(ident.diagnosticIdentifier, sizeof ident.diagnosticIdentifier, "%2X %2X",
                  reply[2], reply[3]);
    // For example, bytes 4, 5 and 6 of 0x10, 0x05 and 0x23 with bit 7 of byte 9 set give "100 272
    // 193 2". That is 16 + 256*1, then 64*3 + (5>>2), then 0x23>>4.
    std::snprintf(ident.partNumber, sizeof ident.partNumber, "%s %03d %03d %01d",
                  (reply[9] & 0x80) ? kPartPrefixSet : kPartPrefixClear,
                  reply[4] + 256 * (reply[5] & 3), 64 * (reply[6] & 15) + (reply[5] >> 2),
                  reply[6] >> 4);
    ident.identification7 = reply[7];
    // The first number is the low 6 bits of byte 8. The second is 100 times its top 2 bits, plus
    // the low 7 bits of byte 9, plus 1900.
    std::snprintf(ident.production, sizeof ident.production, "%2d / %4d", reply[8] & 63,
                  100 * (reply[8] >> 6) + (reply[9] & 127) + 1900);
    ident.identification10 = reply[10];
    ident.identification11 = reply[11];
    // At most the field's size less one is copied, and the memset above leaves that last byte
    // zero.
    const size_t further =
        std::min<size_t>(length - kIdentFixedBytes, sizeof ident.furtherIdentification - 1);
    std::memcpy(ident.furtherIdentification, reply + kIdentFixedBytes, further);

    std::memset(reply, 0, sizeof reply);
    // The buffer is cleared first so that bytes from the identification reply cannot be read as
    // words from a shorter reply.
    reply[0] = kMessageIdentWords;
    status = jed677SendData(length, reply, sizeof reply);
    // A negative answer means the ECU has no identifier words: zeros, and no error.
    if (status == JED677_NEGATIVE_ANSWER) return jed677Result(0);
    if (status != 0) return status;
    // A multi-byte reply whose second byte is 0x05 also counts as the ECU having no words.
    if (reply[0] >= 0x80 && length >= 2 && reply[1] == kNegative) return jed677Result(0);
    if (length < kIdentWordsBytes) return jed677Result(DIAG_ERR_BAD_REPLY);
    // The four words are reply bytes 2 to 5, each widened on its own.
    for (int i = 0; i < 4; ++i) words[i] = reply[2 + i];
    return jed677Result(0);
}

// The last status stays that of the last exchange: an error dialog may still show it.
int32_t DiagDriver::jed677PrepareEmergencyMessage(const uint8_t* message, size_t capacity) {
    if (!message || capacity == 0) return SetErrorBit(DIAG_ERR_BUFFER_TOO_SMALL, DIAG_TAG_JED677);
    // A header can announce at most 128 bytes, well below kMaxEmergencyData, so
    // prepareEmergencyFrame's length limit is not reached from here.
    const size_t length = messageLength(message[0]);
    if (length > capacity) return SetErrorBit(DIAG_ERR_BUFFER_TOO_SMALL, DIAG_TAG_JED677);
    return SetErrorBit(prepareEmergencyFrame(kCmdMessage, message, static_cast<uint16_t>(length)),
                       DIAG_TAG_JED677);
}

int32_t DiagDriver::jed677SendEmergencyMessage() {
    return SetErrorBit(writeEmergencyFrame(), DIAG_TAG_JED677);
}

// --- the interface application's own services ------------------------------------------------

int32_t DiagDriver::jed677Config(uint16_t value1, uint16_t value2, uint16_t value3) {
    // Each value is sent high byte first, for six data bytes in all.
    const uint8_t data[6] = {static_cast<uint8_t>(value1 >> 8), static_cast<uint8_t>(value1),
                             static_cast<uint8_t>(value2 >> 8), static_cast<uint8_t>(value2),
                             static_cast<uint8_t>(value3 >> 8), static_cast<uint8_t>(value3)};
    return jed677Result(workRequest(kCmdConfig, data, sizeof data));
}

int32_t DiagDriver::jed677FreeRunning(uint16_t& length, uint8_t* buffer, size_t capacity) {
    length = 0;
    const int32_t status = workRequest(kCmdFreeRunning);
    // The reply, or a status frame's data, go to the caller as far as its buffer holds them.
    const bool handOver =
        status == 0 || (isStatusFrameCode(status) && workCommand() == 0 && workLength() != 0);
    if (!handOver) return jed677Result(status);
    if (workLength() != 0 && !buffer) return jed677Result(DIAG_ERR_BUFFER_TOO_SMALL);
    const size_t copied = std::min<size_t>(workLength(), capacity);
    if (copied != 0) std::memcpy(buffer, workData(), copied);
    length = static_cast<uint16_t>(copied);
    // Truncation is an error only for a normal reply. Status-frame data are cut to the buffer
    // silently and the frame's status returned.
    if (status == 0 && workLength() > capacity) return jed677Result(DIAG_ERR_BUFFER_TOO_SMALL);
    return jed677Result(status);
}

int32_t DiagDriver::jed677ReizImpuls(uint16_t value, uint8_t byte) {
    // The 16-bit value is sent high byte first, followed by the byte.
    const uint8_t data[3] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), byte};
    return jed677Result(workRequest(kCmdReizImpuls, data, sizeof data));
}

// --- the exported functions --------------------------------------------------------------------

extern "C" {

int32_t JED677OpenDiagDriver(const char* portName, const char* folder, uint8_t compare) {
    // Null strings become empty ones. An empty folder makes Download search the current folder.
    return DiagDriver::instance().jed677Open(portName ? portName : "", folder ? folder : "",
                                             compare);
}

int32_t JED677CheckIfDownload(const char* portName, const char* folder, uint8_t* flag,
                              uint8_t compare) {
    if (!flag) return DIAG_ERR_BUFFER_TOO_SMALL;
    return DiagDriver::instance().jed677CheckIfDownload(portName ? portName : "",
                                                        folder ? folder : "", *flag, compare);
}

int32_t JED677CloseDiagDriver(void) { return DiagDriver::instance().jed677Close(); }

int32_t JED677AppVersion(char* buffer, uint32_t size) {
    return DiagDriver::instance().jed677AppVersion(buffer, size);
}

int32_t JED677StartCommunication(uint32_t /*unused*/, uint8_t ecuAddress, uint16_t* baud,
                                 uint16_t* word) {
    uint16_t b = 0;
    uint16_t w = 0;
    // The driver's outputs are taken into locals, so either pointer may be null.
    const int32_t status = DiagDriver::instance().jed677StartCommunication(ecuAddress, b, w);
    if (baud) *baud = b;
    if (word) *word = w;
    return status;
}

int32_t JED677StopCommunication(void) { return DiagDriver::instance().jed677StopCommunication(); }

int32_t JED677BriefWhileSilent(uint8_t on) { return DiagDriver::instance().jed677BriefWhileSilent(on != 0); }

int32_t JED677SendData(uint16_t* length, uint8_t* message) {
    // The caller's buffer must hold JED677_MAX_MESSAGE bytes, because that room is assumed and not
    // checked.
    return JED677SendDataBuf(length, message, JED677_MAX_MESSAGE);
}

int32_t JED677SendDataBuf(uint16_t* length, uint8_t* message, uint32_t capacity) {
    uint16_t n = 0;
    const int32_t status = DiagDriver::instance().jed677SendData(n, message, capacity);
    if (length) *length = n;
    return status;
}

int32_t JED677BIOSStart(void) { return DiagDriver::instance().jed677BiosStart(); }

int32_t JED677Config(uint16_t value1, uint16_t value2, uint16_t value3) {
    return DiagDriver::instance().jed677Config(value1, value2, value3);
}

int32_t JED677FreeRunning(uint16_t* length, uint8_t* buffer) {
    uint16_t n = 0;
    const int32_t status =
        DiagDriver::instance().jed677FreeRunning(n, buffer, buffer ? DIAG_MAX_FRAME_DATA : 0);
    if (length) *length = n;
    return status;
}

int32_t JED677ReizImpuls(uint16_t value, uint8_t byte) {
    return DiagDriver::instance().jed677ReizImpuls(value, byte);
}

int32_t JED677Ident(JED677IdentData* ident, int32_t words[4]) {
    if (!ident) return DIAG_ERR_BUFFER_TOO_SMALL;
    int32_t ignored[4];
    // Without a words array the words are written to a local and dropped.
    return DiagDriver::instance().jed677Ident(*ident, words ? words : ignored);
}

int32_t JED677PrepareEmergencyMessage(const uint8_t* message, uint32_t capacity) {
    return DiagDriver::instance().jed677PrepareEmergencyMessage(message, capacity);
}

int32_t JED677SendEmergencyMessage(void) { return DiagDriver::instance().jed677SendEmergencyMessage(); }

const char* JED677DiagDriverVer(void) {
    // The text is built on the first call and kept for the rest of the process, so the returned
    // pointer stays valid.
    static const std::string text = DiagDriver::bannerVersion(kBanner);
    return text.c_str();
}

const char* JED677AppVer(void) {
    // Both version texts are joined by "/". The generation-2 text keeps its trailing blanks.
    static const std::string text = std::string(DiagDriver::kJed677Generation1Version) + "/" +
                                    DiagDriver::kGeneration2Version;
    return text.c_str();
}

}  // extern "C"
