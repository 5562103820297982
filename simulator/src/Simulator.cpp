/*
 * Exposes the simulated bench through small handles. A Simulator owns a shared Core, and each
 * ControllerHandle, FaultInjector and ModuleHandle holds that shared pointer plus a controller
 * index (and, for a ModuleHandle, a module index), so a handle keeps the Core alive and looks its
 * model up again on every call. Most calls take the core's mutex around that lookup and the read
 * or change, so the service thread never sees a half-made change. Fault setters only record
 * pending faults in the controller model, and control lines reach controlCommand through the
 * handler the constructor installs.
 */
#include "Core.h"
#include "kyraxsim/Simulator.h"
#include "kyraxsim/Wire.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kyraxsim {

std::string controlCommand(Simulator& sim, const std::string& line);  // Control.cpp

using detail::Clock;
using detail::Core;

namespace {

// Both lookups go through at(), so a controller or module number past the end throws instead of
// reading out of range.
detail::ControllerRuntime& runtime(Core& core, std::size_t controller)
{
    return *core.controllers.at(controller);
}

detail::Module& moduleOf(Core& core, std::size_t controller, std::size_t module)
{
    return runtime(core, controller).model.modules.at(module);
}

}  // namespace

// Renders one trace line as local wall-clock time with microseconds, the direction, the bytes in
// hex and the note. For example, a received {0x49, 0x00, 0x00} with the note "identify" becomes
// "hh:mm:ss.uuuuuu rx 49 00 00  identify".
std::string formatTraceEntry(const TraceEntry& entry)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(entry.time);
    // The count since the epoch taken modulo one million leaves only the sub-second part, because
    // to_time_t above already holds the whole seconds.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(entry.time.time_since_epoch()).count() %
                        1000000;
    std::tm local{};
    // POSIX localtime_r fills a local struct, so concurrent formatting does not share the static
    // buffer that std::localtime uses.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%06lld", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(micros));
    std::string out = stamp;
    out += entry.direction == TraceEntry::Direction::Received ? " rx" : " tx";
    // Four bytes hold a space, two hex digits and the terminating NUL.
    char hex[4];
    for (std::uint8_t b : entry.bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        out += hex;
    }
    if (!entry.note.empty()) {
        out += "  " + entry.note;
    }
    return out;
}

// ModuleHandle ---------------------------------------------------------------

ModuleHandle::ModuleHandle(std::shared_ptr<Core> core, std::size_t controller, std::size_t module)
    : core_(std::move(core)), controller_(controller), module_(module)
{
}

ModuleState ModuleHandle::state() const
{
    std::lock_guard lock(core_->mutex);
    detail::Module& m = moduleOf(*core_, controller_, module_);
    const auto now = Clock::now();
    // The module is brought up to the same time point that state() then reads with, so both calls
    // see one consistent moment.
    m.settle(now);
    return m.state(now);
}

std::string ModuleHandle::identity() const
{
    std::lock_guard lock(core_->mutex);
    return moduleOf(*core_, controller_, module_).identity();
}

ModuleKind ModuleHandle::kind() const
{
    std::lock_guard lock(core_->mutex);
    return moduleOf(*core_, controller_, module_).kind();
}

int ModuleHandle::address() const
{
    std::lock_guard lock(core_->mutex);
    return moduleOf(*core_, controller_, module_).address();
}

void ModuleHandle::setReading(const ReadingSource& source)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).setReading(source, Clock::now());
}

// The flag is set under the lock, and the core is woken only after the lock is released, so the
// woken service thread can take the mutex at once.
void ModuleHandle::triggerNotify()
{
    {
        std::lock_guard lock(core_->mutex);
        moduleOf(*core_, controller_, module_).mutableState().notifyPending = true;
    }
    core_->wake();
}

void ModuleHandle::setSilent(bool silent)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).mutableState().silent = silent;
}

void ModuleHandle::setStatusError(std::uint8_t error)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).mutableState().statusError = error;
}

void ModuleHandle::refuseSetMode(int mode, std::uint8_t error)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).refuseSetMode(mode, error);
}

void ModuleHandle::setPresent(bool present)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).setPresent(present);
}

void ModuleHandle::setAddress(int address)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).setAddress(address);
}

// operator[] adds the item or replaces an existing value.
void ModuleHandle::setConfigItem(int item, const std::vector<std::uint8_t>& value)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).config()[item] = value;
}

void ModuleHandle::wrongLaserHeadChecksums(int count)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).headChecksumFaults = count;
}

void ModuleHandle::setBufferCapacity(std::size_t readings)
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).setBufferCapacity(readings);
}

void ModuleHandle::forceBufferOverflow()
{
    std::lock_guard lock(core_->mutex);
    moduleOf(*core_, controller_, module_).forceBufferOverflow();
}

std::vector<std::uint8_t> ModuleHandle::configItem(int item) const
{
    std::lock_guard lock(core_->mutex);
    const auto& config = moduleOf(*core_, controller_, module_).config();
    const auto it = config.find(item);
    // An absent item comes back as an empty vector, so a caller cannot tell it from an item that
    // was set to no bytes.
    return it == config.end() ? std::vector<std::uint8_t>{} : it->second;
}

// FaultInjector --------------------------------------------------------------

FaultInjector::FaultInjector(std::shared_ptr<Core> core, std::size_t controller)
    : core_(std::move(core)), controller_(controller)
{
}

// Takes the mutex, binds f to the controller's pending faults and runs the body. The
// do/while(false) wrapper makes each use act as a single statement.
#define KYRAXSIM_WITH_FAULTS(body)                                        \
    do {                                                                  \
        std::lock_guard lock(core_->mutex);                               \
        auto& f = runtime(*core_, controller_).model.faults;              \
        body;                                                             \
    } while (false)

void FaultInjector::dropNextAnswers(int count)
{
    // Counts add up, so two calls of 2 drop four answers. Most of the other setters below replace
    // the earlier value instead.
    KYRAXSIM_WITH_FAULTS(f.drop += count);
}

void FaultInjector::truncateNext(std::size_t keepBytes)
{
    KYRAXSIM_WITH_FAULTS(f.truncate = keepBytes);
}

void FaultInjector::corruptNextByte(std::size_t index, std::uint8_t xorMask)
{
    // Each call appends another index and mask pair, so several bytes can be corrupted in one
    // answer.
    KYRAXSIM_WITH_FAULTS(f.corrupt.emplace_back(index, xorMask));
}

void FaultInjector::wrongEchoNext()
{
    KYRAXSIM_WITH_FAULTS(f.wrongEcho = true);
}

void FaultInjector::wrongChecksumNext()
{
    KYRAXSIM_WITH_FAULTS(f.wrongChecksum = true);
}

void FaultInjector::controllerStatusNext(std::uint8_t code)
{
    KYRAXSIM_WITH_FAULTS(f.status = code);
}

void FaultInjector::delayNext(int milliseconds)
{
    KYRAXSIM_WITH_FAULTS(f.delayMs = milliseconds);
}

void FaultInjector::closeMidExchange()
{
    KYRAXSIM_WITH_FAULTS(f.closeMid = true);
}

// After the flag is set, the core is woken so that the service thread opens or closes the
// listener.
void FaultInjector::refuseConnections(bool refuse)
{
    KYRAXSIM_WITH_FAULTS(f.refuseConnections = refuse);
    core_->wake();
    // Return only once the listener is closed (or open again), so that a
    // connection attempted right afterwards meets the new state. The control
    // socket calls this on the service thread itself, which applies it next.
    auto& rt = runtime(*core_, controller_);
    // The method returns without waiting when the core is stopped (nothing would act on the flag),
    // when it runs on the service thread (which would block the thread it waits for), or for RS232
    // controllers, which have no listener.
    if (!core_->running || core_->onServiceThread() || rt.model.spec().kind == ControllerKind::RS232)
        return;
    std::unique_lock lock(core_->mutex);
    // The wait ends when the listener state matches the request, or after two seconds. The caller
    // is not told which of the two happened.
    core_->listenersChanged.wait_for(lock, std::chrono::seconds(2),
                                     [&] { return rt.listening == !refuse; });
}

// Resets every pending fault except connection refusal, the unplugged state and the plug
// generation, so clearing faults neither reconnects the controller nor makes stale USB handles
// valid again.
void FaultInjector::clear()
{
    KYRAXSIM_WITH_FAULTS({
        const bool refusing = f.refuseConnections;
        const bool unplugged = f.unplugged;
        const std::uint64_t generation = f.plugGeneration;
        f = detail::PendingFaults{};
        f.refuseConnections = refusing;
        f.unplugged = unplugged;
        f.plugGeneration = generation;
    });
}

void FaultInjector::shortReadNext(std::size_t keepBytes)
{
    KYRAXSIM_WITH_FAULTS(f.shortRead = keepBytes);
}

void FaultInjector::unplug(bool unplugged)
{
    KYRAXSIM_WITH_FAULTS({
        if (unplugged && !f.unplugged) {
            // The generation moves only on a plugged-to-unplugged change. The USB bridge compares
            // each open interface's generation with this one, so handles opened before an unplug
            // stay dead after the replug.
            ++f.plugGeneration;
        }
        f.unplugged = unplugged;
    });
}

void FaultInjector::dynamicEndAfter(std::uint64_t packets, std::uint32_t status)
{
    // A status of 0 is rejected before anything is locked, so the pending faults stay unchanged.
    if (status == 0) {
        throw std::invalid_argument("a dynamic stream ends only with a non-zero status (0xF2 is a normal stop)");
    }
    const detail::DynamicFaults::EndAfter end{packets, status};
    KYRAXSIM_WITH_FAULTS(f.dynamic.endAfter = end);
}

void FaultInjector::dynamicEmptyPackets(int count)
{
    // A negative count adds nothing.
    KYRAXSIM_WITH_FAULTS(f.dynamic.emptyPackets += std::max(count, 0));
}

void FaultInjector::dynamicReadingCode(int moduleIndex, std::uint32_t code, std::uint64_t samples)
{
    if (moduleIndex < 0) {
        throw std::invalid_argument("a collection index starts at 0, not " + std::to_string(moduleIndex));
    }
    // Only the low 24 bits of the code are kept: 0x12345678 is stored as 0x345678.
    const detail::DynamicFaults::ReadingCode injected{code & 0xFFFFFF, samples};
    KYRAXSIM_WITH_FAULTS({
        if (samples == 0) {
            f.dynamic.readingCodes.erase(moduleIndex);
        } else {
            f.dynamic.readingCodes[moduleIndex] = injected;
        }
    });
}

void FaultInjector::usbCorruptPackets(int count)
{
    KYRAXSIM_WITH_FAULTS(f.usbStream.corruptPackets += std::max(count, 0));
}

void FaultInjector::usbCrcErrors(int count)
{
    KYRAXSIM_WITH_FAULTS(f.usbStream.crcErrors += std::max(count, 0));
}

void FaultInjector::usbCrcErrorEveryPoll(bool on)
{
    KYRAXSIM_WITH_FAULTS(f.usbStream.crcErrorEveryPoll = on);
}

#undef KYRAXSIM_WITH_FAULTS

ModuleHandle FaultInjector::module(std::size_t index)
{
    {
        std::lock_guard lock(core_->mutex);
        // The lookup result is discarded; at() is there only to reject a bad index under the lock
        // before a handle is made for it.
        runtime(*core_, controller_).model.modules.at(index);
    }
    return ModuleHandle(core_, controller_, index);
}

// ControllerHandle -----------------------------------------------------------

ControllerHandle::ControllerHandle(std::shared_ptr<Core> core, std::size_t controller)
    : core_(std::move(core)), controller_(controller)
{
}

std::string ControllerHandle::name() const
{
    return runtime(*core_, controller_).model.spec().name;
}

ControllerKind ControllerHandle::kind() const
{
    return runtime(*core_, controller_).model.spec().kind;
}

std::string ControllerHandle::ipAddress() const
{
    const auto& rt = runtime(*core_, controller_);
    // The address is empty for RS232 controllers and for controllers served on a Unix socket path.
    return rt.unixPath.empty() && rt.model.spec().kind != ControllerKind::RS232 ? rt.ipAddress : std::string();
}

int ControllerHandle::tcpPort() const
{
    return runtime(*core_, controller_).port;
}

std::string ControllerHandle::ptySlavePath() const
{
    return runtime(*core_, controller_).slavePath;
}

std::string ControllerHandle::linkPath() const
{
    return runtime(*core_, controller_).linkPath;
}

std::string ControllerHandle::unixSocketPath() const
{
    return runtime(*core_, controller_).unixPath;
}

int ControllerHandle::connectionCount() const
{
    // connections is read with load() and without the mutex.
    return runtime(*core_, controller_).connections.load();
}

Speed ControllerHandle::busSpeed() const
{
    std::lock_guard lock(core_->mutex);
    return runtime(*core_, controller_).model.busSpeed();
}

void ControllerHandle::setBusTiming(bool on)
{
    std::lock_guard lock(core_->mutex);
    runtime(*core_, controller_).model.busTiming = on;
}

bool ControllerHandle::busTiming() const
{
    std::lock_guard lock(core_->mutex);
    return runtime(*core_, controller_).model.busTiming;
}

FaultInjector ControllerHandle::faults()
{
    return FaultInjector(core_, controller_);
}

std::size_t ControllerHandle::moduleCount() const
{
    std::lock_guard lock(core_->mutex);
    return runtime(*core_, controller_).model.modules.size();
}

ModuleHandle ControllerHandle::module(std::size_t index)
{
    {
        std::lock_guard lock(core_->mutex);
        runtime(*core_, controller_).model.modules.at(index);
    }
    return ModuleHandle(core_, controller_, index);
}

ModuleHandle ControllerHandle::moduleById(const std::string& identity)
{
    std::lock_guard lock(core_->mutex);
    const auto& modules = runtime(*core_, controller_).model.modules;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // The given identity goes through fixedWidth(..., 10) before it is compared, so a name is
        // matched in that form and not as typed.
        if (modules[i].identity() == fixedWidth(identity, 10)) {
            return ModuleHandle(core_, controller_, i);
        }
    }
    // name() takes no lock, so calling it here while this method holds the mutex does not lock the
    // mutex twice.
    throw std::out_of_range("no module '" + identity + "' on controller '" + name() + "'");
}

void ControllerHandle::setSequenceReadings(bool on)
{
    std::lock_guard lock(core_->mutex);
    runtime(*core_, controller_).model.dynamic.sequenceReadings = on;
}

DynamicStreamStatus ControllerHandle::dynamicStream() const
{
    std::lock_guard lock(core_->mutex);
    // Returns a copy of the status as of this call.
    return runtime(*core_, controller_).model.dynamic;
}

std::vector<TraceEntry> ControllerHandle::trace() const
{
    std::lock_guard lock(core_->mutex);
    const auto& t = runtime(*core_, controller_).model.trace;
    return {t.begin(), t.end()};
}

void ControllerHandle::clearTrace()
{
    std::lock_guard lock(core_->mutex);
    runtime(*core_, controller_).model.trace.clear();
}

bool ControllerHandle::waitForTrace(std::size_t frames, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(core_->mutex);
    const auto& t = runtime(*core_, controller_).model.trace;
    // Returns true once the trace holds at least `frames` entries, or false on timeout. The trace
    // counts all its entries, so clearTrace() first makes the count start again from zero.
    return core_->traceChanged.wait_for(lock, timeout, [&] { return t.size() >= frames; });
}

// Simulator ------------------------------------------------------------------

Simulator::Simulator(Bench bench, SimulatorOptions options)
    : core_(std::make_shared<Core>(std::move(bench), std::move(options)))
{
    // The handler captures this Simulator, so control lines that reach the core are answered by
    // control() below.
    core_->controlHandler = [this](const std::string& line) { return control(line); };
}

Simulator::~Simulator()
{
    // stop() runs on destruction, so the core is stopped before the Simulator goes away.
    stop();
}

void Simulator::start()
{
    core_->start();
}

void Simulator::stop()
{
    core_->stop();
}

bool Simulator::running() const
{
    return core_->running;
}

std::size_t Simulator::controllerCount() const
{
    return core_->controllers.size();
}

ControllerHandle Simulator::controller(std::size_t index)
{
    // The index is checked here, before any handle exists, because the ControllerHandle
    // constructor does not check it.
    if (index >= core_->controllers.size()) {
        throw std::out_of_range("no controller number " + std::to_string(index));
    }
    return ControllerHandle(core_, index);
}

ControllerHandle Simulator::controller(const std::string& name)
{
    // Returns the first controller with that exact name.
    for (std::size_t i = 0; i < core_->controllers.size(); ++i) {
        if (core_->controllers[i]->model.spec().name == name) {
            return ControllerHandle(core_, i);
        }
    }
    throw std::out_of_range("no controller named '" + name + "'");
}

std::string Simulator::control(const std::string& line)
{
    return controlCommand(*this, line);
}

}  // namespace kyraxsim
