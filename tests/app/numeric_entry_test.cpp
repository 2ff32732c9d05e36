// The rule of the numeric entries: which texts an entry can still become while typed, and which
// finished texts it takes, whatever the locale.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "CommaLocale.h"
#include "NumericEntry.h"

namespace {

// byte takes 0 to 255 and address 0 to 128 with blanks allowed around the number. signed takes a
// whole number with an optional leading minus, and decimal a fraction with either comma or point.
const NumericEntryRule kByte = NumericEntryRule::wholeNumber(255);
const NumericEntryRule kSigned = NumericEntryRule::signedWholeNumber();
const NumericEntryRule kDecimal = NumericEntryRule::decimalNumber();
const NumericEntryRule kAddress = NumericEntryRule::wholeNumber(128).withBlanksAround();

struct TextCase {
    const char* rule;
    std::string text;
    bool possible;                  // while typing
    std::optional<int64_t> whole;   // finished, for a whole-number rule
    std::optional<double> decimal;  // finished, for the decimal rule
};

// Any name other than the first three falls back to the decimal rule, so a misspelled rule in the
// table silently tests decimal input.
const NumericEntryRule& ruleNamed(const std::string& name) {
    if (name == "byte") return kByte;
    if (name == "signed") return kSigned;
    if (name == "address") return kAddress;
    return kDecimal;
}

void check(const TextCase& c) {
    SCOPED_TRACE(std::string(c.rule) + " \"" + c.text + "\"");
    const NumericEntryRule& rule = ruleNamed(c.rule);
    // Every case checks whether the text may still be typed. Only the finished value of the rule's
    // own kind is compared, so the other optional column is ignored.
    EXPECT_EQ(numericTextPossible(rule, c.text), c.possible);
    if (rule.decimal)
        EXPECT_EQ(decimalNumberEntry(rule, c.text), c.decimal);
    else
        EXPECT_EQ(wholeNumberEntry(rule, c.text), c.whole);
}

// A text can be possible yet give no value, as "" or "-", which a user may still complete. "0005"
// gives 5, and blanks are taken only by address and only around the number.
const TextCase kCases[] = {
    {"byte", "", true, std::nullopt, std::nullopt},
    {"byte", "0", true, 0, std::nullopt},
    {"byte", "255", true, 255, std::nullopt},
    {"byte", "0005", true, 5, std::nullopt},
    // What the key filters used to make 125, 123, 13 and 5 of.
    {"byte", "12,5", false, std::nullopt, std::nullopt},
    {"byte", "12.5", false, std::nullopt, std::nullopt},
    {"byte", "1234", false, std::nullopt, std::nullopt},
    {"byte", "256", false, std::nullopt, std::nullopt},
    {"byte", "1e3", false, std::nullopt, std::nullopt},
    {"byte", "-0,5", false, std::nullopt, std::nullopt},
    {"byte", "-5", false, std::nullopt, std::nullopt},
    {"byte", "+5", false, std::nullopt, std::nullopt},
    {"byte", "0x10", false, std::nullopt, std::nullopt},
    {"byte", " 5", false, std::nullopt, std::nullopt},
    {"byte", "99999999999999999999999", false, std::nullopt, std::nullopt},
    {"signed", "-", true, std::nullopt, std::nullopt},
    {"signed", "-20", true, -20, std::nullopt},
    {"signed", "5-", false, std::nullopt, std::nullopt},
    {"signed", "--5", false, std::nullopt, std::nullopt},
    {"signed", "1000", true, 1000, std::nullopt},
    {"address", " 20\t", true, 20, std::nullopt},
    {"address", "1 2", false, std::nullopt, std::nullopt},
    {"address", "129", false, std::nullopt, std::nullopt},
    {"decimal", "12,5", true, std::nullopt, 12.5},
    {"decimal", "12.5", true, std::nullopt, 12.5},
    {"decimal", "-0,5", true, std::nullopt, -0.5},
    {"decimal", ",5", true, std::nullopt, 0.5},
    {"decimal", "-", true, std::nullopt, std::nullopt},
    {"decimal", ",", true, std::nullopt, std::nullopt},
    {"decimal", "1e3", false, std::nullopt, std::nullopt},
    {"decimal", "1,000.5", false, std::nullopt, std::nullopt},
    {"decimal", "5,5.0", false, std::nullopt, std::nullopt},
    {"decimal", "inf", false, std::nullopt, std::nullopt},
    {"decimal", "nan", false, std::nullopt, std::nullopt},
    {"decimal", "12 5", false, std::nullopt, std::nullopt},
    {"decimal", "1-2", false, std::nullopt, std::nullopt},
};

TEST(NumericEntry, TakesOnlyWhatItCanHold) {
    for (const TextCase& c : kCases) check(c);
}

// The same under a decimal-comma C library, as Qt sets it for a German user.
TEST(NumericEntry, TakesTheSameUnderACommaLocale) {
    // The same table runs, so neither the typing rule nor the parsed values may depend on the C
    // locale's decimal separator; without such a locale the test is skipped.
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be made";
    for (const TextCase& c : kCases) check(c);
}

}  // namespace
