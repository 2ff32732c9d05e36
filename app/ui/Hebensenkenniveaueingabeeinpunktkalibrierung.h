#pragma once
// TfrmNiveaueingabeEinpunktkalibrierung: "Level input single point calibration" - the upper and
// lower levels the technician enters for a calibration of the normal level only. The edits of
// an axle the vehicle lacks are disabled.
//
// Use (the calibration window's Start step):
//   TfrmNiveaueingabeEinpunktkalibrierung dialog(this, kelt);
//   dialog.Execute(values);   // 1 OK: the upper and lower levels are the entered ones; 2 Cancel
//
// A typed or pasted text that is no level byte is flagged in its edit (NumericEntryField). OK
// accepts only levels of 5..253 in every enabled edit; otherwise "The entered value is not
// permissible!" (no whole number of 0..255) or the range message of the axle shows, that edit
// gets the focus and the dialog stays open: nothing is written.

#include "BasisDialog.h"
#include "LevelCalibration.h"

#include <array>

class KELTInterface;
class QLabel;
class QLineEdit;

class TfrmNiveaueingabeEinpunktkalibrierung : public TNBasisDialog {
    Q_OBJECT
public:
    // kelt: the ECU layer (its axle flags and message caption; outlives the dialog).
    TfrmNiveaueingabeEinpunktkalibrierung(QWidget* owner, const KELTInterface& kelt);

    int Execute(LevelValues& values);
    // OK: checks the entries; closes with 1 when they are levels.
    void btn2Click();

    QLabel* lblUeberschrift;
    QLineEdit* edOberesNiveauVorn;
    QLineEdit* edOberesNiveauHinten;
    QLineEdit* edUnteresNiveauVorn;
    QLineEdit* edUnteresNiveauHinten;
    QLabel* lblNormalNiveauVorn;
    QLabel* lblNormalNiveauHinten;

private:
    std::array<QLineEdit*, 4> edits() const;

    const KELTInterface& kelt_;
    bool front_;
    bool rear_;
};
