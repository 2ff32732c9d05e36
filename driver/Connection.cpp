// Opening and closing the connection to the interface, and the interface's own services.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DiagDriver.h"
#include "InterfaceWait.h"
#include "UsbLibrary.h"

namespace {

// Compares only the first strlen(prefix) characters, so a text shorter than the prefix never
// matches.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The Windows codes of a device that is no serial port with modem lines (a pseudo-terminal, a
// device behind a wrong link): "invalid function" and "invalid parameter".
constexpr int32_t kWinInvalidFunction = 1;
constexpr int32_t kWinInvalidParameter = 87;

// Such a device cannot be a diagnostic interface; say that, not "Incorrect function.".
int32_t modemLinesStatus(int32_t status) {
    // Maps both codes to DIAG_ERR_NO_INTERFACE and passes every other status, 0 included, through
    // unchanged.
    return status == kWinInvalidFunction || status == kWinInvalidParameter ? DIAG_ERR_NO_INTERFACE : status;
}

// Command bytes written as the first byte of a request frame.
constexpr uint8_t kCmdBios = 0x01;
constexpr uint8_t kCmdBiosVersion = 0x02;
constexpr uint8_t kCmdAppVersion = 0x04;
constexpr uint8_t kCmdAppStart = 0x05;
constexpr uint8_t kCmdBaudrate = 0x06;
constexpr uint8_t kCmdBlockSize = 0x07;
constexpr uint8_t kCmdDebug = 0x08;
constexpr uint8_t kCmdBootLoader = 0x10;
constexpr uint8_t kCmdUsbClose = 0x12;

// Each probe write in openUsb is limited to 200 ms, and at most ten probes are tried before the
// open fails.
constexpr uint32_t kUsbProbeTimeoutMs = 200;
constexpr int kUsbProbeTries = 10;
// Size of the buffer OpenDiagDriver reads the BIOS version into; versionText keeps one byte for
// the terminator, so the reply must be shorter than 50 bytes.
constexpr size_t kBiosVersionSize = 50;
// The scan list holds USB_SCAN_ENTRIES entries back to back, and the byte right after them carries
// the number of devices found.
constexpr size_t kScanCountOffset = USB_SCAN_ENTRIES * sizeof(UsbInterfaceEntry);

// "USB" followed by a decimal number, and nothing else.
bool usbIndex(const std::string& name, unsigned& index) {
    // Length 4 to 6 allows one to three digits, so "USB7" gives 7 and "USB123" gives 123, while
    // "USB", "USB1234" and "USBx" are rejected; index only means something when true is returned.
    if (name.size() <= 3 || name.size() > 6 || !startsWith(name, "USB")) return false;
    index = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        index = index * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return true;
}

}  // namespace

// Active only when the last reply timed out and a link exists; it shortens the read timeout so a
// close handshake to a silent interface waits kClosingTimeoutMs rather than the full read time.
// The serial path saves all timeouts to restore them, while the USB path restores usbTimeoutMs_.
DiagDriver::ClosingTimeouts::ClosingTimeouts(DiagDriver& driver)
    : driver_(driver), link_(driver.link_.get()) {
    if (!driver_.interfaceSilent_ || !link_) return;
    if (driver_.serial_) {
        saved_ = driver_.serial_->timeouts();
        SerialTimeouts shortened = saved_;
        shortened.readTotalConstantMs = kClosingTimeoutMs;
        // The per-byte part is zeroed so each read is bounded by the constant alone.
        shortened.readTotalPerByteMs = 0;
        driver_.serial_->setTimeouts(shortened);
        active_ = true;
    } else if (driver_.linkState_ == kUsb) {
        auto* usb = static_cast<UsbLink*>(link_);
        usb->setRequestTimeout(usb->readHandle(), kClosingTimeoutMs);
        usb_ = true;
        active_ = true;
    }
}

DiagDriver::ClosingTimeouts::~ClosingTimeouts() {
    // A connection closed meanwhile has nothing to restore.
    if (!active_ || driver_.link_.get() != link_) return;
    // usb_ records which path was taken, because serial_ is null on a USB link.
    if (usb_) {
        auto* usb = static_cast<UsbLink*>(link_);
        usb->setRequestTimeout(usb->readHandle(), driver_.usbTimeoutMs_);
    } else if (driver_.serial_) {
        driver_.serial_->setTimeouts(saved_);
    }
}

// Generation from the name alone: "COM..." and "Diagnostic Interface..." give 1,
// "Diagnostic-Interface-2..." gives 2, and "USB3" or any other name gives 0 until openUsb reads
// the scanned device name.
uint8_t DiagDriver::generationOfName(const std::string& portName) {
    if (startsWith(portName, "COM")) return 1;
    if (startsWith(portName, "Diagnostic Interface")) return 1;
    if (startsWith(portName, "Diagnostic-Interface-2")) return 2;
    return 0;
}

// serial_ points into the object link_ owns, so it is cleared before that object is destroyed; the
// library reference is released only after the link's destruction has closed the device.
void DiagDriver::dropLink() {
    serial_ = nullptr;
    link_.reset();  // a UsbLink closes its device here
    usbLibrary_.reset();
    linkState_ = kClosed;
}

// Reopening the port already open only puts the baud rate back to the default, and a different
// port first closes the current one with mode 1. Name, generation and BIOS version are reset
// before the attempt, and portName_ and opened_ are set last, so any failed open leaves the driver
// closed with its link dropped.
int32_t DiagDriver::OpenDiagDriver(const std::string& portName) {
    if (opened_) {
        if (portName == portName_) {
            // The result of SetBaudrate is not checked; the reopen reports success either way.
            if (baudrate_ != kDefaultBaudrate) SetBaudrate(kDefaultBaudrate, 10);
            return 0;
        }
        // Another port while one is open: never mix the two connections.
        CloseDiagDriver(1);
    }
    portName_.clear();
    generation_ = generationOfName(portName);
    linkState_ = kClosed;
    biosVersion_.clear();

    int32_t status;
    // "USB<n>" and the two interface names go to the USB path; everything else, such as "COM3",
    // goes to the serial path.
    if (startsWith(portName, "USB") || startsWith(portName, "Diagnostic Interface") ||
        startsWith(portName, "Diagnostic-Interface-2")) {
        status = openUsb(portName);
    } else {
        status = openSerial(portName);
    }
    if (status != 0) {
        dropLink();
        return status;
    }

    // baudrate_ is set before the BIOS query, and a failed query only leaves biosVersion_ empty
    // without failing the open.
    baudrate_ = kDefaultBaudrate;
    char bios[kBiosVersionSize];
    if (BIOSVersion(bios, sizeof bios) == 0) biosVersion_ = bios;
    portName_ = portName;
    opened_ = true;
    return 0;
}

// Loads the USB library, turns "USB<n>" into a device path, opens the device and probes it with a
// request; linkState_ becomes kUsb only after a probe is answered. On failure the opened device
// stays in link_ for OpenDiagDriver's dropLink to close.
int32_t DiagDriver::openUsb(const std::string& portName) {
    // Linux always offers USB; the library is what may be missing.
    int32_t status = 0;
    std::shared_ptr<UsbLibrary> library =
        UsbLibrary::load(status, usbLibraryName_.empty() ? UsbLibrary::kFileName : usbLibraryName_);
    if (!library) return status;

    std::string path = portName;
    unsigned index = 0;
    if (usbIndex(portName, index)) {
        uint8_t list[USB_SCAN_LIST_SIZE] = {};
        // Its result is not used, but a scan that never comes back ends the open.
        if (scanUsbDevices(library, list, *clock_) == DIAG_ERR_TIMEOUT) return DIAG_ERR_TIMEOUT;
        // The count byte is capped at USB_SCAN_ENTRIES so a larger reported count cannot push
        // index past the list.
        const unsigned count = std::min<unsigned>(list[kScanCountOffset], USB_SCAN_ENTRIES);
        // With no device counted, generation_ keeps its value from the name, which is 0 for
        // "USB<n>", and the open goes on with the built path.
        if (count != 0) {
            // A number beyond the devices found names no interface.
            if (index >= count) return 0x2001003f;
            const auto* entries = reinterpret_cast<const UsbInterfaceEntry*>(list);
            const std::string name(entries[index].name,
                                   strnlen(entries[index].name, USB_NAME_SIZE));
            // The scanned name overrides the generation guessed from the port name.
            generation_ = startsWith(name, "Diagnostic-Interface-2") ? 2
                          : startsWith(name, "Diagnostic Interface") ? 1
                                                                      : 0;
        }
        char device[64];
        // For example "USB2" becomes the path \\.\Diagnostic_Interface2; the same index selected
        // the scan entry.
        std::snprintf(device, sizeof device, "\\\\.\\Diagnostic_Interface%u", index);
        path = device;
    }

    std::unique_ptr<UsbLink> usb = UsbLink::open(library, path, *clock_, status);
    if (!usb) return status;
    UsbLink& opened = *usb;
    // The link is stored before probing because workRequest talks through link_; opened stays
    // valid since link_ now owns the same object.
    link_ = std::move(usb);
    usbLibrary_ = library;

    // Only the write side is shortened, so a device that does not take the request fails each try
    // quickly; it is put back to kReadTimeoutMs after the loop.
    opened.setRequestTimeout(opened.writeHandle(), kUsbProbeTimeoutMs);
    // Kept so ClosingTimeouts can restore the read timeout after a close with shortened timeouts.
    usbTimeoutMs_ = kReadTimeoutMs;
    // Generation 1 is probed with kCmdBios, every other generation, 0 included, with
    // kCmdBiosVersion.
    const uint8_t probe = generation_ == 1 ? kCmdBios : kCmdBiosVersion;
    // The first answered probe ends the loop; after ten failures status holds the last try's
    // error.
    for (int attempt = 0; attempt < kUsbProbeTries; ++attempt) {
        status = workRequest(probe);
        if (status == 0) break;
    }
    opened.setRequestTimeout(opened.writeHandle(), kReadTimeoutMs);
    if (status != 0) return status;  // the caller drops the link, which closes the device
    linkState_ = kUsb;
    return 0;
}

// Opens the port at the default rate, then judges what is attached from the modem lines: a DSR
// that follows DTR marks an echoing interface (kSerialEcho), otherwise a raised carrier marks
// kSerialCarrier. Only the echoing kind is then probed with a request.
int32_t DiagDriver::openSerial(const std::string& portName) {
    int32_t status = 0;
    const std::filesystem::path device =
        resolveSerialPort(portName, configHome_.empty() ? userConfigHome() : configHome_);
    // Only "COM1".."COM32" name serial ports; anything else is no port at all.
    if (device.empty()) return MapWin32Error(2);
    std::unique_ptr<SerialLink> port =
        SerialLink::open(device, status, modemLinesFactory_ ? modemLinesFactory_() : nullptr);
    if (!port) return status;
    // serial_ aliases the object link_ now owns; dropLink clears it before that object goes.
    serial_ = port.get();
    link_ = std::move(port);

    readTimeoutConstantMs_ = kReadTimeoutMs;
    SerialTimeouts timeouts;
    // Reads allow 100 ms between bytes and, per read, 10 ms per byte plus readTimeoutConstantMs_;
    // writes get a flat 1000 ms.
    timeouts.readIntervalMs = 100;
    timeouts.readTotalPerByteMs = 10;
    timeouts.readTotalConstantMs = readTimeoutConstantMs_;
    timeouts.writeTotalPerByteMs = 0;
    timeouts.writeTotalConstantMs = 1000;
    serial_->setTimeouts(timeouts);
    if ((status = serial_->configure(kDefaultBaudrate)) != 0) return modemLinesStatus(status);

    // A 50 ms pause after configuring, before pending line errors are cleared and the lines read.
    clock_->sleepMs(50);
    if ((status = serial_->clearErrors()) != 0) return status;
    ModemState lines;
    if ((status = serial_->readModemLines(lines)) != 0) return modemLinesStatus(status);

    // An interface echoes DTR on DSR; toggle DTR and watch DSR follow.
    const bool dsrBefore = lines.dsr;
    // DTR is set opposite to the current DSR, so an echoing interface must flip DSR to follow it.
    if ((status = serial_->setDtr(!dsrBefore)) != 0) return modemLinesStatus(status);
    bool echoed = false;
    // Polls every 10 ms for about 2 s, 200 reads at most.
    for (uint64_t waited = 0; waited < 2000; waited += 10) {
        clock_->sleepMs(10);
        if ((status = serial_->readModemLines(lines)) != 0) return modemLinesStatus(status);
        if (lines.dsr != dsrBefore) {
            echoed = true;
            break;
        }
    }
    if (echoed) {
        linkState_ = kSerialEcho;
    } else {
        // Without an echo, carrier is read after each of up to eleven 500 ms pauses, about 5.5 s,
        // and the twelfth check without carrier fails with DIAG_ERR_NO_INTERFACE.
        int waits = 0;
        while (!lines.cd) {
            if (++waits == 12) return DIAG_ERR_NO_INTERFACE;
            clock_->sleepMs(500);
            if ((status = serial_->readModemLines(lines)) != 0) return status;
        }
        linkState_ = kSerialCarrier;
    }
    // DTR is left raised whichever path was taken.
    if ((status = serial_->setDtr(true)) != 0) return status;

    if (linkState_ == kSerialEcho) {
        // The probe gets 1 s of read time; the configured constant is put back whether or not the
        // probe was answered.
        SerialTimeouts probe = serial_->timeouts();
        probe.readTotalConstantMs = 1000;
        serial_->setTimeouts(probe);
        status = workRequest(kCmdBios);
        probe.readTotalConstantMs = readTimeoutConstantMs_;
        serial_->setTimeouts(probe);
        // Any probe failure, whatever its status, is reported as DIAG_ERR_NO_PROBE_ANSWER.
        if (status != 0) return DIAG_ERR_NO_PROBE_ANSWER;
    }
    return 0;
}

// Mode 1 also sends a final request, kCmdBios on generation 1 and kCmdAppStart with a zero byte on
// others; mode 2, used by restartInterface, sends none. portName_ is cleared even when nothing is
// open. Only the serial close reports a status; the USB path always returns 0.
int32_t DiagDriver::CloseDiagDriver(uint8_t mode) {
    portName_.clear();
    if (!opened_) return 0;
    opened_ = false;
    // Declared before the requests so their reads use the shortened timeout; its destructor runs
    // after dropLink, when the link is gone.
    ClosingTimeouts closing(*this);

    // SetBaudrate only acts on an echoing serial link, so this matters only for a generation-1
    // serial interface running at another rate.
    if (generation_ == 1 && baudrate_ != kDefaultBaudrate) SetBaudrate(kDefaultBaudrate, 10);
    if (mode == 1) {
        if (generation_ == 1) {
            workRequest(kCmdBios);
        } else {
            const uint8_t stop[1] = {0};
            workRequest(kCmdAppStart, stop, 1);
        }
    }
    // The link kind is read before linkState_ is cleared.
    const bool usb = linkState_ == kUsb;
    linkState_ = kClosed;
    biosVersion_.clear();

    if (usb) {
        if (generation_ == 1) {
            // The generation-1 USB interface wants its close handshake; it is checked byte by
            // byte, so a short reply must not be read past its end.
            workRequest(kCmdUsbClose);
            uint8_t reply[DiagDriver::kWorkFrameSize] = {};
            uint16_t replyLength = workLength();
            std::memcpy(reply, workData(), replyLength);
            // The 65-byte reply is sent back as a second step only when the first step succeeded
            // and reply bytes 4 and 5 are equal.
            if (lastStatus_ == 0 && replyLength >= 65 && reply[4] == reply[5]) {
                workRequest(kCmdUsbClose, reply, 65);
                replyLength = workLength();
                std::memcpy(reply, workData(), replyLength);
            }
            // Unless the latest reply is longer than 5 bytes with byte 5 equal to 0x13, one more
            // close request is sent; its result is not checked.
            if (!(replyLength > 5 && reply[5] == 0x13)) workRequest(kCmdUsbClose);
        }
        dropLink();
        return 0;
    }
    int32_t status = serial_ ? serial_->close() : 0;
    dropLink();
    return status;
}

// The name is copied because CloseDiagDriver clears portName_, and mode 2 closes without a stop
// request; the wait object is scoped to cover only the sleep.
int32_t DiagDriver::restartInterface() {
    // The interface restarts after a change of firmware: reopen it once it is back.
    const std::string name = portName_;
    CloseDiagDriver(2);
    {
        InterfaceWait wait(WaitKind::InterfaceRestart);
        InterfaceWait::announce();
        clock_->sleepMs(kRestartWaitMs);
    }
    return OpenDiagDriver(name);
}

// Other generations first send kCmdBootLoader with 0x21 0xFE, and its success decides whether a
// successful application start is followed by restartInterface to reopen the connection.
int32_t DiagDriver::AppStart(uint8_t selector) {
    if (generation_ == 1) return workRequest(kCmdAppStart);
    const uint8_t bootLoader[2] = {0x21, 0xFE};
    const bool bootLoaderRunning = workRequest(kCmdBootLoader, bootLoader, 2) == 0;
    const uint8_t data[1] = {selector};
    int32_t status = workRequest(kCmdAppStart, data, 1);
    if (bootLoaderRunning && status == 0) status = restartInterface();
    return status;
}

// The reverse of AppStart: when the kCmdBootLoader request fails, kCmdBios is sent and a success
// reopens the connection; when it succeeds, 0 is returned with no restart.
int32_t DiagDriver::BiosStart() {
    if (generation_ == 1) return workRequest(kCmdBios);
    const uint8_t bootLoader[2] = {0x21, 0xFE};
    int32_t status = workRequest(kCmdBootLoader, bootLoader, 2);
    if (status != 0) {
        status = workRequest(kCmdBios);
        if (status == 0) status = restartInterface();
    }
    return status;
}

// Other link kinds succeed without doing anything. The request is written at the old rate, the
// local port switches after 500 ms, and the reply is read at the new rate; baudrate_ changes only
// after that reply. For 115200 the data is 00 01 C2 00 followed by parameter.
int32_t DiagDriver::SetBaudrate(uint32_t baud, uint8_t parameter) {
    if (linkState_ != kSerialEcho) return 0;
    if (!serial_) return DIAG_ERR_NOT_OPEN;
    // Drops stale bytes before the request; the second purge drops bytes garbled by the switch.
    serial_->purgeReceive();
    const uint8_t data[5] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                             static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud), parameter};
    // Written directly, not through workRequest, because the reply may be read only after the
    // local rate has changed.
    int32_t status = writeShortFrame(kCmdBaudrate, data, sizeof data);
    if (status != 0) return status;
    clock_->sleepMs(500);
    if ((status = serial_->setBaudrate(baud)) != 0) return status;
    serial_->purgeReceive();
    uint16_t command = kCmdBaudrate;
    uint16_t length = 0;
    uint8_t reply[kWorkFrameSize];
    status = PCResponse(command, length, reply, sizeof reply);
    if (status == 0) baudrate_ = baud;
    return status;
}

// A pcBlockSize of 0 only reads the current block size back. The interface size is sent big-endian
// and replaced by the size answered, or by 128 when the request fails or the reply has fewer than
// two bytes; the call always returns 0.
int32_t DiagDriver::SetTransferblockSize(uint16_t& pcBlockSize, uint16_t& interfaceBlockSize) {
    if (pcBlockSize != 0) blockSize_ = pcBlockSize;
    pcBlockSize = blockSize_;
    const uint8_t data[2] = {static_cast<uint8_t>(interfaceBlockSize >> 8),
                             static_cast<uint8_t>(interfaceBlockSize)};
    if (workRequest(kCmdBlockSize, data, 2) == 0 && workLength() >= 2)
        interfaceBlockSize = static_cast<uint16_t>((workData()[0] << 8) | workData()[1]);
    else
        interfaceBlockSize = 128;
    return 0;
}

// The swap hands the previous value back in timeoutMs. The new constant is stored even with no
// serial port open, though openSerial resets it to kReadTimeoutMs.
int32_t DiagDriver::SetComTimeout(uint32_t& timeoutMs) {
    std::swap(readTimeoutConstantMs_, timeoutMs);
    if (serial_) {
        SerialTimeouts timeouts = serial_->timeouts();
        timeouts.readTotalConstantMs = readTimeoutConstantMs_;
        serial_->setTimeouts(timeouts);
    }
    return 0;
}

// On USB, timeoutMs comes back as whatever setRequestTimeout returns, and the requested value is
// kept in usbTimeoutMs_ for ClosingTimeouts; other links behave as SetComTimeout and get the
// previous value.
int32_t DiagDriver::SetResponseTimeout(uint32_t& timeoutMs) {
    if (linkState_ == kUsb && link_) {
        auto* usb = static_cast<UsbLink*>(link_.get());
        usbTimeoutMs_ = timeoutMs;
        timeoutMs = static_cast<uint32_t>(usb->setRequestTimeout(usb->readHandle(), timeoutMs));
        return 0;
    }
    return SetComTimeout(timeoutMs);
}

// Zeroing the buffer first leaves the copied text terminated; a reply needs one spare byte, so 49
// bytes fit a 50-byte buffer and 50 fail.
int32_t DiagDriver::versionText(uint8_t command, char* buffer, size_t size) {
    if (!buffer || size == 0) return DIAG_ERR_BUFFER_TOO_SMALL;
    std::memset(buffer, 0, size);
    const int32_t status = workRequest(command);
    if (status != 0) return status;
    if (workLength() + 1u > size) return DIAG_ERR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, workData(), workLength());
    return 0;
}

int32_t DiagDriver::BIOSVersion(char* buffer, size_t size) {
    return versionText(kCmdBiosVersion, buffer, size);
}

int32_t DiagDriver::AppVersion(char* buffer, size_t size) {
    return versionText(kCmdAppVersion, buffer, size);
}

int32_t DiagDriver::ScanUsbInterfaces(uint8_t* scanList) {
    if (!scanList) return DIAG_ERR_BUFFER_TOO_SMALL;
    // Zeroed first, so a failed library load leaves an empty list.
    scanList[kScanCountOffset] = 0;
    int32_t status = 0;
    std::shared_ptr<UsbLibrary> library =
        UsbLibrary::load(status, usbLibraryName_.empty() ? UsbLibrary::kFileName : usbLibraryName_);
    if (!library) return status;
    status = scanUsbDevices(library, scanList, *clock_);
    // Whatever the library wrote, the list holds at most ten terminated names.
    scanList[kScanCountOffset] = std::min<uint8_t>(scanList[kScanCountOffset], USB_SCAN_ENTRIES);
    auto* entries = reinterpret_cast<UsbInterfaceEntry*>(scanList);
    // Each entry's last name byte is forced to '\0', unused entries included.
    for (int i = 0; i < USB_SCAN_ENTRIES; ++i) entries[i].name[USB_NAME_SIZE - 1] = '\0';
    return status;
}

// The version call's own result is ignored; the buffer is zeroed first and its last byte
// terminated, so a failed call yields an empty string while the function still returns 0.
int32_t DiagDriver::GetUsbDllVersion(char* buffer, size_t size) {
    if (!buffer || size == 0) return DIAG_ERR_BUFFER_TOO_SMALL;
    std::memset(buffer, 0, size);
    int32_t status = 0;
    std::shared_ptr<UsbLibrary> library =
        UsbLibrary::load(status, usbLibraryName_.empty() ? UsbLibrary::kFileName : usbLibraryName_);
    if (!library) return status;
    usbDllVersion(library, buffer, static_cast<uint32_t>(size), *clock_);
    buffer[size - 1] = '\0';
    return 0;
}

// Sub-functions 1 and 2 send a flag byte that is 1 for any nonzero value, 3 sends value
// big-endian, and 4 reads a state into value; any other sends nothing and returns lastStatus_.
int32_t DiagDriver::DebugTest(uint8_t subFunction, uint32_t& value) {
    switch (subFunction) {
        case 1:
        case 2: {
            const uint8_t data[2] = {subFunction, static_cast<uint8_t>(value != 0)};
            return workRequest(kCmdDebug, data, 2);
        }
        case 3: {
            const uint8_t data[5] = {3, static_cast<uint8_t>(value >> 24),
                                     static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
            return workRequest(kCmdDebug, data, 5);
        }
        case 4: {
            const uint8_t data[1] = {4};
            value = 0;
            const int32_t status = workRequest(kCmdDebug, data, 1);
            if (status != 0) return status;
            // The answer is in reply bytes 1 to 4; a shorter reply is malformed.
            if (workLength() < 5) return lastStatus_ = DIAG_ERR_BAD_REPLY;
            const uint8_t* reply = workData();
            // Any nonzero byte of the four gives 1; reply bytes 00 00 00 01 give 1.
            value = (reply[1] | reply[2] | reply[3] | reply[4]) != 0 ? 1 : 0;
            return 0;
        }
        default:
            return lastStatus_;
    }
}
