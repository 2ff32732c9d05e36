/*
 * Loads the USB interface library, binds its seven entry points, and runs each call into it on a
 * CallThread with a time bound, so a call that never returns ends in DIAG_ERR_TIMEOUT instead of
 * hanging the driver. Each call's inputs and outputs live in a CallResult that the call's lambda
 * shares, so an abandoned call writes into memory that is still alive. Results are copied out only
 * when the call came back. UsbLink remembers the request time-out set through each handle and
 * bounds a call by the longer one plus the margin. Once a call is stuck, write, read,
 * setRequestTimeout and the destructor do nothing further with the handles.
 */
#include "UsbLibrary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DiagDr32.h"
#include "InterfaceWait.h"

namespace {

// Casts the symbol's address to the entry's function-pointer type and reports whether the name was
// found.
template <typename Fn>
bool lookUp(const DynamicLibrary& library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(library.symbol(name));
    return entry != nullptr;
}

}  // namespace

std::unique_ptr<UsbLibrary> UsbLibrary::load(int32_t& status, const std::string& fileName) {
    // The status is preset to the failure code so that every early return carries it; only a
    // complete load sets 0.
    status = DIAG_ERR_USB_LIBRARY;
    std::unique_ptr<DynamicLibrary> file = DynamicLibrary::load(fileName);
    if (!file) return nullptr;
    std::unique_ptr<UsbLibrary> library(new UsbLibrary(std::move(file)));
    const DynamicLibrary& lib = *library->library_;
    // The && stops at the first missing name and leaves the later pointers nullptr; the whole
    // library is then dropped anyway.
    const bool complete = lookUp(lib, "UsbInterfaceOpen", library->open) &&
                          lookUp(lib, "UsbInterfaceClose", library->close) &&
                          lookUp(lib, "UsbInterfaceRead", library->read) &&
                          lookUp(lib, "UsbInterfaceWrite", library->write) &&
                          lookUp(lib, "UsbInterfaceScanDevices", library->scanDevices) &&
                          lookUp(lib, "UsbDllVersion", library->dllVersion) &&
                          lookUp(lib, "UsbSetRequestTimeout", library->setRequestTimeout);
    if (!complete) return nullptr;
    status = 0;
    return library;
}

namespace {

// What one call hands back, owned by the call: an abandoned one writes into nothing freed.
struct CallResult {
    int32_t status = 0;
    // A copy of the caller's bytes, so an abandoned call never touches the caller's buffer after
    // the caller has moved on.
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    void* readHandle = nullptr;
    void* writeHandle = nullptr;
};

// 10000 + 2000 = 12000 ms: the bound for open, scan and version, which run before any request
// time-out is set.
constexpr uint64_t kUnboundCallMs = uint64_t{kUsbDefaultTimeoutMs} + kUsbCallMarginMs;

}  // namespace

std::unique_ptr<UsbLink> UsbLink::open(std::shared_ptr<UsbLibrary> library, const std::string& devicePath,
                                       Clock& clock, int32_t& status) {
    // The thread is made before the open so the open itself is bounded; on success the link takes
    // it over and keeps using it.
    auto calls = std::make_unique<CallThread>(clock);
    auto result = std::make_shared<CallResult>();
    const bool cameBack = calls->run(
        [library, result, path = devicePath] {
            result->status = library->open(path.c_str(), &result->readHandle, &result->writeHandle);
        },
        kUnboundCallMs);
    if (!cameBack) {
        status = DIAG_ERR_TIMEOUT;
        return nullptr;
    }
    status = result->status;
    if (status != 0) return nullptr;
    // The handles are taken from the result only after the open came back with status 0.
    std::unique_ptr<UsbLink> link(new UsbLink(std::move(library), std::move(calls)));
    link->readHandle_ = result->readHandle;
    link->writeHandle_ = result->writeHandle;
    return link;
}

UsbLink::UsbLink(std::shared_ptr<UsbLibrary> library, std::unique_ptr<CallThread> calls)
    : library_(std::move(library)), calls_(std::move(calls)) {}

UsbLink::UsbLink(std::shared_ptr<UsbLibrary> library, void* readHandle, void* writeHandle, Clock& clock)
    : library_(std::move(library)),
      calls_(std::make_unique<CallThread>(clock)),
      readHandle_(readHandle),
      writeHandle_(writeHandle) {}

UsbLink::~UsbLink() {
    // A link that is lost or lacks a close function closes nothing; the close's result is ignored.
    if (!library_ || !library_->close || lost()) return;
    calls_->run([library = library_, readHandle = readHandle_,
                 writeHandle = writeHandle_] { library->close(readHandle, writeHandle); },
                boundMs());
}

// With the read time-out set to 500 ms and the write time-out still at 10000 ms, each call is
// bounded at 10000 + 2000 = 12000 ms.
uint64_t UsbLink::boundMs() const {
    return uint64_t{std::max(readTimeoutMs_, writeTimeoutMs_)} + kUsbCallMarginMs;
}

int32_t UsbLink::write(const uint8_t* data, size_t length, size_t* written) {
    *written = 0;
    if (lost()) return DIAG_ERR_TIMEOUT;
    auto result = std::make_shared<CallResult>();
    result->bytes.assign(data, data + length);
    // A write that blocks is a wait on the interface as a read is.
    InterfaceWait wait;
    const bool cameBack = calls_->run(
        [library = library_, handle = writeHandle_, result] {
            result->status = library->write(handle, result->bytes.data(),
                                            static_cast<uint32_t>(result->bytes.size()), &result->count);
        },
        boundMs());
    if (!cameBack) return DIAG_ERR_TIMEOUT;
    // Never believe a count beyond what was handed over.
    *written = std::min<size_t>(result->count, length);
    return result->status;
}

int32_t UsbLink::read(uint8_t* buffer, size_t capacity, size_t* got) {
    *got = 0;
    if (lost()) return DIAG_ERR_TIMEOUT;
    // The library reads one whole frame of at most the driver's work frame.
    constexpr size_t kMaxRead = 4100;
    // A capacity of 8192 asks for 4100 bytes; a smaller capacity is passed on as it is.
    const auto size = static_cast<uint32_t>(std::min(capacity, kMaxRead));
    auto result = std::make_shared<CallResult>();
    result->bytes.resize(size);
    InterfaceWait wait;
    const bool cameBack = calls_->run(
        [library = library_, handle = readHandle_, size, result] {
            result->status = library->read(handle, result->bytes.data(), size, &result->count);
        },
        boundMs());
    if (!cameBack) return DIAG_ERR_TIMEOUT;
    // On a failed read nothing is copied and *got stays 0.
    if (result->status != 0) return result->status;
    *got = std::min<size_t>(result->count, size);
    // The count is clamped to the size asked for, so the copy never runs past the result vector or
    // the caller's buffer.
    std::memcpy(buffer, result->bytes.data(), *got);
    return 0;
}

int32_t UsbLink::setRequestTimeout(void* handle, uint32_t milliseconds) {
    if (lost()) return DIAG_ERR_TIMEOUT;
    auto result = std::make_shared<CallResult>();
    const bool cameBack = calls_->run(
        [library = library_, handle, milliseconds, result] {
            result->status = library->setRequestTimeout(handle, milliseconds);
        },
        boundMs());
    if (!cameBack) return DIAG_ERR_TIMEOUT;
    // The time-outs are recorded whenever the call came back, even when the library reports
    // failure; a handle that is both the read and the write handle updates both.
    if (handle == readHandle_) readTimeoutMs_ = milliseconds;
    if (handle == writeHandle_) writeTimeoutMs_ = milliseconds;
    return result->status;
}

int32_t scanUsbDevices(const std::shared_ptr<UsbLibrary>& library, uint8_t* scanList, Clock& clock) {
    auto result = std::make_shared<CallResult>();
    // The list is copied in first so the library sees its prior contents, and a timed-out scan
    // leaves the caller's list untouched.
    result->bytes.assign(scanList, scanList + USB_SCAN_LIST_SIZE);
    CallThread calls(clock);
    if (!calls.run([library, result] { result->status = library->scanDevices(result->bytes.data()); },
                   kUnboundCallMs))
        return DIAG_ERR_TIMEOUT;
    std::memcpy(scanList, result->bytes.data(), USB_SCAN_LIST_SIZE);
    return result->status;
}

int32_t usbDllVersion(const std::shared_ptr<UsbLibrary>& library, char* buffer, uint32_t size, Clock& clock) {
    auto result = std::make_shared<CallResult>();
    result->bytes.assign(buffer, buffer + size);
    CallThread calls(clock);
    if (!calls.run(
            [library, result, size] {
                result->status = library->dllVersion(reinterpret_cast<char*>(result->bytes.data()), size);
            },
            kUnboundCallMs))
        return DIAG_ERR_TIMEOUT;
    // The buffer is copied back whatever the status, but not after a time-out.
    std::memcpy(buffer, result->bytes.data(), size);
    return result->status;
}
