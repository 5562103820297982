/*
 * Runs one dynamic collection for the service thread. The constructor fixes the sample interval
 * and how many samples fit in a packet. advance() then takes each sample whose due time has
 * passed, writes every module's 24-bit code into the packet being filled, and queues that packet
 * when it is full or has waited PacketHoldTime. nextWork() tells the caller when to call advance()
 * again, and takePacket() drains the queue for the connection. Pending faults in the controller
 * model can end the stream, add empty packets or override reading codes. Every ending goes through
 * end(), which queues a final packet carrying the end status.
 */
#include "DynamicStream.h"

#include "Controller.h"

#include <algorithm>
#include <cstdio>

namespace kyraxsim::detail {

namespace {

// A packet that is not full goes out this long after its first sample, so
// slow rates still reach the host steadily.
constexpr auto PacketHoldTime = std::chrono::milliseconds(20);

// Rounds to the nearest nanosecond, so 61.6 µs becomes 61600 ns.
std::chrono::nanoseconds micros(double us)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(us * 1000.0 + 0.5));
}

// Overwrites bytes in place, least significant first; the packet must already be long enough.
void putLe(Bytes& b, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

std::uint32_t le32At(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Digital probes and the kinds built on them (air gauges, analogue inputs,
// lasers) mark their range conditions with reserved readings.
bool usesRangeMarkers(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::DP:
    case ModuleKind::AGM:
    case ModuleKind::AIM:
    case ModuleKind::LT:
    case ModuleKind::LTH:
    case ModuleKind::LTA:
        return true;
    default:
        return false;
    }
}

// Formats the status for the trace as at least two upper-case hex digits, so 0xF2 reads "0xF2".
std::string statusText(std::uint32_t status)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", status);
    return buf;
}

}  // namespace

std::optional<DynamicStart> DynamicStart::parse(const Bytes& request)
{
    // Only an exact 13-byte request of this form counts; anything else leaves the caller to treat
    // it as an ordinary command.
    if (request.size() != Size || request[0] != 'X' || request[1] != MasterSubcommand) {
        return std::nullopt;
    }
    DynamicStart s;
    s.rate = request[2];
    s.collectionSize = le32At(request, 3);
    s.intervalMicros = le32At(request, 7);
    s.moduleCount = request[11];
    s.externalMaster = request[12] != 0;
    return s;
}

std::chrono::nanoseconds dynamicInterval(const DynamicStart& start, Speed busSpeed)
{
    // An explicit interval overrides the rate byte entirely.
    if (start.intervalMicros != 0) {
        return std::chrono::microseconds(start.intervalMicros);
    }
    const double n = start.moduleCount;
    switch (static_cast<DynamicRate>(start.rate)) {
    case DynamicRate::Rate4K:
        return std::chrono::microseconds(250);
    case DynamicRate::Rate2K:
        return std::chrono::microseconds(500);
    case DynamicRate::Rate1K:
        return std::chrono::microseconds(1000);
    case DynamicRate::Dynamic2Custom:
        // The shortest cycle the bus allows for n modules at its speed.
        switch (busSpeed) {
        case Speed::UltraHigh:
            return micros(17.2 * n + 10.0);
        case Speed::High:
            return micros(26.0 * n + 14.0);
        case Speed::Low:
            // The custom rate scales with module count. For example, three modules at UltraHigh
            // give 17.2 × 3 + 10 = 61.6 µs.
            return micros(190.0 * n + 64.0);
        }
    }
    // Unknown rates end here with zero, which advance() refuses.
    return std::chrono::nanoseconds(0);
}

std::size_t samplesPerPacket(int moduleCount)
{
    if (moduleCount <= 0) {
        return 0;
    }
    // The payload after the 14-byte header, divided by one sample's bytes. For example, four
    // modules give 1446 / 12 = 120 samples per packet.
    return (dynamicPacket::Size - dynamicPacket::HeaderSize) /
           (dynamicPacket::ReadingSize * static_cast<std::size_t>(moduleCount));
}

std::uint32_t dynamicReadingCode(const ReadingStep& step, bool rangeMarkers)
{
    switch (step.kind) {
    case ReadingStep::Kind::Value:
        // A probe's reading travels as plain counts below its over-range
        // marker; anything outside that has no code but a range marker.
        if (rangeMarkers && step.value < 0) {
            return dynamicReading::ProbeUnderRange;
        }
        if (rangeMarkers && step.value >= static_cast<std::int64_t>(dynamicReading::ProbeOverRange)) {
            return dynamicReading::ProbeOverRange;
        }
        // Non-probe values keep only 23 bits in two's complement, so -2 becomes 0x7FFFFE.
        return static_cast<std::uint32_t>(step.value) & dynamicReading::CountMask;
    case ReadingStep::Kind::UnderRange:
        return rangeMarkers ? dynamicReading::ProbeUnderRange : dynamicReading::UnderRange;
    case ReadingStep::Kind::OverRange:
        // Only probes have an over-range marker; other modules report the
        // largest count they can express.
        return dynamicReading::ProbeOverRange;
    case ReadingStep::Kind::ModuleError:
        return dynamicReading::ErrorFlag | step.error;
    }
    return dynamicReading::Timeout;
}

DynamicStream::DynamicStream(const DynamicStart& start, Speed busSpeed, Clock::time_point now)
    : start_(start),
      interval_(dynamicInterval(start, busSpeed)),
      startTime_(now),
      capacity_(samplesPerPacket(start.moduleCount)),
      current_(newPacket(0)),
      sampled_(static_cast<std::size_t>(std::max(start.moduleCount, 0)), nullptr)
{
}

Clock::time_point DynamicStream::dueOf(std::uint64_t sample) const
{
    return startTime_ + interval_ * static_cast<std::int64_t>(sample);
}

std::optional<Clock::time_point> DynamicStream::nextWork() const
{
    if (ended_) {
        return std::nullopt;
    }
    // Returning the start time, already past, makes the caller run advance() at once so it can
    // refuse the start or end the finished collection.
    if (capacity_ == 0 || interval_.count() <= 0) {
        return startTime_;
    }
    // The index of the sample that would fill the current packet, for example 500 + (120 − 20) − 1
    // = 599. The next wake is the earlier of that sample's due time and the hold deadline.
    std::uint64_t last = nextSample_ + (capacity_ - currentSamples_) - 1;
    if (start_.collectionSize != DynamicStart::UntilStopped) {
        if (nextSample_ >= start_.collectionSize) {
            return startTime_;
        }
        last = std::min<std::uint64_t>(last, start_.collectionSize - 1);
    }
    const Clock::time_point firstDue = currentSamples_ > 0 ? currentFirstDue_ : dueOf(nextSample_);
    return std::min(dueOf(last), firstDue + PacketHoldTime);
}

void DynamicStream::advance(ControllerModel& model, Clock::time_point now)
{
    if (ended_) {
        return;
    }
    if (capacity_ == 0 || interval_.count() <= 0) {
        model.record(TraceEntry::Direction::Sent, {},
                     "dynamic start refused: " +
                         std::string(capacity_ == 0 ? "no modules" : "unknown rate and no interval"));
        end(model, dynamicStatus::CorruptPacket);
        return;
    }
    // Modules can be silenced, taken off the bus or re-addressed between two
    // calls, never during one.
    for (int m = 0; m < start_.moduleCount; ++m) {
        // Module lookups are taken once per call, so a change to the bench between calls applies
        // from the next call's first sample.
        sampled_[static_cast<std::size_t>(m)] = model.dynamicModule(m + 1);
    }
    for (;;) {
        DynamicFaults& faults = model.faults.dynamic;
        // A fault whose packet count has run down ends the stream now with its scripted status,
        // and is used up.
        if (faults.endAfter && faults.endAfter->packets == 0) {
            const std::uint32_t status = faults.endAfter->status;
            faults.endAfter.reset();
            end(model, status);
            return;
        }
        if (start_.collectionSize != DynamicStart::UntilStopped && nextSample_ >= start_.collectionSize) {
            end(model, dynamicStatus::Stopped);
            return;
        }
        const Clock::time_point due = dueOf(nextSample_);
        if (currentSamples_ > 0) {
            const Clock::time_point deadline = currentFirstDue_ + PacketHoldTime;
            // The partial packet is flushed only if its hold ran out before the next sample was
            // due. Samples due earlier still join it first.
            if (deadline <= now && deadline < due) {
                sendPacket(model, 0);
                continue;
            }
        }
        if (due > now) {
            return;
        }
        takeSample(model, due);
        const bool complete =
            start_.collectionSize != DynamicStart::UntilStopped && nextSample_ >= start_.collectionSize;
        // The packet holding the final sample is not sent here: the next pass ends the stream, so
        // those samples travel with the Stopped status.
        if (currentSamples_ == capacity_ && !complete) {
            sendPacket(model, 0);
        }
    }
}

void DynamicStream::stop(ControllerModel& model, Clock::time_point now)
{
    // Samples already due are collected first, so the final packet holds everything up to the
    // stop.
    advance(model, now);
    if (!ended_) {
        end(model, dynamicStatus::Stopped);
    }
}

void DynamicStream::takeSample(ControllerModel& model, Clock::time_point due)
{
    if (currentSamples_ == 0) {
        currentFirstDue_ = due;
    }
    const bool sequence = model.dynamic.sequenceReadings;
    auto& codes = model.faults.dynamic.readingCodes;
    // The byte offset of this sample: after the header and all earlier samples of every module.
    std::size_t at = dynamicPacket::HeaderSize +
                     currentSamples_ * static_cast<std::size_t>(start_.moduleCount) * dynamicPacket::ReadingSize;
    for (int m = 0; m < start_.moduleCount; ++m) {
        std::uint32_t code = dynamicReading::Timeout;
        Module* module = sampled_[static_cast<std::size_t>(m)];
        if (module != nullptr) {
            // Sequence mode sends a test pattern in place of readings: the sample index plus 1000
            // per module index, modulo 0x200000.
            code = sequence ? static_cast<std::uint32_t>(
                                  (nextSample_ + dynamicReading::SequenceModuleStep * static_cast<std::uint64_t>(m)) %
                                  dynamicReading::SequenceModulus)
                            : dynamicReadingCode(module->takeReading(due, true), usesRangeMarkers(module->kind()));
        }
        // An injected code is keyed by collection index, applies even to a missing module, and is
        // dropped after its sample count runs out.
        if (!codes.empty()) {
            const auto injected = codes.find(m);
            if (injected != codes.end()) {
                code = injected->second.code & 0xFFFFFF;
                if (--injected->second.samples == 0) {
                    codes.erase(injected);
                }
            }
        }
        putLe(current_, at, code, 3);
        at += dynamicPacket::ReadingSize;
    }
    ++currentSamples_;
    ++nextSample_;
}

Bytes DynamicStream::newPacket(std::uint32_t status)
{
    Bytes packet(dynamicPacket::Size, 0);
    // The counter and status are written again when the packet is sent, since empty packets may
    // take counter values in between.
    putLe(packet, 0, packetCounter_, 2);
    putLe(packet, dynamicPacket::StatusOffset, status, 4);
    return packet;
}

void DynamicStream::sendEmptyPacket(ControllerModel& model)
{
    Bytes packet = newPacket(0);
    packet[dynamicPacket::NoReadingsOffset] = dynamicPacket::NoReadingsMarker;
    // An empty packet uses up a counter value like a data packet.
    ++packetCounter_;
    ++model.dynamic.emptyPacketsSent;
    model.record(TraceEntry::Direction::Sent, Bytes(packet.begin(), packet.begin() + dynamicPacket::HeaderSize),
                 "dynamic packet without readings");
    queuedBytes_ += packet.size();
    packets_.push_back(std::move(packet));
}

void DynamicStream::sendPacket(ControllerModel& model, std::uint32_t status)
{
    DynamicFaults& faults = model.faults.dynamic;
    // All pending empty packets go out ahead of this data packet and use up the fault.
    for (; faults.emptyPackets > 0; --faults.emptyPackets) {
        sendEmptyPacket(model);
    }
    putLe(current_, 0, packetCounter_, 2);
    putLe(current_, dynamicPacket::StatusOffset, status, 4);
    putLe(current_, dynamicPacket::SampleCountOffset, static_cast<std::uint32_t>(currentSamples_), 2);
    ++packetCounter_;
    ++model.dynamic.packetsSent;
    model.dynamic.samplesSent += currentSamples_;
    model.record(TraceEntry::Direction::Sent, Bytes(current_.begin(), current_.begin() + dynamicPacket::HeaderSize),
                 "dynamic packet, " + std::to_string(currentSamples_) + " samples, status " + statusText(status));
    queuedBytes_ += current_.size();
    packets_.push_back(std::move(current_));
    current_ = newPacket(0);
    currentSamples_ = 0;
    // The ending packet returns here, so it neither counts toward endAfter nor triggers the
    // backlog check a second time.
    if (status != 0 || ended_) {
        return;
    }
    if (faults.endAfter && faults.endAfter->packets > 0) {
        --faults.endAfter->packets;
    }
    if (queuedBytes_ > BacklogLimit) {
        model.record(TraceEntry::Direction::Sent, {},
                     "dynamic backlog over " + std::to_string(BacklogLimit) + " bytes: the host is not reading");
        // This re-enters sendPacket with a nonzero status, which queues the ending packet and
        // returns early.
        end(model, dynamicStatus::BufferUnderrun);
    }
}

void DynamicStream::end(ControllerModel& model, std::uint32_t status)
{
    // ended_ is set before the final packet goes out, so that sendPacket's early return applies to
    // it.
    ended_ = true;
    sendPacket(model, status);
    model.dynamic.streaming = false;
    model.dynamic.lastEndStatus = status;
}

// Must only be called while hasPackets() is true; it keeps queuedBytes_ in step with the queue.
Bytes DynamicStream::takePacket()
{
    Bytes packet = std::move(packets_.front());
    packets_.pop_front();
    queuedBytes_ -= packet.size();
    return packet;
}

}  // namespace kyraxsim::detail
