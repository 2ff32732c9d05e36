/*
 * Turns status codes into the messages and hexadecimal texts of the error dialogs. Each class's
 * FehlerText tries its own tables and code families, then hands the code to its base, and the
 * chain ends in unlistedCodeText. Request, reply and function texts are read through the
 * DriverTrace given at construction. Reading the function text empties the driver's buffer, so the
 * order of calls in FehlerZusammenfassung and dialogTexts matters.
 */
#include "ErrorTexts.h"

#include "StringTable.h"
#include "DynamicLibrary.h"
#include "SystemErrorText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One table row: a status code and the string-table id of its text. findCode returns the first row
// with that code.
struct CodeText {
    int32_t code;
    int id;
};

constexpr int32_t ERR_FUNCTION_NOT_SUPPORTED = 0x20010051;
constexpr int ID_FUNCTION_NOT_SUPPORTED = 11187;
constexpr int ID_ERROR_NOT_ASSIGNED = 11168;
constexpr int ID_ERROR_CODE = 11181;
constexpr int ID_REQUEST = 11182;
constexpr int ID_RESPONSE = 11183;
constexpr int ID_USB_LIBRARY_PLACE = 11989;
constexpr int ID_UNREADABLE_APPLICATION = 11994;
// An unlisted code with this bit set gets the not-assigned text instead of a system text.
constexpr uint32_t DRIVER_FAMILY_BIT = 0x20000000;
constexpr std::size_t TRACE_SHOWN_BYTES = 10;

// Driver, link and port codes.
constexpr CodeText driverTexts[] = {
    {-1, 11149},         {-2, 11156},         {-3, 11155},         {-4, 11154},
    {-5, 11152},         {-10, 11153},        {-11, 11151},        {-12, 11150},
    {0x20000002, 11162}, {0x20000003, 11163}, {0x20000004, 11160}, {0x20000007, 11169},
    {0x20000011, 11186}, {0x20010001, 11177}, {0x20010014, 11157}, {0x20010015, 11158},
    {0x20010016, 11170}, {0x2001001E, 11148}, {0x20010029, 11180}, {0x2001002A, 11159},
    {0x2001002B, 11179}, {0x2001002C, 11161}, {0x2001002D, 11164}, {0x20010032, 11165},
    {0x20010033, 11166}, {0x20010034, 11167}, {0x20010035, 11184}, {0x2001003C, 11171},
    {0x2001003D, 11172}, {0x2001003E, 11173}, {0x2001003F, 11174}, {0x20010040, 11175},
    {0x20010041, 11176}, {0x20010050, 11185}, {0x200E0001, 11178},
    {0x20010043, 11900},  // the user may not open the serial port (not in 'dialout')
    // The codes the driver produces beyond the texts above: said plainly, with what to try.
    {0x20010044, 11995},  // a reply too short or malformed for what it must carry
    {0x20010042, 11996},  // a request that does not fit the frame or block layout
    {0x2001001F, 11997},  // a reply longer than the room for it
    {0x2001002E, 11998},  // the start of a block transfer not accepted
    {0x2001002F, 11999},  // a block not acknowledged
};

// JED677 layer codes.
constexpr CodeText jed677Texts[] = {
    {0x2002000B, 11389}, {0x2002000C, 11390}, {0x2002000D, 11385}, {0x2002000E, 11386},
    {0x2002000F, 11387}, {0x20020010, 11391}, {0x20020011, 11392}, {0x20020012, 11393},
    {0x20020013, 11394}, {0x20020014, 11395}, {0x20020015, 11396}, {0x20020016, 11397},
    {0x20020017, 11404}, {0x20020018, 11398}, {0x20020019, 11399}, {0x2002001A, 11400},
    {0x2002001B, 11401}, {0x2002001C, 11402}, {0x2002001D, 11403},
};

constexpr CodeText keltTexts[] = {
    {KELT_ERR_NOT_SUPPORTED, 30000},
    {KELT_ERR_UNDERVOLTAGE, 30001},
};

// Codes of whole families the layers return, each family with one text that names the byte
// that varies.
constexpr uint32_t FAMILY_MASK = 0xFFFFFF00;
// Families are compared on the top 24 bits: 0x20090312 & FAMILY_MASK is 0x20090300 (SAE_NEGATIVE),
// and its low byte 0x12 is the byte the text names.
constexpr uint32_t INTERFACE_STATUS = 0x20000000;     // + the interface's status byte
constexpr uint32_t JED677_STATUS = 0x20020000;        // + a status of 0x0C and above, tagged
constexpr uint32_t SAE_STATUS = 0x20090100;           // the same, tagged by the SAE layer
constexpr uint32_t SAE_NEGATIVE = 0x20090300;         // + a KWP negative response code
constexpr uint32_t FIRST_TAGGED_STATUS = 0x0C;        // the layer tag leaves lower bytes alone
constexpr int32_t JED677_NEGATIVE = 0x20020500;       // the ECU answered negatively
constexpr int ID_JED677_NEGATIVE = 11975;
constexpr int ID_INTERFACE_STATUS = 20915;
constexpr int ID_SAE_REFUSED = 20916;
constexpr int ID_SAE_NEGATIVE = 20917;
// The SAE layer's own codes as it stores them and, tagged, as its functions return them.
constexpr int32_t saeOwnCodes[] = {
    0x2009020A, 0x2009020F, 0x20090217, 0x2009021A, 0x2009021B, 0x20090701,
    0x2009030F, 0x20090317, 0x2009031A, 0x2009031B,
};

// Only the low byte, as "0x%02X": 0x20000005 gives "0x05".
std::string byteText(uint32_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code & 0xFF));
    return text;
}

// A family code counts as a tagged status only from low byte 0x0C up: 0x2009010C qualifies, while
// 0x20090105 does not and falls through to the later checks.
bool taggedStatus(uint32_t code, uint32_t family) {
    return (code & FAMILY_MASK) == family && (code & 0xFF) >= FIRST_TAGGED_STATUS;
}

template <std::size_t N>
const CodeText* findCode(const CodeText (&table)[N], int32_t code) {
    auto it = std::find_if(std::begin(table), std::end(table),
                           [code](const CodeText& row) { return row.code == code; });
    return it == std::end(table) ? nullptr : it;
}

}  // namespace

// Points at the driver's exported request, reply and function buffers. Each time the callback runs
// it asks the driver anew for the unreadable file name, into a 4096-byte buffer.
DriverTrace exportedDriverTrace() {
    return DriverTrace{&_msgRequest, &_msgResponse, _cFunction, sizeof _cFunction, [] {
                           char file[4096];
                           UnreadableApplicationFile(file, sizeof file);
                           return std::string(file);
                       }};
}

// Worked through: a count of 25 is first clamped to DIAG_TRACE_BYTES, then 10 bytes are shown and
// "..." follows. A count of 0 gives an empty text.
std::string traceText(const DiagTrace& trace) {
    const std::size_t count = std::min<std::size_t>(trace.count, DIAG_TRACE_BYTES);
    const std::size_t shown = std::min(count, TRACE_SHOWN_BYTES);
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        char group[4];
        std::snprintf(group, sizeof group, "%02X ", trace.bytes[i]);
        text += group;
    }
    if (count > TRACE_SHOWN_BYTES) text += "...";
    return text;
}

TNBasisErrorHandlerTexts::TNBasisErrorHandlerTexts(DriverTrace trace) : trace_(trace) {}

// The order of checks decides overlaps. 0x20000002 is in driverTexts and gets its own text before
// the interface-status family could match, while an unlisted 0x20000005 gets the interface-status
// text with "0x05". Only texts from the driver table get the specific advice.
std::string TNBasisErrorHandlerTexts::FehlerText(int32_t code) {
    if (code == ERR_FUNCTION_NOT_SUPPORTED)
        return LoadStr(ID_FUNCTION_NOT_SUPPORTED) + "\n\n\nFunktion: " + FunktionText();
    if (const CodeText* row = findCode(driverTexts, code)) return withSpecificAdvice(LoadStr(row->id), whatToDo(code));
    const uint32_t value = static_cast<uint32_t>(code);
    if ((value & FAMILY_MASK) == INTERFACE_STATUS || taggedStatus(value, SAE_STATUS))
        return messageWithText(ID_INTERFACE_STATUS, byteText(value));
    if (std::find(std::begin(saeOwnCodes), std::end(saeOwnCodes), code) != std::end(saeOwnCodes))
        return LoadStr(ID_SAE_REFUSED);
    if ((value & FAMILY_MASK) == SAE_NEGATIVE) return messageWithText(ID_SAE_NEGATIVE, byteText(value));
    return unlistedCodeText(code);
}

std::string TNBasisErrorHandlerTexts::unlistedCodeText(int32_t code) {
    // 0x20010099 has bit 29 set and reads as not assigned. 5 has it clear and is passed to
    // SystemErrorText.
    if (static_cast<uint32_t>(code) & DRIVER_FAMILY_BIT) return LoadStr(ID_ERROR_NOT_ASSIGNED);
    return SystemErrorText(static_cast<uint32_t>(code));
}

std::string TNBasisErrorHandlerTexts::RequestText() const {
    return trace_.request ? traceText(*trace_.request) : std::string();
}

std::string TNBasisErrorHandlerTexts::ResponseText() const {
    return trace_.response ? traceText(*trace_.response) : std::string();
}

std::string TNBasisErrorHandlerTexts::FunktionText() {
    if (!trace_.function || trace_.functionSize == 0) return {};
    // Bounded: the exported buffer need not hold a terminating NUL.
    const void* nul = std::memchr(trace_.function, '\0', trace_.functionSize);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - trace_.function)
            : trace_.functionSize;
    std::string text(trace_.function, length);
    // Empties the driver's own buffer, so the next call returns "" until the driver writes a new
    // function text.
    trace_.function[0] = '\0';
    return text;
}

std::string TNBasisErrorHandlerTexts::FehlerCodeText(int32_t code) {
    // Nine bytes hold the eight hex digits of any 32-bit value plus the NUL: -1 gives "FFFFFFFF",
    // 0x2001 gives "2001".
    char text[9];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<uint32_t>(code)));
    return text;
}

std::string TNBasisErrorHandlerTexts::FehlerZusammenfassung(int32_t code) {
    // FehlerText runs first; for 0x20010051 it already takes the function text into the message.
    std::string text = FehlerText(code);
    text += "\n\n\n" + LoadStr(ID_ERROR_CODE) + "\t: " + FehlerCodeText(code);
    text += "\n\n" + LoadStr(ID_REQUEST) + "\t: " + RequestText();
    text += "\n" + LoadStr(ID_RESPONSE) + "\t: " + ResponseText();
    return text;
}

ErrorDialogTexts TNBasisErrorHandlerTexts::dialogTexts(int32_t code) {
    ErrorDialogTexts texts;
    texts.fehlerText = FehlerText(code);
    texts.fehlerCodeText = FehlerCodeText(code);
    texts.requestText = RequestText();
    texts.responseText = ResponseText();
    return texts;
}

// A code that no step here matches goes to the base unchanged. For example, 0x20020005 has a low
// byte below 0x0C and is no interface or SAE code in the base either, so with bit 29 set it ends
// as not assigned.
std::string TNJED677ErrorHandlerTexts::FehlerText(int32_t code) {
    if (const CodeText* row = findCode(jed677Texts, code)) return LoadStr(row->id);
    if (code == JED677_NEGATIVE) return LoadStr(ID_JED677_NEGATIVE);
    if (taggedStatus(static_cast<uint32_t>(code), JED677_STATUS))
        return messageWithText(ID_INTERFACE_STATUS, byteText(static_cast<uint32_t>(code)));
    return TNBasisErrorHandlerTexts::FehlerText(code);
}

// The suspension codes must be caught here: their bit 29 is clear, so the base would pass them to
// SystemErrorText as Windows errors.
std::string TNErrorHandlerTexts::FehlerText(int32_t code) {
    if (const CodeText* row = findCode(keltTexts, code)) return LoadStr(row->id);
    return TNJED677ErrorHandlerTexts::FehlerText(code);
}

int runErrorDialog(TNBasisErrorHandlerTexts& texts, int32_t code,
                   const std::function<int(const ErrorDialogTexts&)>& show) {
    if (code == 0) return NoErrorShown;
    return retryAnswerOf(show(texts.dialogTexts(code)));
}

// --- what the technician can do about a code ---------------------------------------------------

std::string usbLibraryPlaceText() { return messageWithSystemText(ID_USB_LIBRARY_PLACE, programFolder().string()); }

// Every other code gets empty advice, which leaves withSpecificAdvice's message untouched.
std::string TNBasisErrorHandlerTexts::whatToDo(int32_t code) const {
    if (code == DIAG_ERR_USB_LIBRARY) return usbLibraryPlaceText();
    // Advice comes only with a callback set and a non-empty file name; otherwise none is given.
    if ((code == DIAG_ERR_NO_APPLICATION || code == DIAG_ERR_BAD_APPLICATION) && trace_.unreadableApplication) {
        const std::string file = trace_.unreadableApplication();
        if (!file.empty()) return messageWithSystemText(ID_UNREADABLE_APPLICATION, file);
    }
    return {};
}

// Example: "Library missing. Reinstall the program." with advice A. The last "Reinstall" is at 17
// and the '.' before it at 15, so the text is cut to "Library missing." and then gets a blank line
// and A.
std::string withSpecificAdvice(const std::string& message, const std::string& advice) {
    if (advice.empty()) return message;
    std::string text = message;
    // The generic advice to reinstall is always the message's last sentence: it goes.
    std::size_t word = std::string::npos;
    for (const char* spelling : {"Reinstall", "reinstall"}) {
        const std::size_t found = text.rfind(spelling);
        if (found != std::string::npos && (word == std::string::npos || found > word)) word = found;
    }
    if (word != std::string::npos) {
        // With word == 0 there is no earlier character to search. When no sentence end comes
        // before the word, the whole message is erased and only the blank line and the advice
        // remain.
        const std::size_t previousEnd = word == 0 ? std::string::npos : text.find_last_of(".!?)\n", word - 1);
        text.erase(previousEnd == std::string::npos ? 0 : previousEnd + 1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    }
    return text + "\n\n" + advice;
}
