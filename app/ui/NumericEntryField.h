#pragma once
// The one way every numeric entry of the program refuses what it cannot take (NumericEntry.h):
// a key or a paste that makes the text one the entry cannot take beeps, and the field shows a
// red frame and the tooltip "Entry is invalid. Please correct it!" for as long as its text
// stays so. Nothing typed is dropped: the text is judged whole when the entry is left or
// written, by the window's own check.
//
//   new NumericEntryField(edit, NumericEntryRule::wholeNumber(255));

#include "NumericEntry.h"

#include <QObject>
#include <QString>

class QLineEdit;

class NumericEntryField : public QObject {
    Q_OBJECT
public:
    // Owned by the edit.
    NumericEntryField(QLineEdit* edit, NumericEntryRule rule);

    // The field of an edit, or null when it has none.
    static NumericEntryField* of(const QLineEdit* edit);

    const NumericEntryRule& rule() const { return rule_; }
    // The text is one the entry cannot take: the field shows so.
    bool flagged() const { return flagged_; }

signals:
    // A typed or pasted text the entry cannot take (the field beeps).
    void refused();

private:
    void edited(const QString& text);
    void follow(const QString& text);

    QLineEdit* edit_;
    NumericEntryRule rule_;
    QString current_;   // the text as last followed
    QString previous_;  // and the one before it
    bool flagged_ = false;
    QString styleBefore_;
    QString toolTipBefore_;
};
