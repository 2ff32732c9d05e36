#include "NumericEntryField.h"

#include "StringTable.h"
#include "TextCodec.h"

#include <QApplication>
#include <QLineEdit>

namespace {

constexpr int kEntryInvalidText = 11656;  // "Entry is invalid. Please correct it!"

// Whether `after` is `before` with one run of characters taken out (Backspace, Delete, a cut).
bool onlyRemoved(const QString& before, const QString& after) {
    if (after.size() >= before.size()) return false;
    qsizetype same = 0;
    while (same < after.size() && after[same] == before[same]) ++same;
    return before.endsWith(after.mid(same));
}

bool possible(const NumericEntryRule& rule, const QString& text) {
    // A character beyond Latin-1 becomes "?", which no entry takes.
    return numericTextPossible(rule, text.toLatin1().toStdString());
}

}  // namespace

NumericEntryField::NumericEntryField(QLineEdit* edit, NumericEntryRule rule)
    : QObject(edit), edit_(edit), rule_(rule), current_(edit->text()) {
    setObjectName(QStringLiteral("numericEntryField"));
    connect(edit, &QLineEdit::textEdited, this, &NumericEntryField::edited);
    connect(edit, &QLineEdit::textChanged, this, &NumericEntryField::follow);
    follow(edit->text());
}

NumericEntryField* NumericEntryField::of(const QLineEdit* edit) {
    return edit ? edit->findChild<NumericEntryField*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void NumericEntryField::edited(const QString& text) {
    // Typing on or pasting into a text the entry cannot take beeps; taking characters away
    // (the way to correct it) does not.
    // (The text change may have been followed already, whatever order the edit signals in.)
    const QString& before = text == current_ ? previous_ : current_;
    if (text != before && !onlyRemoved(before, text) && !possible(rule_, text)) {
        QApplication::beep();
        emit refused();
    }
}

void NumericEntryField::follow(const QString& text) {
    previous_ = current_;
    current_ = text;
    const bool flag = !possible(rule_, text);
    if (flag == flagged_) return;
    flagged_ = flag;
    if (flag) {
        styleBefore_ = edit_->styleSheet();
        toolTipBefore_ = edit_->toolTip();
        edit_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
        edit_->setToolTip(fromAnsi(LoadStr(kEntryInvalidText)));
    } else {
        edit_->setStyleSheet(styleBefore_);
        edit_->setToolTip(toolTipBefore_);
    }
}
