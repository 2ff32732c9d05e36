// The port dialog over the test build of the USB library (devices plugged in on the simulated
// bus), and the opening loop with its real error dialog.
#include "PortDialog.h"

#include "Clock.h"
#include "DiagDriver.h"
#include "ProfileFile.h"
#include "ErrorHandler.h"
#include "MessageBox.h"
#include "NData.h"
#include "ScriptedMessageBoxes.h"
#include "SettingsModel.h"
#include "SimUsbBus.h"
#include "StringTable.h"
#include "TempDir.h"
#include "TextCodec.h"
#include "UiTestSupport.h"
#include "LayoutCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kUsb1 = "Diagnostic Interface #1";
const std::string kUsb2 = "Diagnostic-Interface-2 #5";

// Each test gets a freshly reset simulated bus, the driver pointed at the simulated USB library, a
// temporary folder for the INI file and captured message boxes. The global DiagAttr is copied
// first and written back afterwards, so the title and INI path set here do not leak into other
// tests.
class PortDialogTest : public ::testing::Test {
protected:
    // The bus is a process-wide singleton, so devices added in one test would still be there in
    // the next. That is why it is reset both before and after each test.
    SimUsbBus& bus = SimUsbBus::instance();
    // Message boxes raised by the dialog are recorded in boxes.shown instead of blocking, so tests
    // can count them and read their text, caption and flags.
    ScriptedMessageBoxes boxes;
    DiagAttrStruct savedAttr;
    TempDir dir;

    void SetUp() override {
        bus.reset();
        // The dialog enumerates devices through this library name, so it must be set before any
        // TfrmDIPort is prepared.
        DiagDriver::instance().setUsbLibraryName(KELT_SIM_USB_LIBRARY);
        savedAttr = DiagAttr;
        DiagAttr.Anwendungstitel = "Tarvik Diagnostic Software";
        // Profile reads and writes go to a file inside the temporary folder, which is removed with
        // the fixture.
        DiagAttr.AppIni = (dir / "Tarvik.INI").string();
    }
    // Undoes SetUp: the driver's library name is reset, DiagAttr is restored and the bus is
    // emptied again.
    void TearDown() override {
        DiagDriver::instance().setUsbLibraryName("");
        DiagAttr = savedAttr;
        bus.reset();
    }

    // Collects both columns of every top-level list row, converted with toAnsi, so a whole list
    // can be compared in one EXPECT_EQ against a Rows literal.
    static std::vector<std::pair<std::string, std::string>> rows(const TfrmDIPort& dialog) {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < dialog.lvUSBListe->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.lvUSBListe->topLevelItem(i);
            out.emplace_back(toAnsi(item->text(0)), toAnsi(item->text(1)));
        }
        return out;
    }
    // Collects the USB combo entries in display order, for comparison with the order of devices on
    // the bus.
    static std::vector<std::string> usbEntries(const TfrmDIPort& dialog) {
        std::vector<std::string> out;
        for (int i = 0; i < dialog.cbUSBPort->count(); ++i) out.push_back(toAnsi(dialog.cbUSBPort->itemText(i)));
        return out;
    }
    using Rows = std::vector<std::pair<std::string, std::string>>;
};

// The fixed texts and sizes are checked before any preparing. The dialog is then prepared with
// COM1 and shown, so layoutFaults sees real geometry; the expected result is an empty report.
TEST_F(PortDialogTest, Layout) {
    TfrmDIPort dialog;
    EXPECT_EQ(dialog.windowTitle(), "Connection selection of the Diagnostic Interface");
    EXPECT_TRUE(dialog.Label2->text().startsWith("Select a port. If the required USB device does not appear"));
    EXPECT_TRUE(dialog.Label2->font().bold());
    EXPECT_EQ(dialog.GroupBox1->title(), "Connection");
    EXPECT_EQ(dialog.rbCOMPort->text(), "Serial port");
    EXPECT_EQ(dialog.rbUSBPort->text(), "USB");
    // The serial list is fixed at 32 entries, checked at both ends: index 0 is COM1 and index 31
    // is COM32.
    ASSERT_EQ(dialog.cbCOMPort->count(), 32);
    EXPECT_EQ(dialog.cbCOMPort->itemText(0), "COM1");
    EXPECT_EQ(dialog.cbCOMPort->itemText(31), "COM32");
    EXPECT_FALSE(dialog.cbCOMPort->isEditable());
    EXPECT_EQ(dialog.lblUSBStatus->text(), "---");
    EXPECT_EQ(dialog.lvUSBListe->headerItem()->text(0), "USB device list");
    EXPECT_EQ(dialog.lvUSBListe->headerItem()->text(1), "USB status");
    EXPECT_EQ(dialog.lvUSBListe->columnWidth(0), 200);
    EXPECT_EQ(dialog.lvUSBListe->columnWidth(1), 195);
    EXPECT_FALSE(dialog.lvUSBListe->header()->sectionsClickable());
    EXPECT_EQ(dialog.btnScanUSBDevices->text(), "Update USB device list");
    EXPECT_EQ(dialog.btn2->text(), "&OK");
    EXPECT_EQ(dialog.btn1->text(), "&Cancel");
    // Only OK (btn2) and Cancel (btn1) are visible; btn3 stays hidden.
    EXPECT_TRUE(dialog.btn3->isHidden());
    dialog.prepareShowPortDialog("COM1");
    dialog.show();
    EXPECT_EQ(layoutFaults(&dialog), "");
}

TEST_F(PortDialogTest, DevicesOnTheBusWithTheirStatus) {
    // The third argument is the device's status mark. Traced expectations: #1 with 0x00 is
    // available, kUsb2 with 0x01 is in use, #7 with 0x01 is available because only bit 7 counts
    // for it, and #8 with 0x80 is in use.
    bus.addDevice(kUsb1, {}, 0x00);
    bus.addDevice(kUsb2, {}, 0x01);                    // generation 2: any mark means in use
    bus.addDevice("Diagnostic Interface #7", {}, 0x01);  // generation 1: only bit 7 counts
    bus.addDevice("Diagnostic Interface #8", {}, 0x80);
    TfrmDIPort dialog;
    // Because the stored port names a device on the bus, preparing checks the USB radio, selects
    // that device in the combo and copies its status into lblUSBStatus.
    dialog.prepareShowPortDialog(kUsb2);

    EXPECT_EQ(rows(dialog), (Rows{{kUsb1, "Device available"},
                                  {kUsb2, "Device in use"},
                                  {"Diagnostic Interface #7", "Device available"},
                                  {"Diagnostic Interface #8", "Device in use"}}));
    // The combo lists the same devices as the list view, in bus order.
    EXPECT_EQ(usbEntries(dialog), (std::vector<std::string>{kUsb1, kUsb2, "Diagnostic Interface #7",
                                                            "Diagnostic Interface #8"}));
    // UsbStatusText takes a row index; row 1 is kUsb2, whose mark 0x01 means in use.
    EXPECT_EQ(dialog.UsbStatusText(1), "Device in use");
    EXPECT_TRUE(dialog.rbUSBPort->isEnabled());
    EXPECT_TRUE(dialog.rbUSBPort->isChecked());
    EXPECT_EQ(toAnsi(dialog.cbUSBPort->currentText()), kUsb2);
    EXPECT_EQ(toAnsi(dialog.lblUSBStatus->text()), "Device in use");
    EXPECT_TRUE(dialog.cbUSBPort->isEnabled());
    EXPECT_FALSE(dialog.cbCOMPort->isEnabled());
    // When the library is present, preparing raises no message box.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PortDialogTest, UnpluggedStoredDeviceStaysSelected) {
    // A stored device that is not on the bus is appended after the devices found, with the status
    // "Device not connected", and it stays selected, so the stored choice survives an unplugged
    // cable.
    bus.addDevice(kUsb1);
    TfrmDIPort dialog;
    dialog.prepareShowPortDialog("Diagnostic-Interface-2 #99");
    EXPECT_EQ(rows(dialog), (Rows{{kUsb1, "Device available"},
                                  {"Diagnostic-Interface-2 #99", "Device not connected"}}));
    EXPECT_TRUE(dialog.rbUSBPort->isChecked());
    EXPECT_EQ(dialog.cbUSBPort->currentText(), "Diagnostic-Interface-2 #99");
    EXPECT_EQ(dialog.lblUSBStatus->text(), "Device not connected");
}

TEST_F(PortDialogTest, PresetFromThePort) {
    // A single device is on the bus for every case, so the USB combo always shows it. The case
    // decides only which radio is checked and which serial port is selected.
    bus.addDevice(kUsb1);
    struct Case {
        const char* port;
        bool usbChecked;
        const char* com;
        const char* usb;
    } cases[] = {
        {"COM7", false, "COM7", "Diagnostic Interface #1"},
        {"COM99", false, "COM1", "Diagnostic Interface #1"},  // not in the list: the first
        {"Diagnostic Interface #1", true, "COM1", "Diagnostic Interface #1"},
        {"/dev/ttyUSB0", false, "COM1", "Diagnostic Interface #1"},
        {"", true, "COM1", "Diagnostic Interface #1"},  // nothing stored: the one interface found
    };
    TfrmDIPort dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // Index 20 is COM21. Setting it before each preparing shows that preparing always
        // recomputes the serial choice: a COM name missing from the 32 entries (COM99) and a
        // non-COM name both fall back to COM1.
        dialog.cbCOMPort->setCurrentIndex(20);  // what an earlier showing left
        dialog.prepareShowPortDialog(c.port);
        // givenPort returns the string passed to prepareShowPortDialog unchanged, even when that
        // string is not in any list.
        EXPECT_EQ(dialog.givenPort(), c.port);
        EXPECT_EQ(dialog.rbUSBPort->isChecked(), c.usbChecked);
        EXPECT_EQ(dialog.rbCOMPort->isChecked(), !c.usbChecked);
        EXPECT_EQ(dialog.cbCOMPort->currentText(), c.com);
        EXPECT_EQ(dialog.cbUSBPort->currentText(), c.usb);
        // The enabled states follow the radio: the serial combo is active only for serial, the USB
        // combo and status label only for USB.
        EXPECT_EQ(dialog.cbCOMPort->isEnabled(), !c.usbChecked);
        EXPECT_EQ(dialog.cbUSBPort->isEnabled(), c.usbChecked);
        EXPECT_EQ(dialog.lblUSBStatus->isEnabled(), c.usbChecked);
    }
}

// With no port stored, one USB interface found is the obvious choice; with none or several
// the technician chooses, from the serial ports first.
TEST_F(PortDialogTest, NoStoredPortPreselectsTheOnlyUsbInterface) {
    // With nothing stored, only exactly one device leads to USB. With zero or two devices the
    // serial radio stays checked on COM1.
    struct Case {
        std::vector<std::string> devices;
        bool usbChecked;
    } cases[] = {
        {{}, false},
        {{kUsb2}, true},
        {{kUsb1, kUsb2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.size());
        // The bus is reset inside the loop because each case needs its own set of devices and a
        // new dialog.
        bus.reset();
        for (const std::string& name : c.devices) bus.addDevice(name);
        TfrmDIPort dialog;
        dialog.prepareShowPortDialog("");
        EXPECT_EQ(dialog.rbUSBPort->isChecked(), c.usbChecked);
        EXPECT_EQ(dialog.cbUSBPort->isEnabled(), c.usbChecked);
        EXPECT_EQ(dialog.cbCOMPort->currentText(), "COM1");
        if (c.usbChecked) {
            EXPECT_EQ(toAnsi(dialog.cbUSBPort->currentText()), c.devices[0]);
            // btn2 is OK. finishShowPortDialog then returns 1 and writes the preselected device
            // name into port.
            dialog.btn2->click();
            std::string port;
            EXPECT_EQ(dialog.finishShowPortDialog(port), 1);
            EXPECT_EQ(port, c.devices[0]);
        }
    }
}

TEST_F(PortDialogTest, MissingLibraryLeavesOnlySerialPortsAndTellsOnce) {
    // The path names a file that does not exist in the temporary folder, so loading the USB
    // library fails.
    DiagDriver::instance().setUsbLibraryName((dir / "libndiusb3.so").string());
    TfrmDIPort dialog;
    dialog.prepareShowPortDialog(kUsb1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The message says where the library must be put.
    const std::string programFolder = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(boxes.shown[0].text, "The libndiusb3.so file was not found. No USB functions are available. USB "
                                   "interfaces cannot be displayed.\n\nPut the file libndiusb3.so beside the program, into the folder " +
                                       programFolder +
                                       ", or into a folder of the library search path (LD_LIBRARY_PATH, "
                                       "/usr/local/lib), then start the program again.");
    EXPECT_EQ(boxes.shown[0].caption, "Tarvik Diagnostic Software");
    EXPECT_EQ(boxes.shown[0].flags, MB_OK | MB_ICONWARNING);
    // libraryMessageShown records that the warning was given; the second preparing and the scan
    // below rely on it to stay silent.
    EXPECT_TRUE(dialog.libraryMessageShown());
    EXPECT_FALSE(dialog.rbUSBPort->isEnabled());
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
    EXPECT_EQ(dialog.cbCOMPort->currentText(), "COM1");
    // Without the library the device list stays empty and the USB radio is disabled, leaving
    // serial as the only choice.
    EXPECT_EQ(dialog.lvUSBListe->topLevelItemCount(), 0);

    // Shown again and updated: still serial only, and no second message.
    dialog.prepareShowPortDialog(kUsb1);
    dialog.btnScanUSBDevices->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(dialog.rbUSBPort->isEnabled());
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
}

TEST_F(PortDialogTest, UpdateKeepsTheSerialChoiceAndFindsNewDevices) {
    TfrmDIPort dialog;
    // No device is on the bus yet, so the list is empty and the status label keeps its placeholder
    // "---".
    dialog.prepareShowPortDialog("COM3");
    EXPECT_EQ(dialog.lvUSBListe->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.lblUSBStatus->text(), "---");
    // Index 11 is COM12. This is the user's choice, which the update must not reset the way
    // preparing does.
    dialog.cbCOMPort->setCurrentIndex(11);  // the user picks COM12
    bus.addDevice(kUsb2);
    // The update finds the newly added device and fills the list and the combo, but the serial
    // radio and COM12 stay chosen.
    dialog.btnScanUSBDevices->click();
    EXPECT_EQ(dialog.cbCOMPort->currentText(), "COM12");
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
    EXPECT_EQ(rows(dialog), (Rows{{kUsb2, "Device available"}}));
    EXPECT_EQ(toAnsi(dialog.cbUSBPort->currentText()), kUsb2);

    // The library lost meanwhile: USB is switched off and the serial port stays chosen.
    DiagDriver::instance().setUsbLibraryName((dir / "gone.so").string());
    dialog.rbUSBPort->setChecked(true);
    dialog.btnScanUSBDevices->click();
    EXPECT_FALSE(dialog.rbUSBPort->isEnabled());
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
    EXPECT_EQ(dialog.cbCOMPort->currentText(), "COM12");
}

TEST_F(PortDialogTest, ListSelectionChoosesTheDevice) {
    // The third argument is the status mark: kUsb1 is available (0) and kUsb2 is in use (1).
    bus.addDevice(kUsb1, {}, 0);
    bus.addDevice(kUsb2, {}, 1);
    TfrmDIPort dialog;
    dialog.prepareShowPortDialog("COM2");
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
    // Making a row current switches the dialog to USB and selects that row's device, with its
    // status shown.
    dialog.lvUSBListe->setCurrentItem(dialog.lvUSBListe->topLevelItem(1));
    EXPECT_TRUE(dialog.rbUSBPort->isChecked());
    EXPECT_EQ(toAnsi(dialog.cbUSBPort->currentText()), kUsb2);
    EXPECT_EQ(dialog.lblUSBStatus->text(), "Device in use");
    // Changing the combo alone also refreshes the status label, here to device 0's "Device
    // available".
    dialog.cbUSBPort->setCurrentIndex(0);
    EXPECT_EQ(dialog.lblUSBStatus->text(), "Device available");
}

// Tabbing into the list gives it a current row without selecting one: no choice of USB.
TEST_F(PortDialogTest, FocusOnTheDeviceListIsNoChoice) {
    // kUsb1 is available (0) and kUsb2 is in use (1); preparing with COM2 starts the dialog on
    // serial.
    bus.addDevice(kUsb1, {}, 0);
    bus.addDevice(kUsb2, {}, 1);
    TfrmDIPort dialog;
    dialog.prepareShowPortDialog("COM2");
    // The focus event is sent directly with TabFocusReason, as tabbing in would deliver it. The
    // list then takes a current row without a selection, and the serial choice must survive that.
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(dialog.lvUSBListe, &tabbedIn);
    ASSERT_NE(dialog.lvUSBListe->currentItem(), nullptr);  // the list did take a current row
    EXPECT_TRUE(dialog.rbCOMPort->isChecked());
    EXPECT_TRUE(dialog.cbCOMPort->isEnabled());
    EXPECT_EQ(dialog.cbCOMPort->currentText(), "COM2");
    // The user's selection does choose.
    dialog.lvUSBListe->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(dialog.rbUSBPort->isChecked());
    EXPECT_EQ(toAnsi(dialog.cbUSBPort->currentText()), kUsb2);
}

// Shows the dialog modally with the port and runs the action on it.
int showWith(TfrmDIPort& dialog, std::string& port, const std::function<void(TfrmDIPort&)>& action) {
    // ModalScript runs the callback once the next modal widget appears. It checks that the modal
    // is this dialog and runs the action, which must close it; otherwise ShowPortDialog would not
    // return.
    ModalScript script([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        action(dialog);
    });
    // ShowPortDialog blocks until the dialog closes and writes the chosen port back into port only
    // on OK.
    const int result = dialog.ShowPortDialog(port);
    // This catches a dialog that never became modal, in which case the action would never have
    // run.
    EXPECT_TRUE(script.ran());
    return result;
}

TEST_F(PortDialogTest, OkAndCancel) {
    // Two devices are on the bus, so the USB combo has indexes 0 and 1 for the UsbOk case.
    bus.addDevice(kUsb1);
    bus.addDevice(kUsb2);
    struct Case {
        const char* name;
        std::string port;
        std::function<void(TfrmDIPort&)> action;
        int result;
        std::string portAfter;
    } cases[] = {
        {"SerialOk", "COM3", [](TfrmDIPort& d) { d.cbCOMPort->setCurrentIndex(4); d.btn2->click(); }, 1, "COM5"},
        {"UsbOk", "COM3",
         [](TfrmDIPort& d) {
             d.rbUSBPort->setChecked(true);
             d.cbUSBPort->setCurrentIndex(1);
             d.btn2->click();
         },
         1, kUsb2},
        {"Cancel", "COM3", [](TfrmDIPort& d) { d.cbCOMPort->setCurrentIndex(4); d.btn1->click(); }, 2, "COM3"},
        {"CloseBox", kUsb1, [](TfrmDIPort& d) { d.close(); }, 2, kUsb1},
        {"Escape", kUsb1, [](TfrmDIPort& d) { pressEscape(&d); }, 2, kUsb1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so one case's selections cannot carry over into the next.
        TfrmDIPort dialog;
        std::string port = c.port;
        // OK gives 1 and stores the choice: index 4 is COM5, USB index 1 is kUsb2. Cancel, the
        // close box and Escape give 2 and leave port as passed in, even after COM5 was picked.
        EXPECT_EQ(showWith(dialog, port, c.action), c.result);
        EXPECT_EQ(port, c.portAfter);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(PortDialogTest, UsbWithoutSelectionIsRefusedAndTheDialogStaysOpen) {
    TfrmDIPort dialog;  // no devices on the bus
    std::string port = "COM3";
    bool stayedOpen = false;
    // With no device, checking USB leaves the combo at index -1. OK then raises a warning and
    // keeps the dialog visible, and the following Cancel ends it with 2.
    const int result = showWith(dialog, port, [&](TfrmDIPort& d) {
        d.rbUSBPort->setChecked(true);
        ASSERT_EQ(d.cbUSBPort->currentIndex(), -1);
        d.btn2->click();
        stayedOpen = d.isVisible();
        d.btn1->click();
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "No valid connection has been selected. Select a valid connection or press the Cancel button");
    EXPECT_EQ(boxes.shown[0].caption, "Tarvik Diagnostic Software");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(port, "COM3");
}

TEST_F(PortDialogTest, LongDeviceNameIsChosenWhole) {
    // The name is 23 + 480 = 503 characters long. The dialog must return it whole.
    const std::string longName = "Diagnostic-Interface-2 " + std::string(480, 'L');
    bus.addDevice(longName);
    TfrmDIPort dialog;
    std::string port = "COM1";
    EXPECT_EQ(showWith(dialog, port, [](TfrmDIPort& d) {
        // The single device is in the combo, so checking USB is enough to make OK valid.
        d.rbUSBPort->setChecked(true);
        d.btn2->click();
    }), 1);
    EXPECT_EQ(port, longName);
}

// --- opening with the real error dialog -------------------------------------------------------

TEST_F(PortDialogTest, RepeatInTheErrorDialogCallsTheCallbackAgain) {
    // COM3 is stored under section SelectPort, key InterfacePort. InitDiagnosticInterface tries
    // that port first.
    ProfileFile(DiagAttr.AppIni).writeString("SelectPort", "InterfacePort", "COM3");
    TfrmDIPort dialog;
    // The callback pops one result per try: -1 for the first try, 0 for the repeat.
    std::deque<int32_t> results{-1, 0};
    std::vector<std::string> tried;
    QWidget* errorOwner = nullptr;
    std::string errorText;
    ModalScript script([&](QWidget* modal) {
        auto* error = qobject_cast<TfrmInitDIErrorHandler*>(modal);
        ASSERT_NE(error, nullptr);
        errorOwner = error->parentWidget();
        errorText = toAnsi(error->lblFehlertext->text());
        // btn2 in the error dialog is Repeat. It makes InitDiagnosticInterface call the callback
        // again with the same port instead of showing the port dialog.
        error->btn2->click();  // "&Repeat"
    });
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string& p) {
        tried.push_back(p);
        const int32_t r = results.front();
        results.pop_front();
        return r;
    }), 1);
    EXPECT_TRUE(script.ran());
    // The error dialog is parented to the port dialog and shows string-table text 11149 for result
    // -1.
    EXPECT_EQ(errorOwner, &dialog);
    EXPECT_EQ(errorText, LoadStr(11149));
    EXPECT_EQ(tried, (std::vector<std::string>{"COM3", "COM3"}));
    EXPECT_EQ(dialog.errorChoice(), TfrmInitDIErrorHandler::ChoiceRepeat);
    EXPECT_EQ(dialog.chosenPort(), "COM3");
}

// A port whose device has no modem lines (here a pseudo-terminal, opened through the real
// driver and its serial port) holds no diagnostic interface: the error dialog says that and asks
// to check the port, not "Incorrect function.".
TEST_F(PortDialogTest, APortWithoutModemLinesHoldsNoInterface) {
    // posix_openpt, grantpt and unlockpt prepare a pseudo-terminal pair. Its slave side is a
    // serial device without modem lines.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const fs::path ports = dir / "config" / "NORVA" / "ports";
    fs::create_directories(ports);
    // The driver looks up COM3 under config/NORVA/ports once its config home is set to dir/config,
    // so this link sends COM3 to the pseudo-terminal slave.
    fs::create_symlink(::ptsname(master), ports / "COM3");
    ProfileFile(DiagAttr.AppIni).writeString("SelectPort", "InterfacePort", "COM3");

    FakeClock clock;
    // A real driver with a fake clock; opening COM3 goes through the link to the pseudo-terminal.
    DiagDriver driver(clock);
    driver.setConfigHome(dir / "config");
    TfrmDIPort dialog;
    std::string errorText;
    ModalScript script([&](QWidget* modal) {
        auto* error = qobject_cast<TfrmInitDIErrorHandler*>(modal);
        ASSERT_NE(error, nullptr);
        errorText = toAnsi(error->lblFehlertext->text());
        // btn1 in the error dialog is Cancel, which ends the loop with 0.
        error->btn1->click();  // "&Cancel"
    });
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string& port) { return driver.OpenDiagDriver(port); }), 0);
    EXPECT_TRUE(script.ran());
    // The expected text is string-table entry 11179, the one for a port that holds no interface.
    EXPECT_EQ(errorText, LoadStr(11179));
    ::close(master);
}

TEST_F(PortDialogTest, ErrorDialogClosedWithoutAButtonGivesUp) {
    // COM3 is stored so the callback gets a try; it fails with -2 every time.
    ProfileFile(DiagAttr.AppIni).writeString("SelectPort", "InterfacePort", "COM3");
    TfrmDIPort dialog;
    int calls = 0;
    // Closing the error dialog without a button counts as Cancel: one try, result 0.
    ModalScript script([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string&) {
        ++calls;
        return int32_t{-2};
    }), 0);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog.errorChoice(), TfrmInitDIErrorHandler::ChoiceCancel);
}

// A test double for the error dialog. It counts how often it is asked and always answers 3; the
// tests below show that this answer makes InitDiagnosticInterface open the port dialog.
class AlwaysNewInterface final : public InterfaceErrorDialog {
public:
    int shown = 0;
    uint8_t showInterfaceError(int32_t) override {
        ++shown;
        return 3;
    }
};

TEST_F(PortDialogTest, NewInterfaceShowsThisDialogAndStoresTheChoice) {
    bus.addDevice(kUsb1);
    // Both the INI and DiagAttr.Schnittstellenname start at COM3, so the test can see both being
    // overwritten.
    ProfileFile(DiagAttr.AppIni).writeString("SelectPort", "InterfacePort", "COM3");
    DiagAttr.Schnittstellenname = "COM3";
    TfrmDIPort dialog;
    AlwaysNewInterface errors;
    dialog.setInterfaceErrorDialog(&errors);
    std::vector<std::string> tried;
    std::string presetWith;
    ModalScript script([&](QWidget* modal) {
        // After the error answer, the modal shown is the port dialog itself, preset with the
        // failed port COM3.
        ASSERT_EQ(modal, &dialog);
        presetWith = dialog.givenPort();
        dialog.lvUSBListe->setCurrentItem(dialog.lvUSBListe->topLevelItem(0));
        dialog.btn2->click();
    });
    // The callback succeeds only for kUsb1, so the loop ends after the first try with the chosen
    // device: COM3 fails, then kUsb1 succeeds.
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string& p) {
        tried.push_back(p);
        return p == kUsb1 ? int32_t{0} : int32_t{-1};
    }), 1);
    EXPECT_EQ(errors.shown, 1);
    EXPECT_EQ(presetWith, "COM3");
    EXPECT_EQ(tried, (std::vector<std::string>{"COM3", kUsb1}));
    // The successful choice is written to the INI and into DiagAttr, and chosenPort reports it.
    EXPECT_EQ(ProfileFile(DiagAttr.AppIni).readString("SelectPort", "InterfacePort"), kUsb1);
    EXPECT_EQ(DiagAttr.Schnittstellenname, kUsb1);
    EXPECT_EQ(dialog.chosenPort(), kUsb1);
}

// A new interface chosen after a failed opening is stored like one chosen at start-up, and a
// store that fails is told the same way.
TEST_F(PortDialogTest, NewInterfaceThatCannotBeStoredIsTold) {
    // The INI lives in a settings subfolder so the script can delete the folder before OK is
    // pressed. Deleting it makes storing the choice fail.
    bus.addDevice(kUsb1);
    DiagAttr.AppIni = (dir / "settings" / "Tarvik.INI").string();
    std::filesystem::create_directories(dir / "settings");
    ProfileFile(DiagAttr.AppIni).writeString("SelectPort", "InterfacePort", "COM3");
    TfrmDIPort dialog;
    AlwaysNewInterface errors;
    dialog.setInterfaceErrorDialog(&errors);
    ModalScript script([&](QWidget*) {
        // The settings folder went away meanwhile (a removed stick, a network folder).
        std::filesystem::remove_all(dir / "settings");
        dialog.lvUSBListe->topLevelItem(0)->setSelected(true);
        dialog.btn2->click();
    });
    std::vector<std::string> tried;
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string& p) {
        tried.push_back(p);
        return p == kUsb1 ? int32_t{0} : int32_t{-1};
    }), 1);
    EXPECT_EQ(tried, (std::vector<std::string>{"COM3", kUsb1}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind with start 0 is a starts-with test: the message begins with the settings-not-saved
    // text and names the section and key.
    EXPECT_EQ(boxes.shown[0].text.rfind(LoadStr(kSettingsNotSavedText), 0), 0u);
    EXPECT_NE(boxes.shown[0].text.find("[SelectPort] InterfacePort: "), std::string::npos);
    EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    // Although the store failed, the chosen interface is still taken for this run.
    EXPECT_EQ(DiagAttr.Schnittstellenname, kUsb1);
}

TEST_F(PortDialogTest, NoStoredPortAndCancelCallsNothing) {
    // Nothing is stored in the INI, so the port dialog is shown first. Cancelling it must call the
    // callback no times, return 0 and still leave the key absent.
    TfrmDIPort dialog;
    int calls = 0;
    ModalScript script([&](QWidget*) { dialog.btn1->click(); });
    EXPECT_EQ(dialog.InitDiagnosticInterface([&](const std::string&) {
        ++calls;
        return int32_t{0};
    }), 0);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(ProfileFile(DiagAttr.AppIni).value("SelectPort", "InterfacePort").has_value());
}

}  // namespace
