#pragma once
// Entering a text into a numeric entry as the technician does, typed key by key or pasted over
// the whole text, and what the field then shows of a text it cannot take.

#include "CommaLocale.h"
#include "NumericEntryField.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cctype>
#include <optional>
#include <string>
#include <tuple>

enum class Entering { Typed, Pasted };

inline std::string enteringName(Entering how) { return how == Entering::Typed ? "Typed" : "Pasted"; }

// The C locale, or a German user's: the C library's decimal comma and Qt's German default, both
// restored when this goes. `available()` is false where no decimal-comma locale could be made.
class EntryLocale {
public:
    explicit EntryLocale(bool german) {
        if (!german) return;
        comma_.emplace();
        if (comma_->active()) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~EntryLocale() { QLocale::setDefault(previous_); }
    EntryLocale(const EntryLocale&) = delete;
    EntryLocale& operator=(const EntryLocale&) = delete;

    bool available() const { return !comma_ || comma_->active(); }

private:
    const QLocale previous_;
    std::optional<CommaLocale> comma_;
};

// A test name's part for an entered text: letters and digits as they are, the rest spelt out.
inline std::string enteredTextName(const char* text) {
    std::string name;
    for (const char* c = text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? std::string(1, *c)
                : *c == ',' ? "comma" : *c == '.' ? "point" : "minus";
    return name;
}

// A text in the C or a German locale, typed or pasted.
using TextEntryCase = std::tuple<bool, Entering, const char*>;

inline std::string textEntryCaseName(const ::testing::TestParamInfo<TextEntryCase>& info) {
    const auto& [german, how, text] = info.param;
    return std::string(german ? "German" : "C") + enteringName(how) + "_" + enteredTextName(text);
}

// Texts a level byte cannot hold, in both locales, typed and pasted.
inline auto notALevelByte() {
    return ::testing::Combine(::testing::Values(false, true), ::testing::Values(Entering::Typed, Entering::Pasted),
                              ::testing::Values("12,5", "12.5", "1234", "-5"));
}

// Replaces the edit's whole text with `text`; answers how often the field refused (beeped).
inline int enterText(QLineEdit* edit, const QString& text, Entering how) {
    NumericEntryField* field = NumericEntryField::of(edit);
    EXPECT_NE(field, nullptr) << "a numeric entry without its field";
    // Entered all the same, to show what the edit makes of it.
    std::optional<QSignalSpy> refused;
    if (field) refused.emplace(field, &NumericEntryField::refused);
    edit->setFocus();
    edit->selectAll();
    if (how == Entering::Typed) {
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    } else {
        QApplication::clipboard()->setText(text);
        edit->paste();
    }
    EXPECT_EQ(edit->text(), text) << "nothing entered is dropped";
    return refused ? static_cast<int>(refused->count()) : 0;
}

// The field shows that its text is one it cannot take: a red frame and the invalid-entry tip.
inline bool shownRefused(const QLineEdit* edit) {
    const NumericEntryField* field = NumericEntryField::of(edit);
    const bool flagged = field && field->flagged();
    EXPECT_EQ(flagged, edit->toolTip() == QString::fromStdString(LoadStr(11656)));
    EXPECT_EQ(flagged, edit->styleSheet().contains(QStringLiteral("border")));
    return flagged;
}
