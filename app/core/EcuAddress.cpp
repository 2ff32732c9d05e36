/*
 * Turns texts into one-byte ECU addresses. parseEcuAddress trims the text, takes decimal or
 * 0x-prefixed hex and bounds the value. readEcuAddress applies it to the INI entry and falls back
 * to the default. parseTypedEcuAddress leaves the typed new address to the shared whole-number
 * rule and adds the lower bound.
 */
#include "EcuAddress.h"

#include "NData.h"
#include "Numbers.h"
#include "ProfileFile.h"

#include <string>

// Breaks the build if the INI key's default and kDefaultEcuAddress ever differ.
static_assert(AppIniKeys::ECUAdress.defaultValue == kDefaultEcuAddress);

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int digitValue(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    // A letter valid only in hex is refused in base 10: 'a' gives 10, which is not below 10, so
    // -1.
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

}  // namespace

std::optional<uint8_t> parseEcuAddress(std::string_view text) {
    text = trimmed(text);
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        // Stop growing once out of range, so a long run of digits cannot overflow.
        if (value > kHighestEcuAddress) return std::nullopt;
    }
    // Zero, whether "0" or "0x0", is refused here; the loop has already refused anything above
    // 255.
    if (value < kLowestEcuAddress) return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<uint8_t> parseTypedEcuAddress(std::string_view text) {
    const std::optional<int64_t> value = wholeNumberEntry(kTypedEcuAddressRule, text);
    if (!value || *value < kLowestEcuAddress) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

uint8_t readEcuAddress(const ProfileFile& ini) {
    const std::optional<std::string> stored =
        ini.value(AppIniKeys::ECUAdress.section, AppIniKeys::ECUAdress.key);
    if (!stored) return kDefaultEcuAddress;
    // A stored text that does not parse, such as "0x100", falls back to the default just like a
    // missing key.
    return parseEcuAddress(*stored).value_or(kDefaultEcuAddress);
}
