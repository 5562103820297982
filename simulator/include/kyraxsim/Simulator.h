// In-process module-bus simulator: serves the controllers of a bench on their
// transports (TCP, Unix socket, pseudo-terminal) from one service thread, and
// lets a test reach into each controller to steer modules, inject faults and
// read back the exact frames exchanged.
//
//   kyraxsim::Simulator sim(kyraxsim::defaultBench());
//   sim.start();
//   auto eth = sim.controller("eth2");
//   eth.faults().dropNextAnswers(1);
//   ... talk to 127.0.0.2:eth.tcpPort() ...
//   for (const auto& frame : eth.trace()) { ... }
//   sim.stop();
//
// All handles stay valid for the life of the Simulator and may be used from
// any thread.
#pragma once

#include "kyraxsim/Bench.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kyraxsim {

namespace detail {
struct Core;
}

struct TraceEntry {
    enum class Direction { Received, Sent };
    Direction direction = Direction::Received;
    std::vector<std::uint8_t> bytes;
    std::chrono::system_clock::time_point time;
    // What the simulator made of it: "identify", "module 0x4C", "dropped",
    // "truncated", "unparsed" ... Informative only.
    std::string note;
};

// "12:00:01.123456 rx 02 03 02 31 01  module 0x31"
std::string formatTraceEntry(const TraceEntry& entry);

// A snapshot of one module's state.
struct ModuleState {
    std::string identity;
    int address = 0;
    Speed speed = Speed::Low;
    Speed pendingSpeed = Speed::Low;   // taken at the next speed-change control
    bool silent = false;
    bool notifyPending = false;
    int averaging = 16;
    int resolutionBits = 14;
    bool directionReversed = false;
    int readMode = 0;                  // digital input read mode
    bool beamOn = true;
    std::uint32_t lastPreset = 0;
    bool presetReceived = false;
    bool refMarkSearching = false;
    bool refMarkFound = false;
    std::uint8_t statusError = 0;      // module error number the get-status answer carries
    // Encoder interface modules: set modes 70, 71, 75 and 78/79.
    int interfaceType = 0;
    int quadratureMode = 0;
    int refAction = 0;
    std::uint32_t holdOff = 0;
    bool terminationCleared = false;
    std::uint64_t readingsTaken = 0;
    std::vector<std::pair<int, int>> setModes;  // every (mode, value) accepted, in order
    std::vector<int> controlActions;            // every control action heard, in order

    // Buffered collection (set modes 11, 21, 77, 75 and 0; control actions 0 to 3; read "2").
    enum class BufferedMode { None, Sync, Sample };
    BufferedMode bufferedMode = BufferedMode::None;
    int ktus = 0;                      // Sync reading interval in KTU of 102.4 us
    int txSample = 0;                  // last TxSample value (mode 77)
    bool bufferedMaster = false;       // set up as the buffered master (mode 75, value 5)
    bool syncRunning = false;          // between control actions 1 and 2
    bool bufferedStopped = false;      // control action 2 heard since arming
    // When the module heard control actions 1 and 2: the Sync grid points are
    // syncStart + k * ktus * 102.4 us up to syncStop.
    std::chrono::steady_clock::time_point syncStart{};
    std::chrono::steady_clock::time_point syncStop{};
    std::uint64_t bufferedTaken = 0;   // readings stored since arming
    std::uint64_t bufferedDropped = 0; // readings lost to a full buffer since arming
    std::size_t bufferedHeld = 0;      // entries waiting to be read
    std::size_t bufferCapacity = 0;
    bool bufferOverflowed = false;     // readings were lost (or an overflow was forced) since arming

    // Difference collection ("F" arms, broadcast "O" starts, "H" stops, "D"/"X" read).
    enum class DifferencePhase { Off, Armed, Running, Stopped };
    DifferencePhase difference = DifferencePhase::Off;
    std::chrono::steady_clock::time_point differenceStart{};
    std::chrono::steady_clock::time_point differenceStop{};
    std::uint64_t differenceReadings = 0;  // grid readings taken by the last run

    // Set-mode code (60 to 63) and value that prepared the module for a
    // dynamic stream; 0 when not prepared (control action 21 takes it out).
    int dynamicMode = 0;
    int dynamicValue = 0;

    // Digital I/O: the input debounce time in milliseconds (mode 120).
    int debounceMs = 0;

    // Dynamic master set-up of a module that paces External dynamic streams
    // (modes 64 to 67 and 76): triggers to send at the 4 kHz base rate
    // (0xFFFFFFFF: until stopped), modules per sample, custom-rate flag and
    // TxSync. Armed by a non-zero TxSync; control action 21 and a reset
    // disarm it.
    bool dynamicMasterArmed = false;
    std::uint32_t dynamicMasterTriggers = 0;
    int dynamicMasterModules = 0;
    bool dynamicMasterCustom = false;
    int dynamicMasterTxSync = 0;
};

// The dynamic stream of a controller: the current one, or the last one once it
// has ended. Counts are of packets handed to the host connection.
struct DynamicStreamStatus {
    bool streaming = false;
    bool sequenceReadings = false;         // readings follow the sequence formula (README)
    std::uint64_t streamsStarted = 0;      // since the simulator started
    int moduleCount = 0;
    std::chrono::nanoseconds interval{0};  // between two samples
    std::uint64_t packetsSent = 0;         // packets with readings, the final one included
    std::uint64_t emptyPacketsSent = 0;    // packets marked as carrying no readings
    std::uint64_t samplesSent = 0;
    std::uint32_t lastEndStatus = 0;       // status of the final packet; 0 until a stream has ended
};

class ModuleHandle {
public:
    ModuleState state() const;
    std::string identity() const;
    ModuleKind kind() const;
    int address() const;

    void setReading(const ReadingSource& source);
    // The module announces itself to the next notify (as when its button is pressed).
    void triggerNotify();
    // A silent module hears commands but never answers them.
    void setSilent(bool silent);
    // Takes the module off the bus (or puts it back, with its state as it was).
    void setPresent(bool present);
    // Gives the module an address directly, as a hot-swapped module that kept one.
    void setAddress(int address);
    void setConfigItem(int item, const std::vector<std::uint8_t>& value);
    // A laser head (LTH) module: its head's next `count` answers carry a
    // wrong checksum byte, in a pipe block that is itself intact.
    void wrongLaserHeadChecksums(int count);
    std::vector<std::uint8_t> configItem(int item) const;
    // Readings the buffered collection keeps; later ones are lost and the
    // buffer reports that it overflowed.
    void setBufferCapacity(std::size_t readings);
    // The next read of the buffer reports an overflow, as if readings had been lost.
    void forceBufferOverflow();
    // The error number the module reports in its get-status answers from now
    // on (0: none), as an encoder that lost its scale does.
    void setStatusError(std::uint8_t error);
    // The module refuses set-mode `mode` with error number `error` from now
    // on; error 0 makes it take the mode again.
    void refuseSetMode(int mode, std::uint8_t error);

private:
    friend class ControllerHandle;
    friend class FaultInjector;
    ModuleHandle(std::shared_ptr<detail::Core> core, std::size_t controller, std::size_t module);
    std::shared_ptr<detail::Core> core_;
    std::size_t controller_;
    std::size_t module_;
};

// One-shot faults apply to the next answer the controller sends (answers to
// broadcasts do not exist and are not counted). Several pending faults combine.
class FaultInjector {
public:
    void dropNextAnswers(int count);             // send nothing for the next count answers
    void truncateNext(std::size_t keepBytes);    // send only the first keepBytes bytes
    void corruptNextByte(std::size_t index, std::uint8_t xorMask = 0xFF);  // index in the whole answer
    void wrongEchoNext();                        // next answer carrying an echo byte gets a wrong one
    void wrongChecksumNext();                    // next answer carrying a checksum gets a wrong one
    void controllerStatusNext(std::uint8_t code);  // header status of the next answer
    void delayNext(int milliseconds);
    void closeMidExchange();                     // send half the next answer, then close the connection
    // Stops listening (connections are refused) or resumes; in effect when it returns.
    void refuseConnections(bool refuse);
    ModuleHandle module(std::size_t index);      // for module(i).setSilent(bool)
    void clear();                                // forget every pending one-shot fault

    // USB bridge faults. The next read returns at most keepBytes of the bytes
    // waiting; the others are lost.
    void shortReadNext(std::size_t keepBytes);
    // The bridge vanishes from the device list and every call on a handle
    // opened before fails, for good; plugged back in, it can be opened anew.
    // Lasting, not one-shot: clear() leaves it.
    void unplug(bool unplugged);

    // Dynamic stream faults; each waits for a stream when none is running.
    // After `packets` more packets with readings, a final packet with this
    // (non-zero) status ends the stream. Throws std::invalid_argument for status 0.
    void dynamicEndAfter(std::uint64_t packets, std::uint32_t status);
    // Packets without readings sent just before the next packet with readings.
    void dynamicEmptyPackets(int count);
    // The module at collection index `moduleIndex` reports the 24-bit `code`
    // (0x8000C4, ...) in the next `samples` samples.
    void dynamicReadingCode(int moduleIndex, std::uint32_t code, std::uint64_t samples);
    // USB dynamic stream faults, applied to the next poll answers (a packet
    // polled again counts again). The next `count` answers carry a sample
    // count that cannot fit in a packet.
    void usbCorruptPackets(int count);
    // The next `count` answers in the CRC form carry a wrong CRC.
    void usbCrcErrors(int count);
    // Every answer in the CRC form carries a wrong CRC, until switched off.
    void usbCrcErrorEveryPoll(bool on);

private:
    friend class ControllerHandle;
    FaultInjector(std::shared_ptr<detail::Core> core, std::size_t controller);
    std::shared_ptr<detail::Core> core_;
    std::size_t controller_;
};

class ControllerHandle {
public:
    std::string name() const;
    ControllerKind kind() const;
    std::string ipAddress() const;       // Ethernet, wireless over TCP
    int tcpPort() const;                 // the bound port (after start), 0 if none
    std::string ptySlavePath() const;    // RS232 (after start)
    std::string linkPath() const;        // RS232 symlink, empty if none
    std::string unixSocketPath() const;  // wireless over a Unix socket; the USB bridge's socket
    int connectionCount() const;         // host connections currently open

    Speed busSpeed() const;
    void setBusTiming(bool on);
    bool busTiming() const;

    FaultInjector faults();

    std::size_t moduleCount() const;
    ModuleHandle module(std::size_t index);           // bench order
    ModuleHandle moduleById(const std::string& identity);  // throws std::out_of_range if absent

    // Readings of dynamic streams follow the sequence formula instead of the
    // modules' reading sources (simulator/README.md).
    void setSequenceReadings(bool on);
    DynamicStreamStatus dynamicStream() const;

    std::vector<TraceEntry> trace() const;
    void clearTrace();
    // Waits until the trace holds at least `frames` entries or the timeout
    // passes; returns whether it does.
    bool waitForTrace(std::size_t frames, std::chrono::milliseconds timeout) const;

private:
    friend class Simulator;
    ControllerHandle(std::shared_ptr<detail::Core> core, std::size_t controller);
    std::shared_ptr<detail::Core> core_;
    std::size_t controller_;
};

struct SimulatorOptions {
    // Serve the text control protocol (kyrax-sim ctl) on this Unix socket.
    std::string controlSocketPath;
};

class Simulator {
public:
    explicit Simulator(Bench bench, SimulatorOptions options = {});
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens every transport and starts the service thread. Throws
    // std::runtime_error naming the controller and the reason when a transport
    // cannot be opened (nothing is left open then).
    void start();
    // Closes every transport and joins the service thread. Idempotent.
    void stop();
    bool running() const;

    std::size_t controllerCount() const;
    ControllerHandle controller(std::size_t index);
    ControllerHandle controller(const std::string& name);  // throws std::out_of_range if absent

    // Runs one line of the text control protocol (see README) and returns the
    // reply text; the control socket uses the same interpreter.
    std::string control(const std::string& line);

    // The settings file (root settings/networks/network) that points the
    // library at the serial and Ethernet controllers of the running bench.
    std::string settingsXml() const;

private:
    std::shared_ptr<detail::Core> core_;
};

}  // namespace kyraxsim
