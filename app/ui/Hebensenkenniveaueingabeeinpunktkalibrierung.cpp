/*
 * A dialog for the upper and lower levels of a single-point calibration, read from and written
 * back into a LevelValues record. The constructor lays out a grid with one column per axle and
 * disables the edits of an axle the ECU layer reports as missing. Execute fills the present axles'
 * fields and runs the dialog modally; only on OK does it parse the edits back into the record. The
 * OK button goes through btn2Click, which validates all four texts and either closes with IDOK or
 * focuses the offending edit. edits() fixes the order that both the validation and its answer use.
 */
#include "Hebensenkenniveaueingabeeinpunktkalibrierung.h"

#include "DialogParts.h"
#include "ErrorReporter.h"
#include "HebenSenken.h"
#include "KELTInterface.h"
#include "MessageBox.h"
#include "Numbers.h"
#include "NumericEntryField.h"
#include "StringTable.h"
#include "TextCodec.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used only for the read-only normal-level labels, so the unit travels inside the text; for
// example, 120 becomes "120 counts".
QString countsText(uint16_t value) {
    return QString::fromStdString(numbers::formatInt(value) + " counts");
}

}  // namespace

// front_ and rear_ are taken from kelt once, here; they decide which edits are disabled, which
// fields Execute fills and writes back, and what btn2Click asks checkLevelInput to require.
TfrmNiveaueingabeEinpunktkalibrierung::TfrmNiveaueingabeEinpunktkalibrierung(QWidget* owner,
                                                                             const KELTInterface& kelt)
    : TNBasisDialog(owner),
      lblUeberschrift(headerLabel(QStringLiteral("Absolute level entry"), clientArea())),
      edOberesNiveauVorn(new QLineEdit(clientArea())),
      edOberesNiveauHinten(new QLineEdit(clientArea())),
      edUnteresNiveauVorn(new QLineEdit(clientArea())),
      edUnteresNiveauHinten(new QLineEdit(clientArea())),
      lblNormalNiveauVorn(new QLabel(clientArea())),
      lblNormalNiveauHinten(new QLabel(clientArea())),
      kelt_(kelt),
      front_(levelInputHasFront(kelt)),
      rear_(levelInputHasRear(kelt)) {
    setObjectName(QStringLiteral("frmNiveaueingabeEinpunktkalibrierung"));
    setWindowTitle(QStringLiteral("Level input single point calibration"));
    setMinimumSize(390, 310);
    resize(492, 336);

    // Cancel closes straight away with IDCANCEL, while OK runs btn2Click so that the check happens
    // before done(IDOK); the third base button is not used.
    btn1->setText(QStringLiteral("&Cancel"));
    closeWith(btn1, IDCANCEL);
    btn2->setText(QStringLiteral("&OK"));
    btn2->setDefault(true);
    connect(btn2, &QPushButton::clicked, this, &TfrmNiveaueingabeEinpunktkalibrierung::btn2Click);
    btn3->hide();

    edOberesNiveauVorn->setObjectName(QStringLiteral("edOberesNiveauVorn"));
    edOberesNiveauHinten->setObjectName(QStringLiteral("edOberesNiveauHinten"));
    edUnteresNiveauVorn->setObjectName(QStringLiteral("edUnteresNiveauVorn"));
    edUnteresNiveauHinten->setObjectName(QStringLiteral("edUnteresNiveauHinten"));
    lblNormalNiveauVorn->setObjectName(QStringLiteral("lblNormalNiveauVorn"));
    lblNormalNiveauHinten->setObjectName(QStringLiteral("lblNormalNiveauHinten"));
    // A key or paste the level byte cannot take is flagged, not dropped: "12,5" never becomes
    // 125, nor "1234" 123; OK refuses such a text.
    for (QLineEdit* edit : edits()) new NumericEntryField(edit, kLevelInputRule);

    // Columns: 0 holds the captions, 1 and 2 the front value and its unit, 3 and 4 the rear value
    // and its unit, and the stretch in 5 takes up any extra width.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Front"), clientArea()), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rear"), clientArea()), 0, 3);
    const QString rows[] = {QStringLiteral("Upper level"), QStringLiteral("Lower level"),
                            QStringLiteral("Calibrated normal level")};
    QWidget* front[] = {edOberesNiveauVorn, edUnteresNiveauVorn, lblNormalNiveauVorn};
    QWidget* rear[] = {edOberesNiveauHinten, edUnteresNiveauHinten, lblNormalNiveauHinten};
    // Grid rows start at 1 because row 0 holds the Front and Rear headings.
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(rows[row], clientArea()), row + 1, 0);
        grid->addWidget(front[row], row + 1, 1);
        grid->addWidget(rear[row], row + 1, 3);
        // The normal-level row gets no unit label because countsText already puts "counts" into
        // its text.
        if (row < 2) {
            grid->addWidget(new QLabel(QStringLiteral("counts"), clientArea()), row + 1, 2);
            grid->addWidget(new QLabel(QStringLiteral("counts"), clientArea()), row + 1, 4);
        }
    }
    grid->setColumnStretch(5, 1);

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(lblUeberschrift);
    layout->addSpacing(12);
    layout->addLayout(grid);
    layout->addStretch(1);

    // An axle the vehicle lacks: its edits are disabled and shown in the menu colour.
    auto disable = [](QLineEdit* edit) {
        edit->setEnabled(false);
        useMenuColourWhenDisabled(edit);
    };
    // A disabled edit also stays empty, since Execute fills only the fields of a present axle.
    if (!front_) {
        disable(edOberesNiveauVorn);
        disable(edUnteresNiveauVorn);
    }
    if (!rear_) {
        disable(edOberesNiveauHinten);
        disable(edUnteresNiveauHinten);
    }
}

// btn2Click passes the texts to checkLevelInput in this order and indexes this same array with
// problem->edit, so changing the order here changes which edit gets the focus.
std::array<QLineEdit*, 4> TfrmNiveaueingabeEinpunktkalibrierung::edits() const {
    // In the order of LevelInputEdit.
    return {edOberesNiveauVorn, edUnteresNiveauVorn, edOberesNiveauHinten, edUnteresNiveauHinten};
}

// values is read and written. On Cancel it is left untouched; on OK only the upper and lower
// levels of a present axle are overwritten, and the normal levels are never written.
int TfrmNiveaueingabeEinpunktkalibrierung::Execute(LevelValues& values) {
    auto number = [](uint16_t value) { return QString::fromStdString(numbers::formatInt(value)); };
    if (front_) {
        lblNormalNiveauVorn->setText(countsText(values.NormalFront));
        edOberesNiveauVorn->setText(number(values.UpperFront));
        edUnteresNiveauVorn->setText(number(values.LowerFront));
    }
    if (rear_) {
        lblNormalNiveauHinten->setText(countsText(values.NormalRear));
        edOberesNiveauHinten->setText(number(values.UpperRear));
        edUnteresNiveauHinten->setText(number(values.LowerRear));
    }
    // IDOK comes only from btn2Click's done call; Cancel gives IDCANCEL through closeWith.
    const int result = exec();
    if (result != IDOK) return result;
    // OK was only accepted with a level in every enabled edit.
    auto level = [](const QLineEdit* edit) {
        // value_or(0) keeps the conversion total; the cast to uint16_t is not a range check,
        // because btn2Click's check has already run.
        return static_cast<uint16_t>(numbers::parseInt(edit->text().toStdString()).value_or(0));
    };
    if (front_) {
        values.UpperFront = level(edOberesNiveauVorn);
        values.LowerFront = level(edUnteresNiveauVorn);
    }
    if (rear_) {
        values.UpperRear = level(edOberesNiveauHinten);
        values.LowerRear = level(edUnteresNiveauHinten);
    }
    return result;
}

void TfrmNiveaueingabeEinpunktkalibrierung::btn2Click() {
    std::array<std::string, 4> texts;
    // All four texts are collected, disabled ones included; checkLevelInput receives the axle
    // flags alongside them.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = edits()[i]->text().toStdString();
    if (const std::optional<LevelInputProblem> problem = checkLevelInput(front_, rear_, texts)) {
        // The warning text comes from the string table entry that the problem names, with the ECU
        // layer's application title as the caption.
        MsgBox(LoadStr(problem->text), kelt_.applicationTitle(), MB_ICONWARNING | MB_OK);
        edits()[problem->edit]->setFocus();
        edits()[problem->edit]->selectAll();
        return;
    }
    // The only place the dialog closes with OK.
    done(IDOK);
}
