/*
 * Checks typed numeric text against a NumericEntryRule. shapeOf strips surrounding blanks when the
 * rule allows them, takes one leading "-", then only digits and, for decimal rules, at most one
 * separator, noting whether any digit appeared. numericTextPossible accepts unfinished text such
 * as "" or "-". The two finished-entry functions require a digit and then parse the same
 * blank-stripped text.
 */
#include "NumericEntry.h"

#include <cmath>

#include "Numbers.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == ','; }

// The text's shape: sign, digits and separators only, in the order the rule allows.
struct Shape {
    bool ok = false;
    bool digits = false;  // at least one digit
};

std::string_view withoutBlanks(const NumericEntryRule& rule, std::string_view text) {
    if (!rule.blanksAround) return text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

Shape shapeOf(const NumericEntryRule& rule, std::string_view text) {
    Shape shape;
    text = withoutBlanks(rule, text);
    if (!text.empty() && text.front() == '-') {
        // A "-" under a rule without negatives fails the shape at once. A second "-" is not a
        // digit, so it fails in the loop.
        if (!rule.negative) return shape;
        text.remove_prefix(1);
    }
    int separators = 0;
    for (char c : text) {
        if (isDigit(c)) {
            shape.digits = true;
        } else if (isSeparator(c) && rule.decimal) {
            if (++separators > 1) return shape;
        } else {
            return shape;
        }
    }
    shape.ok = true;
    return shape;
}

}  // namespace

bool numericTextPossible(const NumericEntryRule& rule, std::string_view text) {
    const Shape shape = shapeOf(rule, text);
    if (!shape.ok) return false;
    // With a decimal rule, no maximum, or no digits yet ("" or "-"), there is nothing to compare,
    // so the shape alone decides. With maximum 255, "300" is refused through wholeNumberEntry.
    if (rule.decimal || !rule.maximum || !shape.digits) return true;
    return wholeNumberEntry(rule, text).has_value();
}

std::optional<int64_t> wholeNumberEntry(const NumericEntryRule& rule, std::string_view text) {
    NumericEntryRule whole = rule;
    // Clearing decimal makes any separator fail the shape, so "12,5" yields nothing even when the
    // caller's rule is decimal.
    whole.decimal = false;
    const Shape shape = shapeOf(whole, text);
    if (!shape.ok || !shape.digits) return std::nullopt;
    const std::optional<int64_t> value = numbers::parseInt(withoutBlanks(rule, text));
    if (!value || (rule.maximum && *value > *rule.maximum)) return std::nullopt;
    return value;
}

std::optional<double> decimalNumberEntry(const NumericEntryRule& rule, std::string_view text) {
    const Shape shape = shapeOf(rule, text);
    if (!shape.ok || !shape.digits) return std::nullopt;
    const std::optional<double> value = numbers::parseTypedDouble(withoutBlanks(rule, text));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}
