/*
 * Simulates a USB diagnostic-interface library in memory. Devices come from the KELT_SIM devices
 * spec or from tests; each wraps a SimInterface with an ECU attached, and open, read, write, close
 * and scan work on numeric handles that map back to a device's current open id. Every one of those
 * calls first passes hangIfAsked, which counts calls per kind and, once a count reaches a
 * threshold set by hangFrom or the hang spec, blocks on a gate until stopHanging releases it. Bus
 * state is guarded by mutex_, but a hanging call waits on the gate's own mutex so other calls go
 * on. The ECU factory is a process-wide atomic, so it can be set before or after instance() builds
 * the bus; setting it later reattaches ECUs to the devices made from the environment.
 */
#include "SimUsbBus.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "SimKeltEcu.h"
#include "SimMinimalEcu.h"

namespace {

constexpr const char* kPathPrefix = "\\\\.\\Diagnostic_Interface";
// Handles are numbers, never addresses: a stale handle finds no device instead of freed memory.
constexpr uintptr_t kHandleBase = 0x51000;

// Each open id gets two adjacent numbers, read even and write odd above the base: open id 3 gives
// base+6 for reading and base+7 for writing. findHandle reverses this.
void* makeHandle(uintptr_t openId, bool isRead) {
    return reinterpret_cast<void*>(kHandleBase + openId * 2 + (isRead ? 0 : 1));
}

// "\\.\Diagnostic_Interface<n>": the index n, or -1 for any other text.
long pathIndex(const char* path) {
    const size_t prefix = std::strlen(kPathPrefix);
    if (std::strncmp(path, kPathPrefix, prefix) != 0) return -1;
    const char* digits = path + prefix;
    // Empty digits give -1, and the six-digit limit keeps the accumulated index below a million,
    // so it cannot overflow. For example "\\.\Diagnostic_Interface12" gives 12.
    if (*digits == '\0' || std::strlen(digits) > 6) return -1;
    long index = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        index = index * 10 + (*p - '0');
    }
    return index;
}

// The ECU of the devices from the environment when no factory is set: KELT_SIM_ECU="kelt ..."
// puts the simulated KELT ECU behind them (to run the whole program) with the fault memory,
// configuration and status values its options give (SimKeltEcu::fromDescription), anything else
// the minimal one.
std::shared_ptr<SimEcu> defaultEcu(uint8_t /*generation*/) {
    // fromDescription yields no KELT ECU for an empty or non-"kelt" description, and then the
    // minimal ECU is used. Options it could not use are printed, but a KELT ECU built from the
    // rest is still used.
    const char* description = std::getenv(SimUsbBus::kEcuEnvironmentVariable);
    std::string problems;
    std::shared_ptr<SimKeltEcu> kelt = SimKeltEcu::fromDescription(description ? description : "", problems);
    if (!problems.empty())
        std::fprintf(stderr, "%s: options left out:\n%s", SimUsbBus::kEcuEnvironmentVariable, problems.c_str());
    if (kelt) return kelt;
    return std::make_shared<SimMinimalEcu>();
}

// Set before or after the bus exists; constant-initialised, so a static initialiser elsewhere
// may set it first.
constinit std::atomic<SimUsbBus::EcuFactory> ecuFactory{nullptr};
// Set only after instance() has applied the environment specs; setEcuFactory uses it to decide
// whether existing devices need their ECUs replaced.
constinit std::atomic<bool> busCreated{false};

}  // namespace

// releases is a generation count: a hanging call waits until it changes, so one stopHanging frees
// every call hanging at that moment, while calls that hang later wait for the next release.
// hanging counts the calls blocked right now.
struct SimUsbBus::HangGate {
    std::mutex mutex;
    std::condition_variable released;
    uint64_t releases = 0;
    std::atomic<int> hanging{0};
};

SimUsbBus::SimUsbBus() : hangGate_(*new HangGate) {}

SimUsbBus& SimUsbBus::instance() {
    // The lambda runs once, under the language's thread-safe static initialisation.
    // hangsAnnounced_ is set only when the hangs came from the environment, so only those hangs
    // print the stderr line that the program tests wait for.
    static SimUsbBus& bus = []() -> SimUsbBus& {
        static SimUsbBus created;
        if (const char* spec = std::getenv(kEnvironmentVariable)) created.addDevicesFromSpec(spec);
        if (const char* hangs = std::getenv(kHangEnvironmentVariable)) {
            created.hangFromSpec(hangs);
            created.hangsAnnounced_ = true;
        }
        busCreated = true;
        return created;
    }();
    return bus;
}

// Items are split on commas and trimmed of blanks and tabs. "1" or "2" adds a device of that
// generation, and any other item is skipped without a message, so "1, 2, x" adds two devices and
// returns 2. environmentGeneration is recorded so that attachEnvironmentEcus can rebuild the ECU
// later.
size_t SimUsbBus::addDevicesFromSpec(const std::string& spec) {
    size_t added = 0;
    std::stringstream items(spec);
    std::string item;
    while (std::getline(items, item, ',')) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        SimConfig config;
        std::string name;
        if (item == "1") {
            config.generation = 1;
            config.appVersion = "JED-677 V2.04";
            name = "Diagnostic Interface #1";
        } else if (item == "2") {
            config.generation = 2;
            config.biosVersion = "DI2 Boot V1.00";
            config.appVersion = "DI2_DiagApp_V1.06   ";
            name = "Diagnostic-Interface-2 #1";
        } else {
            continue;
        }
        const EcuFactory factory = ecuFactory.load();
        std::shared_ptr<SimEcu> ecu = (factory ? factory : defaultEcu)(config.generation);
        SimInterface& sim = addDevice(name, config);
        sim.attachEcu(std::move(ecu));
        // Locked only after addDevice, which takes mutex_ itself; std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        devices_.back()->environmentGeneration = config.generation;
        ++added;
    }
    return added;
}

// Devices whose environmentGeneration is 0 are skipped and keep the ECU they were given.
void SimUsbBus::attachEnvironmentEcus() {
    const EcuFactory factory = ecuFactory.load();
    std::lock_guard lock(mutex_);
    for (auto& device : devices_) {
        if (device->environmentGeneration == 0) continue;
        device->sim->attachEcu((factory ? factory : defaultEcu)(device->environmentGeneration));
    }
}

void SimUsbBus::setEcuFactory(EcuFactory factory) {
    ecuFactory = factory;
    // Before the bus exists, nothing is reattached; instance() will use the stored factory when it
    // reads the spec.
    if (busCreated) instance().attachEnvironmentEcus();
}

// stopHanging runs first, so calls blocked in the gate are freed and their thresholds cleared.
// nextOpenId_ keeps counting, so handles given out before the reset cannot match a later device.
void SimUsbBus::reset() {
    stopHanging();
    std::lock_guard lock(mutex_);
    devices_.clear();
    counters_ = {};
    silenceWaitMs_ = 0;
    std::fill(std::begin(callCounts_), std::end(callCounts_), 0);
}

namespace {

// The order must match the Call values: hangFromSpec turns an index into a Call, and hangIfAsked
// prints kCallNames by the Call's value.
constexpr const char* kCallNames[SimUsbBus::kCallKinds] = {"open", "read", "write", "close", "scan"};

}  // namespace

void SimUsbBus::hangFrom(Call call, int from) {
    std::lock_guard lock(mutex_);
    const auto kind = static_cast<size_t>(call);
    // The threshold is relative to the calls made so far, and from below 1 counts as 1. After 5
    // reads, hangFrom(Read, 3) stores 8, so the third read from now hangs and every later one does
    // too.
    hangFrom_[kind] = callCounts_[kind] + std::max(from, 1);
}

// Thresholds are cleared before the gate is released, so released calls and later calls do not
// hang again.
void SimUsbBus::stopHanging() {
    {
        std::lock_guard lock(mutex_);
        std::fill(std::begin(hangFrom_), std::end(hangFrom_), 0);
    }
    std::lock_guard lock(hangGate_.mutex);
    ++hangGate_.releases;
    hangGate_.released.notify_all();
}

int SimUsbBus::hangingCalls() const { return hangGate_.hanging.load(); }

// "read@60" hangs reads from the 60th on, and a bare "close" hangs from the first close. Empty
// items are ignored.
void SimUsbBus::hangFromSpec(const std::string& spec) {
    std::stringstream items(spec);
    std::string item;
    while (std::getline(items, item, ',')) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.empty()) continue;
        const size_t at = item.find('@');
        const std::string name = item.substr(0, at);
        int from = 1;
        bool valid = true;
        if (at != std::string::npos) {
            const std::string number = item.substr(at + 1);
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), from);
            // The whole text after '@' must parse as an integer of at least 1, so "read@6x",
            // "read@" and "read@0" are reported and left out.
            valid = !number.empty() && error == std::errc() && end == number.data() + number.size() && from >= 1;
        }
        const auto known = std::find(std::begin(kCallNames), std::end(kCallNames), name);
        if (!valid || known == std::end(kCallNames)) {
            std::fprintf(stderr, "%s: \"%s\" left out\n", kHangEnvironmentVariable, item.c_str());
            continue;
        }
        hangFrom(static_cast<Call>(known - std::begin(kCallNames)), from);
    }
}

void SimUsbBus::hangIfAsked(Call call) {
    const auto kind = static_cast<size_t>(call);
    {
        std::lock_guard lock(mutex_);
        ++callCounts_[kind];
        // Every call is counted, even one that does not hang; a threshold of 0 means no hang.
        if (hangFrom_[kind] == 0 || callCounts_[kind] < hangFrom_[kind]) return;
    }
    // Outside the bus's lock: the other calls go on while this one hangs.
    std::unique_lock lock(hangGate_.mutex);
    // The generation is read under the gate mutex before waiting. A spurious wakeup therefore does
    // not free the call, and a release made before this call reached the gate does not count.
    const uint64_t releases = hangGate_.releases;
    ++hangGate_.hanging;
    // The line is written after hanging is raised and while the gate is held. A test that sees it,
    // or sees hangingCalls() above 0, knows that the next stopHanging reaches this call.
    if (hangsAnnounced_) {
        std::fprintf(stderr, "%s: %s hangs\n", kHangEnvironmentVariable, kCallNames[kind]);
        std::fflush(stderr);
    }
    hangGate_.released.wait(lock, [&] { return hangGate_.releases != releases; });
    --hangGate_.hanging;
}

SimInterface& SimUsbBus::addDevice(const std::string& name, SimConfig config, uint8_t status) {
    std::lock_guard lock(mutex_);
    auto device = std::make_unique<Device>();
    device->name = name;
    device->status = status;
    device->sim = std::make_unique<SimInterface>(std::move(config));
    devices_.push_back(std::move(device));
    return *devices_.back()->sim;
}

SimInterface* SimUsbBus::device(size_t index) {
    std::lock_guard lock(mutex_);
    return index < devices_.size() ? devices_[index]->sim.get() : nullptr;
}

size_t SimUsbBus::deviceCount() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

bool SimUsbBus::isOpen(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < devices_.size() && devices_[index]->openId != 0;
}

SimUsbBus::Counters SimUsbBus::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

SimUsbBus::Device* SimUsbBus::findHandle(void* handle, bool& isRead) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // Open id 0 means closed, so handles below base+2 can never match a device. A handle kept from
    // an earlier open finds nothing, because reopening gives a new openId. Callers hold mutex_.
    if (value < kHandleBase + 2) return nullptr;
    const uintptr_t openId = (value - kHandleBase) / 2;
    isRead = (value - kHandleBase) % 2 == 0;
    for (auto& device : devices_)
        if (device->openId == openId) return device.get();
    return nullptr;
}

const SimUsbBus::Device* SimUsbBus::findHandle(void* handle, bool& isRead) const {
    return const_cast<SimUsbBus*>(this)->findHandle(handle, isRead);
}

uint32_t SimUsbBus::requestTimeout(void* handle) const {
    std::lock_guard lock(mutex_);
    bool isRead = false;
    const Device* device = findHandle(handle, isRead);
    if (!device) return 0;
    return isRead ? device->readTimeout : device->writeTimeout;
}

int32_t SimUsbBus::open(const char* devicePath, void** readHandle, void** writeHandle) {
    hangIfAsked(Call::Open);
    std::lock_guard lock(mutex_);
    // Both outputs are cleared first, so a failed open leaves no stale handles. A path of the
    // indexed form picks a device by position; any other text is matched against the device names.
    if (readHandle) *readHandle = nullptr;
    if (writeHandle) *writeHandle = nullptr;
    if (!devicePath || !readHandle || !writeHandle) return kErrNoDevice;

    Device* device = nullptr;
    const long index = pathIndex(devicePath);
    if (index >= 0) {
        if (static_cast<size_t>(index) < devices_.size()) device = devices_[index].get();
    } else {
        for (auto& candidate : devices_) {
            if (candidate->name == devicePath) {
                device = candidate.get();
                break;
            }
        }
    }
    if (!device) return kErrNoDevice;
    // A second open of the same device fails until it is closed.
    if (device->openId != 0) return kErrAlreadyOpen;

    device->openId = nextOpenId_++;
    // Each open restarts with the default shared time-out and no per-direction time-outs.
    device->timeout = kDefaultTimeoutMs;
    device->readTimeout = 0;
    device->writeTimeout = 0;
    // A device opened afresh has nothing waiting; a restarted one is back.
    device->sim->discardOutput();
    device->sim->opened();
    ++counters_.opens;
    *readHandle = makeHandle(device->openId, true);
    *writeHandle = makeHandle(device->openId, false);
    return 0;
}

int32_t SimUsbBus::close(void* readHandle, void* writeHandle) {
    hangIfAsked(Call::Close);
    std::lock_guard lock(mutex_);
    bool readIsRead = false;
    bool writeIsRead = true;
    Device* device = findHandle(readHandle, readIsRead);
    // The first handle must be the read handle and the second the write handle of the same open
    // device; otherwise nothing is closed.
    if (!device || !readIsRead || findHandle(writeHandle, writeIsRead) != device || writeIsRead)
        return kErrNoDevice;
    device->openId = 0;
    ++counters_.closes;
    if (const std::shared_ptr<SimEcu> ecu = device->sim->ecu()) ecu->interfaceClosed();
    return 0;
}

// Every read records the buffer size and the device's current shared time-out in the counters,
// even when it fails.
int32_t SimUsbBus::read(void* readHandle, uint8_t* buffer, uint32_t size, uint32_t* bytesRead) {
    hangIfAsked(Call::Read);
    std::lock_guard lock(mutex_);
    if (bytesRead) *bytesRead = 0;
    bool isRead = false;
    Device* device = findHandle(readHandle, isRead);
    if (!device || !isRead || !buffer || !bytesRead) return kErrRead;
    counters_.lastReadSize = size;
    counters_.readTimeouts.push_back(device->timeout);
    if (!device->sim->hasOutput()) {
        // While the simulated device restarts, a read with nothing waiting fails instead of timing
        // out.
        if (device->sim->restarting()) return kErrRead;
        // Nothing comes while the read waits (the simulator answers only to writes); a silent
        // interface can be made to take real time, as a real one takes its whole time-out.
        const uint32_t waitMs = std::min(device->timeout, silenceWaitMs_);
        if (waitMs != 0) {
            mutex_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            mutex_.lock();
        }
        return kErrTimeout;
    }
    const SimBytes frame = device->sim->takeFrame();
    // The frame is taken before the size check, so a buffer that is too small drops it.
    if (frame.size() > size) return kErrBufferTooSmall;  // the frame is lost, as on a real bus
    std::memcpy(buffer, frame.data(), frame.size());
    *bytesRead = static_cast<uint32_t>(frame.size());
    ++counters_.framesRead;
    return 0;
}

int32_t SimUsbBus::write(void* writeHandle, const uint8_t* frame, uint32_t length,
                         uint32_t* bytesWritten) {
    hangIfAsked(Call::Write);
    std::lock_guard lock(mutex_);
    if (bytesWritten) *bytesWritten = 0;
    bool isRead = true;
    Device* device = findHandle(writeHandle, isRead);
    // A null frame is accepted only with length 0.
    if (!device || isRead || (!frame && length != 0) || !bytesWritten) return kErrNoDevice;
    device->sim->receive(frame, length);
    *bytesWritten = length;
    ++counters_.framesWritten;
    return 0;
}

int32_t SimUsbBus::scan(uint8_t* scanList) {
    hangIfAsked(Call::Scan);
    std::lock_guard lock(mutex_);
    if (!scanList) return kErrBufferTooSmall;
    std::memset(scanList, 0, kScanListSize);
    // Each entry is kNameSize+1 bytes. The name is cut to kNameSize-1 bytes so the memset leaves
    // it terminated, and the status goes in the last byte. The device count follows the last
    // entry, and at most kScanEntries devices are listed.
    const size_t count = std::min(devices_.size(), kScanEntries);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = scanList + i * (kNameSize + 1);
        const std::string& name = devices_[i]->name;
        std::memcpy(entry, name.data(), std::min(name.size(), kNameSize - 1));
        entry[kNameSize] = devices_[i]->status;
    }
    scanList[kScanEntries * (kNameSize + 1)] = static_cast<uint8_t>(count);
    ++counters_.scans;
    return 0;
}

int32_t SimUsbBus::version(char* buffer, uint32_t size) const {
    if (!buffer || size == 0) return kErrBufferTooSmall;
    const size_t length = std::strlen(kVersionText);
    // At most size-1 bytes are copied and then terminated, so size 1 gives an empty string. A
    // shortened text still fills the buffer but returns kErrBufferTooSmall.
    const size_t copied = std::min<size_t>(length, size - 1);
    std::memcpy(buffer, kVersionText, copied);
    buffer[copied] = '\0';
    return copied == length ? 0 : kErrBufferTooSmall;
}

void SimUsbBus::setSilenceWaitMs(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    silenceWaitMs_ = milliseconds;
}

int32_t SimUsbBus::setRequestTimeout(void* handle, uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    bool isRead = false;
    Device* device = findHandle(handle, isRead);
    if (!device) return kErrNoDevice;
    (isRead ? device->readTimeout : device->writeTimeout) = milliseconds;
    const uint32_t previous = device->timeout;
    device->timeout = milliseconds;
    counters_.timeouts.push_back(milliseconds);
    return static_cast<int32_t>(previous);
}

extern "C" const char* SimUsbBusPath(void) {
    // dladdr on this function gives the file of the shared object holding this code. It is worked
    // out once, and an empty text is returned when it cannot be found.
    static std::string path = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&SimUsbBusPath), &info) == 0 || !info.dli_fname)
            return std::string();
        return std::string(info.dli_fname);
    }();
    return path.c_str();
}
