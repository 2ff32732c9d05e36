#pragma once
/*
 * The USB interface library libndiusb3.so: its C ABI, and the driver's loader for it.
 *
 * Any library that exports these seven functions is a USB diagnostic interface to the driver
 * (the simulator's test build among them). Every function returns a status code of the driver's
 * scheme (0 = success, see DiagDr32.h).
 *
 *   UsbInterfaceOpen(devicePath, &read, &write)  opens a device; two opaque handles
 *   UsbInterfaceClose(read, write)                closes it
 *   UsbInterfaceRead(read, buffer, size, &n)      reads one whole frame, waiting up to the request
 *                                                 time-out; never more than size bytes
 *   UsbInterfaceWrite(write, frame, length, &n)   writes one frame; n = bytes written
 *   UsbInterfaceScanDevices(list)                 fills the scan list: 10 entries of
 *                                                 {char name[512]; uint8_t status;}, then a count
 *                                                 byte at offset 5130 (5131 bytes in all)
 *   UsbDllVersion(buffer, size)                   the library's version text, zero-terminated
 *   UsbSetRequestTimeout(handle, ms)              the time-out of later reads
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USB_SCAN_ENTRIES 10
#define USB_NAME_SIZE 512
#define USB_SCAN_LIST_SIZE (USB_SCAN_ENTRIES * (USB_NAME_SIZE + 1) + 1)

#pragma pack(push, 1)
typedef struct UsbInterfaceEntry {
    char name[USB_NAME_SIZE];
    uint8_t status;
} UsbInterfaceEntry;
#pragma pack(pop)

typedef int32_t (*UsbInterfaceOpenFn)(const char* devicePath, void** readHandle, void** writeHandle);
typedef int32_t (*UsbInterfaceCloseFn)(void* readHandle, void* writeHandle);
typedef int32_t (*UsbInterfaceReadFn)(void* readHandle, uint8_t* buffer, uint32_t size,
                                      uint32_t* bytesRead);
typedef int32_t (*UsbInterfaceWriteFn)(void* writeHandle, const uint8_t* frame, uint32_t length,
                                       uint32_t* bytesWritten);
typedef int32_t (*UsbInterfaceScanDevicesFn)(uint8_t* scanList);
typedef int32_t (*UsbDllVersionFn)(char* buffer, uint32_t size);
typedef int32_t (*UsbSetRequestTimeoutFn)(void* handle, uint32_t milliseconds);

#ifdef __cplusplus
}

#include <memory>
#include <string>

#include "CallThread.h"
#include "Clock.h"
#include "DynamicLibrary.h"
#include "Link.h"

// The loaded library with its seven entry points; unloaded when destroyed.
class UsbLibrary {
public:
    static constexpr const char* kFileName = "libndiusb3.so";
    // nullptr with `status` DIAG_ERR_USB_LIBRARY when the library or an entry point is missing.
    // `fileName` may name another library file (tests).
    static std::unique_ptr<UsbLibrary> load(int32_t& status, const std::string& fileName = kFileName);

    UsbInterfaceOpenFn open = nullptr;
    UsbInterfaceCloseFn close = nullptr;
    UsbInterfaceReadFn read = nullptr;
    UsbInterfaceWriteFn write = nullptr;
    UsbInterfaceScanDevicesFn scanDevices = nullptr;
    UsbDllVersionFn dllVersion = nullptr;
    UsbSetRequestTimeoutFn setRequestTimeout = nullptr;

private:
    explicit UsbLibrary(std::unique_ptr<DynamicLibrary> library) : library_(std::move(library)) {}
    std::unique_ptr<DynamicLibrary> library_;
};

// Every call into the library is made on a thread of the link's own (CallThread) and bounded by
// the request time-out plus kUsbCallMarginMs: a library that never returns costs the program that
// long, not its life. A call that does not come back ends with DIAG_ERR_TIMEOUT, and the device
// is lost: the link makes no further call with its handles (each ends with DIAG_ERR_TIMEOUT at
// once) and its end closes nothing. The abandoned call holds the library and its buffers, so
// nothing is unloaded or freed under it when it returns at last.
constexpr uint32_t kUsbCallMarginMs = 2000;
// The request time-out of a device just opened, and the bound of the calls that have none.
constexpr uint32_t kUsbDefaultTimeoutMs = 10000;

// An open USB device as the driver's link: one frame per read.
class UsbLink final : public Link {
public:
    // Opens the device; nullptr with `status` the library's code, or DIAG_ERR_TIMEOUT when the
    // open did not come back.
    static std::unique_ptr<UsbLink> open(std::shared_ptr<UsbLibrary> library, const std::string& devicePath,
                                         Clock& clock, int32_t& status);
    // A device opened by the caller.
    UsbLink(std::shared_ptr<UsbLibrary> library, void* readHandle, void* writeHandle,
            Clock& clock = SteadyClock::instance());
    ~UsbLink() override;  // closes the device, unless it is lost

    void* readHandle() const { return readHandle_; }
    void* writeHandle() const { return writeHandle_; }
    // A call did not come back: the device takes no further call.
    bool lost() const { return calls_->stuck(); }
    // The clock the calls are bounded on.
    void setClock(Clock& clock) { calls_->setClock(clock); }

    bool isFramed() const override { return true; }
    int32_t write(const uint8_t* data, size_t length, size_t* written) override;
    int32_t read(uint8_t* buffer, size_t capacity, size_t* got) override;
    void purgeReceive() override {}
    // UsbSetRequestTimeout through either handle; returns the library's result.
    int32_t setRequestTimeout(void* handle, uint32_t milliseconds);

private:
    UsbLink(std::shared_ptr<UsbLibrary> library, std::unique_ptr<CallThread> calls);
    uint64_t boundMs() const;

    std::shared_ptr<UsbLibrary> library_;
    std::unique_ptr<CallThread> calls_;
    void* readHandle_ = nullptr;
    void* writeHandle_ = nullptr;
    // The request time-out last set through each handle: a call is bounded by the longer one.
    uint32_t readTimeoutMs_ = kUsbDefaultTimeoutMs;
    uint32_t writeTimeoutMs_ = kUsbDefaultTimeoutMs;
};

// UsbInterfaceScanDevices and UsbDllVersion outside a link, bounded the same way: a call that
// does not come back gives DIAG_ERR_TIMEOUT and leaves the buffer as it was.
int32_t scanUsbDevices(const std::shared_ptr<UsbLibrary>& library, uint8_t* scanList, Clock& clock);
int32_t usbDllVersion(const std::shared_ptr<UsbLibrary>& library, char* buffer, uint32_t size, Clock& clock);
#endif
