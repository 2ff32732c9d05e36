#pragma once
// Entering a text into a numeric entry as the technician does, typed key by key or pasted over
// the whole text, and what the field then shows of a text it cannot take.

#include "NumericEntryField.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>

enum class Entering { Typed, Pasted };

inline std::string enteringName(Entering how) { return how == Entering::Typed ? "Typed" : "Pasted"; }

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
