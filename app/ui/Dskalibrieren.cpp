/*
 * Builds the pressure sensor calibration window and ties it to DSKalibrieren. The hold button's
 * pressed state goes to setHeld, and the save button and the timer ticks run the logic through the
 * TimerDialog helpers. refresh copies the display record into the labels and into the save
 * button's enabled state.
 */
#include "Dskalibrieren.h"

#include "ErrorReporter.h"
#include "HoldButton.h"
#include "KELTInterface.h"
#include "MessageBox.h"
#include "TextCodec.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Converts the logic's ANSI-coded strings to QString for every label.
QString text(const std::string& s) { return fromAnsi(s); }

QLabel* namedLabel(const char* name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

// The logic gets a callback that stops Timer; Timer is declared before logic_, so it is already
// set when the logic is constructed.
TfrmDSKalibrieren::TfrmDSKalibrieren(QWidget* owner, KELTInterface& kelt)
    : TimerDialog(owner, "Timer", kTimerMs),
      lblHinweis(namedLabel("lblHinweis",
                            QStringLiteral("Lower vehicle until bellows are pressureless, then save pressure "
                                           "sensor value to the ECU as 0 bar offset."),
                            clientArea())),
      gbDrucksensor(new QGroupBox(QStringLiteral("Pressure sensor value"), clientArea())),
      lbl_DSText(namedLabel("lbl_DSText", QString(), gbDrucksensor)),
      lblDrucksensor(namedLabel("lblDrucksensor", QStringLiteral("---"), gbDrucksensor)),
      lblEinheit(namedLabel("lblEinheit", QStringLiteral("---"), gbDrucksensor)),
      sbFahrzeugSenken(new HoldButton(QString(), clientArea())),
      BitBtnDruckwerteSpeichern(new QPushButton(QStringLiteral("Save"), clientArea())),
      Timer(timer()),
      logic_(kelt, [this] { Timer->stop(); }) {
    setObjectName(QStringLiteral("frmDSKalibrieren"));
    setWindowTitle(QStringLiteral("Calibration of the pressure sensor"));
    resize(648, 414);
    setMinimumSize(600, 400);

    btn1->setText(QStringLiteral("&Cancel"));
    closeWith(btn1, IDCANCEL);
    btn2->setText(QStringLiteral("&OK"));
    connect(btn2, &QPushButton::clicked, this, &TfrmDSKalibrieren::btn2Click);
    btn3->hide();

    gbDrucksensor->setObjectName(QStringLiteral("gbDrucksensor"));
    // The hint wraps inside a framed panel, so the long instruction fits the window's width.
    lblHinweis->setWordWrap(true);
    lblHinweis->setFrameShape(QFrame::StyledPanel);
    lblHinweis->setMargin(6);
    lblDrucksensor->setMinimumWidth(50);
    lblDrucksensor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sbFahrzeugSenken->setObjectName(QStringLiteral("sbFahrzeugSenken"));
    // The hold button has an icon and no caption, so its accessible name carries the text.
    sbFahrzeugSenken->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    sbFahrzeugSenken->setIconSize(QSize(32, 32));
    sbFahrzeugSenken->setMinimumSize(64, 48);
    sbFahrzeugSenken->setAccessibleName(QStringLiteral("Lower the vehicle"));
    BitBtnDruckwerteSpeichern->setObjectName(QStringLiteral("BitBtnDruckwerteSpeichern"));
    BitBtnDruckwerteSpeichern->setMinimumHeight(48);

    auto* value = new QHBoxLayout(gbDrucksensor);
    value->addWidget(lbl_DSText);
    value->addStretch(1);
    value->addWidget(lblDrucksensor);
    value->addWidget(lblEinheit);

    auto* actions = new QGridLayout;
    actions->addWidget(new QLabel(QStringLiteral("Lower the vehicle"), clientArea()), 0, 0, Qt::AlignHCenter);
    actions->addWidget(sbFahrzeugSenken, 1, 0, Qt::AlignHCenter);
    actions->addWidget(new QLabel(QStringLiteral("Save current pressure sensor value to the ECU"), clientArea()),
                       0, 1, Qt::AlignHCenter);
    actions->addWidget(BitBtnDruckwerteSpeichern, 1, 1);
    // Both action columns stretch alike, so the lower button and the save button share the width
    // evenly.
    actions->setColumnStretch(0, 1);
    actions->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(lblHinweis);
    layout->addSpacing(12);
    layout->addWidget(gbDrucksensor);
    layout->addSpacing(12);
    layout->addLayout(actions);
    layout->addStretch(1);

    // Each change of the held state, true on press and false on release, goes straight to the
    // logic; the header's rule that the valves act only while held rests on this.
    connect(sbFahrzeugSenken, &HoldButton::heldChanged, this, [this](bool held) { logic_.setHeld(held); });
    connect(BitBtnDruckwerteSpeichern, &QPushButton::clicked, this,
            &TfrmDSKalibrieren::BitBtnDruckwerteSpeichernClick);

    connect(Timer, &QTimer::timeout, this, &TfrmDSKalibrieren::TimerTimer);
    // Filled once here, before Start, so the labels show the logic's first display instead of the
    // placeholders.
    refresh();
}

// refresh runs even when Start fails, so the labels show the state the logic was left in; only the
// start result decides whether Execute shows the window.
bool TfrmDSKalibrieren::prepareExecute() {
    const bool started = logic_.Start();
    refresh();
    return started;
}

// The dialog's destruction hides the button, which lets go of it: that must not reach the logic,
// already gone by then (its way out has released the valves).
TfrmDSKalibrieren::~TfrmDSKalibrieren() { disconnect(sbFahrzeugSenken, nullptr, this, nullptr); }

int TfrmDSKalibrieren::Execute() {
    // prepareExecute runs before execWithTimer is entered, and the lambda hands the dialog's
    // result to Finish.
    return execWithTimer(prepareExecute(), [this](int result) { return logic_.Finish(result); });
}

void TfrmDSKalibrieren::refresh() {
    const DSKalibrierenDisplay& d = logic_.display();
    lbl_DSText->setText(text(d.sensorText));
    lblDrucksensor->setText(text(d.pressure));
    lblEinheit->setText(text(d.unit));
    // The save button is enabled only as far as the display allows, on every refresh.
    BitBtnDruckwerteSpeichern->setEnabled(d.saveEnabled);
}

void TfrmDSKalibrieren::TimerTimer() {
    // With kTimerMs at 1, the ticks come as often as the event loop lets them; each one runs the
    // logic's Tick through duringTick.
    duringTick([this] { return logic_.Tick(); });
}

void TfrmDSKalibrieren::BitBtnDruckwerteSpeichernClick() {
    // SavePressureZero runs through withTimerStopped, and its bool result goes back to it.
    withTimerStopped([this] { return logic_.SavePressureZero(); });
}

void TfrmDSKalibrieren::btn2Click() {
    // The base's closeIfConfirmed gets ConfirmOk as its check before the window closes.
    closeIfConfirmed([this] { return logic_.ConfirmOk(); });
}
