// One interface controller: splits the host's byte stream into requests,
// answers its own commands, carries module commands over its bus, frames the
// answers, and applies injected faults on the way out.
#pragma once

#include "DynamicStream.h"
#include "Module.h"
#include "UsbDynamicStream.h"
#include "kyraxsim/Bench.h"
#include "kyraxsim/Simulator.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kyraxsim::detail {

// Controller statuses used in answer headers.
namespace controllerStatus {
constexpr std::uint8_t ReadTimeout = 0x04;
constexpr std::uint8_t BadInterfaceSpeed = 0x17;
constexpr std::uint8_t BadBusSpeed = 0x18;
}  // namespace controllerStatus

// The bytes after each answer: a 2-byte trailer for Ethernet controllers
// ("\r\n" unless the bench names others), nothing for the other kinds.
std::vector<std::uint8_t> answerTrailer(const ControllerSpec& spec);

struct PendingFaults {
    int drop = 0;
    std::optional<std::size_t> truncate;
    std::vector<std::pair<std::size_t, std::uint8_t>> corrupt;
    bool wrongEcho = false;
    bool wrongChecksum = false;
    std::optional<std::uint8_t> status;
    int delayMs = 0;
    bool closeMid = false;
    bool refuseConnections = false;  // lasting, not one-shot
    // USB bridge: the next read returns at most this many bytes, the rest
    // is lost.
    std::optional<std::size_t> shortRead;
    // USB bridge: the device is gone (lasting). Every unplug starts a new
    // generation; handles opened before it fail for good.
    bool unplugged = false;
    std::uint64_t plugGeneration = 0;
    DynamicFaults dynamic;
    UsbStreamFaults usbStream;
};

// What a request leads to before faults: the framed answer, if any.
struct Exchange {
    bool answers = false;
    Bytes bytes;              // header, module bytes, trailer
    int echoIndex = -1;       // in bytes
    int checksumIndex = -1;   // in bytes
    int checksumSize = 0;
    std::chrono::microseconds busTime{0};
    std::string note;
    // A notify that no module has answered yet: completed by a module's
    // announcement or, at the deadline, with the no-answer header.
    bool awaitsNotify = false;
    bool longHeader = false;
    std::size_t requestSize = 0;
    // The host started a dynamic stream: the connection streams from now on.
    std::optional<DynamicStart> dynamicStart;
};

// An answer after faults, ready for the transport.
struct Delivery {
    Bytes bytes;
    std::chrono::microseconds delay{0};  // injected delay plus bus time
    bool closeAfter = false;
    bool dropped = false;
    std::string note;  // for the trace entry written when the bytes go out
};

class ControllerModel {
public:
    ControllerModel(const ControllerSpec& spec, Clock::time_point start);

    // Bytes the first request in buf occupies: n > 0 when complete, 0 when more
    // bytes are needed, -1 when buf does not start a request.
    static long requestLength(const std::uint8_t* buf, std::size_t size);

    Exchange handle(const Bytes& request, Clock::time_point now);
    // Switches the bus to the speed with this code (0, 5, 6), or refuses a
    // code or speed the controller does not offer; the answer header only.
    Exchange switchBusSpeed(int code);
    // For a waiting notify: the answer once a module announces itself, or the
    // no-answer header when the wait is over; nullopt while still waiting.
    std::optional<Exchange> completeNotify(const Exchange& waiting, bool deadlinePassed);
    Delivery deliver(Exchange exchange);

    void record(TraceEntry::Direction direction, const Bytes& bytes, std::string note);

    const ControllerSpec& spec() const { return spec_; }
    Speed busSpeed() const { return busSpeed_; }
    // The module a dynamic stream samples at this address: present at the bus
    // speed, answering and prepared; null when it would time out.
    Module* dynamicModule(int address);

    std::vector<Module> modules;
    PendingFaults faults;
    bool busTiming = false;
    std::deque<TraceEntry> trace;
    DynamicStreamStatus dynamic;

private:
    Exchange controllerIdentify() const;
    Exchange controllerInfo() const;
    Exchange controllerSpeed(const Bytes& request);
    Exchange startDynamic(const Bytes& request) const;
    Exchange moduleCommand(const Bytes& payload, long replyLength, bool longHeader, Clock::time_point now);
    // Returns what the modules made of it, for the trace note.
    std::string broadcast(const Bytes& payload, Clock::time_point now);
    std::optional<Answer> busAnswer(const Bytes& payload, Clock::time_point now, bool& awaitNotify);
    Exchange frame(std::uint8_t status, const Answer& answer, bool longHeader) const;
    Module* moduleAt(int address);
    std::chrono::microseconds busTimeFor(std::size_t bytes) const;

    ControllerSpec spec_;
    Speed busSpeed_ = Speed::Low;
};

}  // namespace kyraxsim::detail
