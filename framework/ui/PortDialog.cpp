/*
 * Lets the technician choose the serial or USB port of the diagnostic interface in a fixed-size
 * modal dialog that ends with 1 for OK and 2 for Cancel, Escape or the close box. Opening the
 * interface is left to `opening_`, which reports failures through `ErrorDialogs`; after each call
 * its chosen port is copied into `chosenPort_`. `ShowPortDialog` first rescans USB and picks a
 * radio button, then runs the dialog, then hands `chosenPort_` back only on OK. Each USB combo
 * entry and list row carries the library's raw name bytes under `kNameRole`, so list rows and
 * combo entries match by those bytes rather than by shown text.
 */
#include "PortDialog.h"

#include "ErrorHandler.h"
#include "ErrorTexts.h"
#include "MessageBox.h"
#include "StringTable.h"
#include "TextCodec.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// String table ids for `LoadStr`: the message when OK is pressed with USB chosen but no USB entry
// current, and the warning shown when the scan reports a missing library.
constexpr int kTextNoValidConnection = 11070;
constexpr int kTextLibraryMissing = 11071;

// The raw device name of a combo entry or list row: the library's bytes, not the shown text.
constexpr int kNameRole = Qt::UserRole;

// Copies `size()` bytes rather than stopping at a zero byte, so a name holding any bytes comes
// back whole; a QVariant without data gives an empty string.
std::string rawName(const QVariant& data) {
    const QByteArray bytes = data.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The inverse of `rawName`: a name stored with `bytesOf` and read back with `rawName` keeps every
// byte.
QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Shows each failure in a new TfrmInitDIErrorHandler owned by the port dialog, unless a test or
// caller put another dialog in its place.
class TfrmDIPort::ErrorDialogs final : public InterfaceErrorDialog {
public:
    // `owner_` becomes the parent of each error dialog that is built here.
    explicit ErrorDialogs(TfrmDIPort& owner) : owner_(owner) {}
    // Not owned. It is set through `setInterfaceErrorDialog`; while it is null, the built-in
    // dialog is shown.
    InterfaceErrorDialog* replacement = nullptr;

    // The choice starts as `ChoiceCancel`, so it stays Cancel if `Execute` leaves it untouched.
    uint8_t showInterfaceError(int32_t code) override {
        if (replacement) return replacement->showInterfaceError(code);
        TfrmInitDIErrorHandler dialog(&owner_);
        uint8_t choice = TfrmInitDIErrorHandler::ChoiceCancel;
        dialog.Execute(choice, code);
        return choice;
    }

private:
    TfrmDIPort& owner_;
};

// `opening_` is given `*errorDialogs_`, so `errorDialogs_` must already exist when `opening_` is
// built. Members are initialized in declaration order, not in the order of this list.
TfrmDIPort::TfrmDIPort(QWidget* owner, UsbScanFunction scan)
    : TNBasisDialog(owner),
      usb_(std::move(scan)),
      errorDialogs_(std::make_unique<ErrorDialogs>(*this)),
      opening_(*this, *errorDialogs_) {
    buildLayout();
}

TfrmDIPort::~TfrmDIPort() = default;

void TfrmDIPort::buildLayout() {
    setWindowTitle(QStringLiteral("Connection selection of the Diagnostic Interface"));

    Label2 = new QLabel(QStringLiteral(
        "Select a port. If the required USB device does not appear in the list, check the "
        "hardware (electrical power supply, cabling) and update the USB device list!"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    auto* panel2 = new QFrame;
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel2);
    panelLayout->addWidget(Label2);

    GroupBox1 = new QGroupBox(QStringLiteral("Connection"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    rbCOMPort = new QRadioButton(QStringLiteral("Serial port"));
    rbCOMPort->setObjectName(QStringLiteral("rbCOMPort"));
    cbCOMPort = new QComboBox;
    cbCOMPort->setObjectName(QStringLiteral("cbCOMPort"));
    // The serial port names are filled in once, here; the USB combo and list are refilled on every
    // scan.
    for (const std::string& name : comPortNames()) cbCOMPort->addItem(QString::fromStdString(name));
    rbUSBPort = new QRadioButton(QStringLiteral("USB"));
    rbUSBPort->setObjectName(QStringLiteral("rbUSBPort"));
    cbUSBPort = new QComboBox;
    cbUSBPort->setObjectName(QStringLiteral("cbUSBPort"));
    cbUSBPort->setMinimumWidth(260);
    lblUSBStatus = new QLabel(QStringLiteral("---"));
    lblUSBStatus->setObjectName(QStringLiteral("lblUSBStatus"));

    lvUSBListe = new QTreeWidget;
    lvUSBListe->setObjectName(QStringLiteral("lvUSBListe"));
    lvUSBListe->setColumnCount(2);
    lvUSBListe->setHeaderLabels({QStringLiteral("USB device list"), QStringLiteral("USB status")});
    lvUSBListe->setColumnWidth(0, 200);
    lvUSBListe->setColumnWidth(1, 195);
    lvUSBListe->setRootIsDecorated(false);
    lvUSBListe->setSortingEnabled(false);
    lvUSBListe->header()->setSectionsClickable(false);
    lvUSBListe->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUSBListe->setSelectionMode(QAbstractItemView::SingleSelection);

    btnScanUSBDevices = new QPushButton(QStringLiteral("Update USB device list"));
    btnScanUSBDevices->setObjectName(QStringLiteral("btnScanUSBDevices"));

    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(rbCOMPort, 0, 0);
    grid->addWidget(cbCOMPort, 0, 1);
    grid->addWidget(rbUSBPort, 1, 0);
    grid->addWidget(cbUSBPort, 1, 1);
    grid->addWidget(lblUSBStatus, 1, 2);
    // The device list spans row 2 across all three columns, and the scan button sits under the
    // status column.
    grid->addWidget(lvUSBListe, 2, 0, 1, 3);
    grid->addWidget(btnScanUSBDevices, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);

    auto* client = new QVBoxLayout(clientArea());
    client->setContentsMargins(0, 12, 0, 0);
    client->addWidget(panel2);
    client->addWidget(GroupBox1, 1);

    // Buttons inherited from `TNBasisDialog`: `btn2` is OK and ends with 1, `btn1` is Cancel and
    // ends with 2, and `btn3` is not used.
    btn2->setText(QStringLiteral("&OK"));
    btn1->setText(QStringLiteral("&Cancel"));
    btn3->hide();
    btn2->setDefault(true);

    connect(btn2, &QPushButton::clicked, this, &TfrmDIPort::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &TfrmDIPort::btn1Click);
    // Setting a radio button from code runs its handler too, as the user's click does.
    connect(rbCOMPort, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbCOMPortClick();
    });
    connect(rbUSBPort, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbUSBPortClick();
    });
    connect(btnScanUSBDevices, &QPushButton::clicked, this, &TfrmDIPort::btnScanUSBDevicesClick);
    // Any change of the current USB entry refreshes the status label beside it.
    connect(cbUSBPort, &QComboBox::currentIndexChanged, this, &TfrmDIPort::cbUSBPortChange);
    // Only a row the user selects chooses USB: the current row that the list takes on when it
    // merely gets the focus (tabbing through the dialog) is no choice.
    connect(lvUSBListe, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = lvUSBListe->selectedItems();
        if (!selected.isEmpty()) lvUSBListeSelectItem(selected.first());
    });

    // The dialog border: this window keeps its size.
    setSizeGripEnabled(false);
    // Pins the window to the size it has at the end of construction.
    setFixedSize(size());
}

// --- opening ----------------------------------------------------------------------------------

int TfrmDIPort::InitDiagnosticInterface(const OpenInterfaceCallback& callback) {
    // `chosenPort_` follows `opening_` after every call, so a later `finishShowPortDialog` hands
    // back the port it settled on.
    const int result = opening_.InitDiagnosticInterface(callback);
    chosenPort_ = opening_.chosenPort();
    return result;
}

int TfrmDIPort::GetInterfacePort(bool force) {
    const int result = opening_.GetInterfacePort(force);
    chosenPort_ = opening_.chosenPort();
    return result;
}

// Passing null goes back to the built-in error dialog.
void TfrmDIPort::setInterfaceErrorDialog(InterfaceErrorDialog* dialog) {
    errorDialogs_->replacement = dialog;
}

// --- showing ----------------------------------------------------------------------------------

int TfrmDIPort::ShowPortDialog(std::string& port) {
    // Returns 1 after OK, with `port` set to the chosen port. Returns 2 after Cancel, Escape or
    // the close box, and then `port` is left unchanged.
    prepareShowPortDialog(port);
    exec();
    return finishShowPortDialog(port);
}

void TfrmDIPort::prepareShowPortDialog(const std::string& port) {
    givenPort_ = port;
    // Clears the result of an earlier run, so a run that ends without `done` does not report an
    // old OK.
    setResult(0);
    bool usbAvailable = true;
    // The scan has to come first: the USB branch below depends on this scan's `cbUSBPort->count()`
    // and `usbAvailable`. For example, an empty `port` with exactly one device found chooses USB;
    // with two devices found, it falls to serial.
    ScanUsbDevices(usbAvailable);
    if (isComPortName(port)) {
        rbCOMPort->setChecked(true);
        selectComPort(port);
    } else if ((isUsbPortName(port) || (port.empty() && cbUSBPort->count() == 1)) && usbAvailable) {
        // Nothing stored and exactly one interface found: that one is the technician's choice.
        rbUSBPort->setEnabled(true);
        rbUSBPort->setChecked(true);
        // The serial combo is still reset to its first entry, ready if the technician switches
        // over.
        cbCOMPort->setCurrentIndex(0);
    } else {
        rbCOMPort->setChecked(true);
        cbCOMPort->setCurrentIndex(0);
    }
    // A radio button already checked does not toggle; the controls must follow it anyway.
    if (rbCOMPort->isChecked()) rbCOMPortClick();
    else rbUSBPortClick();
}

int TfrmDIPort::finishShowPortDialog(std::string& port) const {
    // `port` is written only on OK; every other result leaves the caller's value as it was.
    if (result() == 1) port = chosenPort_;
    return result();
}

void TfrmDIPort::selectComPort(const std::string& port) {
    const int index = cbCOMPort->findText(QString::fromStdString(port));
    // A name not in the list falls back to the first entry.
    cbCOMPort->setCurrentIndex(index >= 0 ? index : 0);
}

// The close box and Escape end the dialog as Cancel does.
void TfrmDIPort::reject() {
    done(2);
}

// --- the USB list -----------------------------------------------------------------------------

void TfrmDIPort::ScanUsbDevices(bool& usbAvailable) {
    // The scan is given the port passed to `ShowPortDialog`; the entry it selects is applied
    // below.
    const UsbDeviceList::Scan scan = usb_.ScanUsbDevices(givenPort_);
    usbAvailable = scan.usbAvailable;

    // While the combo and list are rebuilt, their signals are blocked so that `cbUSBPortChange`
    // and the row handler do not run part-way through. The status is then refreshed once, at the
    // end. Both blockers release when the function returns.
    const QSignalBlocker blockCombo(cbUSBPort);
    const QSignalBlocker blockList(lvUSBListe);
    cbUSBPort->clear();
    lvUSBListe->clear();
    if (scan.showLibraryMessage)
        MsgBox(withSpecificAdvice(LoadStr(kTextLibraryMissing), usbLibraryPlaceText()), DiagAttr.Anwendungstitel,
               MB_OK | MB_ICONWARNING);
    for (const UsbListRow& row : scan.rows) {
        // Each row goes into both the list and the combo with the same raw bytes under
        // `kNameRole`; `lvUSBListeSelectItem` relies on this to find the matching combo entry.
        auto* item = new QTreeWidgetItem(lvUSBListe, {fromAnsi(row.name), fromAnsi(row.status)});
        item->setData(0, kNameRole, bytesOf(row.name));
        cbUSBPort->addItem(fromAnsi(row.name), bytesOf(row.name));
    }
    // A negative `selected` leaves no entry current, and OK with USB chosen then shows the
    // no-valid-connection message.
    cbUSBPort->setCurrentIndex(scan.selected);

    rbUSBPort->setEnabled(usbAvailable);
    // The radio buttons' signals are not blocked, so this toggle runs `rbCOMPortClick` and the
    // controls follow.
    if (!usbAvailable && rbUSBPort->isChecked()) rbCOMPort->setChecked(true);
    UpdateUsbStatus();
}

void TfrmDIPort::UpdateUsbStatus() {
    // With an entry current, the status is looked up by its raw bytes; with none, by the combo's
    // text converted to ANSI.
    const std::string name = cbUSBPort->currentIndex() >= 0
                                 ? rawName(cbUSBPort->currentData(kNameRole))
                                 : toAnsi(cbUSBPort->currentText());
    lblUSBStatus->setText(fromAnsi(usb_.statusOf(name)));
}

std::string TfrmDIPort::UsbStatusText(int entryIndex) const {
    // A negative index gives an empty text without asking the scan.
    return entryIndex < 0 ? std::string() : usb_.UsbStatusText(static_cast<std::size_t>(entryIndex));
}

// --- handlers ---------------------------------------------------------------------------------

void TfrmDIPort::btn2Click() {
    // Serial takes the shown text. USB takes the current entry's raw bytes; with no entry current,
    // the message is shown and the dialog stays open.
    if (rbCOMPort->isChecked()) {
        chosenPort_ = toAnsi(cbCOMPort->currentText());
    } else if (cbUSBPort->currentIndex() < 0) {
        MsgBox(LoadStr(kTextNoValidConnection), DiagAttr.Anwendungstitel, MB_OK);
        return;
    } else {
        chosenPort_ = rawName(cbUSBPort->currentData(kNameRole));
    }
    // Only reached with `chosenPort_` set; `finishShowPortDialog` hands it back.
    done(1);
}

void TfrmDIPort::btn1Click() {
    done(2);
}

void TfrmDIPort::rbCOMPortClick() {
    cbUSBPort->setEnabled(false);
    lblUSBStatus->setEnabled(false);
    cbCOMPort->setEnabled(true);
}

void TfrmDIPort::rbUSBPortClick() {
    cbUSBPort->setEnabled(true);
    lblUSBStatus->setEnabled(true);
    cbCOMPort->setEnabled(false);
}

void TfrmDIPort::btnScanUSBDevicesClick() {
    bool usbAvailable = true;
    ScanUsbDevices(usbAvailable);
}

void TfrmDIPort::cbUSBPortChange() {
    UpdateUsbStatus();
}

void TfrmDIPort::lvUSBListeSelectItem(QTreeWidgetItem* item) {
    if (!item) return;
    // Selecting a row chooses USB. Checking the radio button fires `toggled`, which runs
    // `rbUSBPortClick`.
    if (!rbUSBPort->isChecked()) rbUSBPort->setChecked(true);
    // The row is matched to a combo entry by raw bytes, not by display text. If no entry matches,
    // the combo keeps its current entry, and the status is refreshed either way.
    const int index = cbUSBPort->findData(item->data(0, kNameRole), kNameRole, Qt::MatchExactly);
    if (index >= 0) cbUSBPort->setCurrentIndex(index);
    UpdateUsbStatus();
}
