#pragma once
// The rule of every numeric entry the technician types or pastes into (parameter values and bit
// bytes, levels, the pressure offset, the ECU address): which texts the entry takes, whatever
// the locale. A character the entry cannot take is never dropped: it stays in the text, the
// window flags the field at once, and the text is refused as a whole when the entry is left or
// written, so no key that went astray changes the number that reaches the ECU.

#include <cstdint>
#include <optional>
#include <string_view>

struct NumericEntryRule {
    bool negative = false;  // a "-" in front
    bool decimal = false;   // one decimal separator, "." or "," (whatever the locale)
    // The largest whole number the field can hold (a whole-number entry only).
    std::optional<int64_t> maximum;
    // Blanks and tabs before and after the number are no part of it (a pasted address).
    bool blanksAround = false;

    // Digits only, up to `maximum`.
    static constexpr NumericEntryRule wholeNumber(int64_t maximum) { return {false, false, maximum, false}; }
    // Digits with "-" in front, of any size.
    static constexpr NumericEntryRule signedWholeNumber() { return {true, false, std::nullopt, false}; }
    // Digits with "-" in front and one separator.
    static constexpr NumericEntryRule decimalNumber() { return {true, true, std::nullopt, false}; }
    constexpr NumericEntryRule withBlanksAround() const { return {negative, decimal, maximum, true}; }
};

// Whether the text can still become an entry of the rule by typing on: only digits, "-" first
// when allowed, one separator when decimal, and a whole number not beyond the maximum. The
// empty text and a lone "-" can; "12,5" in a whole-number entry, "1e3" or "0x10" cannot.
bool numericTextPossible(const NumericEntryRule& rule, std::string_view text);

// A finished whole-number entry: digits, "-" in front when allowed, within the maximum. Nothing
// for any other text (also for one beyond 64 bits).
std::optional<int64_t> wholeNumberEntry(const NumericEntryRule& rule, std::string_view text);

// A finished decimal entry: digits with at most one separator ("." or ","), "-" in front when
// allowed, at least one digit. Nothing for any other text (an exponent, blanks, "inf").
std::optional<double> decimalNumberEntry(const NumericEntryRule& rule, std::string_view text);
