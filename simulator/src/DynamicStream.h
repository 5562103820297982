// The dynamic stream of a second-generation Ethernet controller: after the
// start-dynamic-master command the controller samples the first N modules at a
// fixed interval and sends 1460-byte packets of 3-byte readings instead of
// answering commands, until the collection is complete or the host stops it.
#pragma once

#include "Module.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace kyraxsim::detail {

class ControllerModel;

namespace dynamicPacket {
constexpr std::size_t Size = 1460;
constexpr std::size_t HeaderSize = 14;
constexpr std::size_t StatusOffset = 2;
constexpr std::size_t NoReadingsOffset = 6;
constexpr std::size_t SampleCountOffset = 12;
constexpr std::size_t ReadingSize = 3;
constexpr std::uint8_t NoReadingsMarker = 0xFF;
}  // namespace dynamicPacket

// Packet statuses that end a stream.
namespace dynamicStatus {
constexpr std::uint32_t BufferUnderrun = 0xF1;  // the host read too slowly: the backlog limit was reached
constexpr std::uint32_t Stopped = 0xF2;         // normal end: collection complete or stop command
constexpr std::uint32_t CorruptPacket = 0xF3;   // used for a start the controller cannot run
}  // namespace dynamicStatus

// 24-bit reading codes of a dynamic packet.
namespace dynamicReading {
constexpr std::uint32_t ErrorFlag = 0x800000;
constexpr std::uint32_t Timeout = 0x8000FF;
constexpr std::uint32_t UnderRange = 0xFFFFFF;
constexpr std::uint32_t ProbeOverRange = 0x3FFFFF;
constexpr std::uint32_t ProbeUnderRange = 0x7FFFFF;
constexpr std::uint32_t CountMask = 0x7FFFFF;     // 23-bit two's complement
constexpr std::uint32_t SequenceModulus = 0x200000;
constexpr std::uint32_t SequenceModuleStep = 1000;
}  // namespace dynamicReading

enum class DynamicRate : std::uint8_t { Rate4K = 0, Rate2K = 1, Rate1K = 2, Dynamic2Custom = 3 };

// The start-dynamic-master command: "X" 0x01, rate, collection size (u32 LE),
// interval in microseconds (u32 LE), module count, external-master flag.
struct DynamicStart {
    static constexpr std::size_t Size = 13;
    static constexpr std::uint8_t MasterSubcommand = 0x01;
    static constexpr std::uint32_t UntilStopped = 0xFFFFFFFF;

    std::uint8_t rate = 0;
    std::uint32_t collectionSize = UntilStopped;
    std::uint32_t intervalMicros = 0;
    int moduleCount = 0;
    bool externalMaster = false;

    // nullopt when the bytes are not a start-dynamic-master command.
    static std::optional<DynamicStart> parse(const Bytes& request);
};

// Stream faults waiting to be applied; part of a controller's pending faults.
struct DynamicFaults {
    struct EndAfter {
        std::uint64_t packets = 0;  // data packets still to send before the ending one
        std::uint32_t status = 0;
    };
    struct ReadingCode {
        std::uint32_t code = 0;
        std::uint64_t samples = 0;  // samples still to carry the code
    };
    std::optional<EndAfter> endAfter;
    int emptyPackets = 0;                       // sent before the next data packet
    std::map<int, ReadingCode> readingCodes;    // by collection index
};

// Sample interval for a start at the given bus speed; zero when the start
// names no interval and a rate the controller does not know.
std::chrono::nanoseconds dynamicInterval(const DynamicStart& start, Speed busSpeed);

// Samples that fit in one packet for the given module count.
std::size_t samplesPerPacket(int moduleCount);

// The 24-bit code a module puts into a dynamic packet for one reading.
std::uint32_t dynamicReadingCode(const ReadingStep& step, bool rangeMarkers);

// One running stream. Lives on the service thread with the connection it
// streams to; advance() and stop() also touch the controller model and so run
// under the simulator's lock.
class DynamicStream {
public:
    DynamicStream(const DynamicStart& start, Speed busSpeed, Clock::time_point now);

    // Takes every sample due by now and packs the packets that are full or
    // have waited long enough; ends the stream when the collection is complete
    // or a fault says so.
    void advance(ControllerModel& model, Clock::time_point now);
    // The host's stop command: the samples due by now, then a final packet.
    void stop(ControllerModel& model, Clock::time_point now);

    bool ended() const { return ended_; }
    // When advance() next has work to do; nullopt once the stream has ended.
    std::optional<Clock::time_point> nextWork() const;

    // Packets ready for the wire, oldest first.
    bool hasPackets() const { return !packets_.empty(); }
    Bytes takePacket();
    std::size_t queuedBytes() const { return queuedBytes_; }

    // Bytes queued for a host that reads too slowly before the stream gives up
    // with status 0xF1 (about three minutes at the fastest bus rate).
    static constexpr std::size_t BacklogLimit = std::size_t{32} << 20;

private:
    Clock::time_point dueOf(std::uint64_t sample) const;
    void takeSample(ControllerModel& model, Clock::time_point due);
    void sendPacket(ControllerModel& model, std::uint32_t status);
    void sendEmptyPacket(ControllerModel& model);
    void end(ControllerModel& model, std::uint32_t status);
    Bytes newPacket(std::uint32_t status);

    DynamicStart start_;
    std::chrono::nanoseconds interval_;
    Clock::time_point startTime_;
    std::size_t capacity_;
    std::uint64_t nextSample_ = 0;  // index of the next sample to take
    std::uint16_t packetCounter_ = 0;

    Bytes current_;                  // the packet being filled
    std::size_t currentSamples_ = 0;
    Clock::time_point currentFirstDue_{};

    // Module answering each collection index, or null for a timeout reading.
    std::vector<Module*> sampled_;

    std::deque<Bytes> packets_;
    std::size_t queuedBytes_ = 0;
    bool ended_ = false;
};

}  // namespace kyraxsim::detail
