/*
 * Encodes the start and stop commands of a dynamic stream and cuts whole packets out of the bytes
 * the controller then sends. NextPacket keeps a partly filled packet buffer and its fill count
 * between calls, so one packet may take several reads, and each call reads at most what the
 * current packet still lacks. A full packet is handed over and replaced by a new buffer, or, if it
 * carries no readings, only its status is reported. SendStart comes before the reads. SendStop
 * ends the stream either mid-read or after it, and DropLeftovers clears whatever is still queued.
 */
#include "ethernet/EthernetStreamSource.h"

#include "detail/SocketStream.h"

#include <thread>

namespace KyraxLibrary::detail {

namespace {

using namespace std::chrono_literals;

constexpr unsigned char StartDynamicCommand = 'X';
constexpr unsigned char StartDynamicMaster = 0x01;
constexpr unsigned char StopDynamicCommand[] = {'Y', 0x00};
// Sent when collectionSize is zero or negative.
constexpr std::uint32_t UntilStopped = 0xFFFFFFFF;
constexpr auto StopCommandSettle = 50ms;

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
void putLittleEndian(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

// Reads the four bytes from StatusOffset as a little-endian value; every packet here has the fixed
// Length, so these bytes always exist.
std::uint32_t packetStatus(const std::vector<unsigned char>& packet)
{
    const unsigned char* at = packet.data() + EthernetPacket::StatusOffset;
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

} // namespace

// Bytes 3–6 hold the collection size and 7–10 the interval. Rate and module count keep only their
// low byte. A size of 1000 gives E8 03 00 00, and a size of 0 gives FF FF FF FF.
std::array<unsigned char, StartDynamicMasterLength> EncodeStartDynMaster(const sDynamicMode& mode)
{
    std::array<unsigned char, StartDynamicMasterLength> command{};
    command[0] = StartDynamicCommand;
    command[1] = StartDynamicMaster;
    command[2] = (unsigned char)mode.rate;
    putLittleEndian(&command[3], mode.collectionSize > 0 ? std::uint32_t(mode.collectionSize) : UntilStopped);
    putLittleEndian(&command[7], std::uint32_t(mode.interval));
    command[11] = (unsigned char)mode.numberOfModules;
    command[12] = mode.externalMaster ? 1 : 0;
    return command;
}

void sendStartDynMasterCMD(SocketStream& stream, const sDynamicMode& mode)
{
    const auto command = EncodeStartDynMaster(mode);
    stream.Write(command.data(), command.size());
}

void StopDynamicCmd(SocketStream& stream)
{
    stream.Flush();
    stream.Write(StopDynamicCommand, sizeof StopDynamicCommand);
    std::this_thread::sleep_for(StopCommandSettle);
}

EthernetStreamSource::EthernetStreamSource(SocketStream& socket) : stream(socket), packet(EthernetPacket::Length) {}

void EthernetStreamSource::SendStart(const sDynamicMode& mode) { sendStartDynMasterCMD(stream, mode); }

StreamFetch EthernetStreamSource::NextPacket(std::chrono::steady_clock::time_point deadline)
{
    StreamFetch fetch;
    // Asking only for the bytes the packet still lacks keeps a read from running into the next
    // packet: after 1000 of 1460 bytes, at most 460 are requested.
    const SocketReceive got = stream.ReadAvailable(packet.data() + filled, packet.size() - filled, deadline);
    if (got.Closed) {
        fetch.kind = StreamFetch::Kind::ConnectionLost;
        return fetch;
    }
    // Nothing arrived before the deadline: the fetch goes back with its default kind.
    if (got.Bytes == 0)
        return fetch;
    filled += got.Bytes;
    fetch.kind = StreamFetch::Kind::Pending;
    if (filled < packet.size())
        return fetch;
    // Reset before the packet is classified, so the next call starts a new packet whatever this
    // one turns out to be.
    filled = 0;
    fetch.status = int(packetStatus(packet));
    if (packet[EthernetPacket::EmptyMarkerOffset] != EthernetPacket::EmptyMarker) {
        fetch.kind = StreamFetch::Kind::Packet;
        // The filled buffer goes to the caller, and a fresh zero-filled one of the full length
        // takes its place for the next packet.
        fetch.packet = std::move(packet);
        packet = std::vector<unsigned char>(EthernetPacket::Length);
    } else if (fetch.status != 0) {
        fetch.kind = StreamFetch::Kind::Ended;
    }
    return fetch;
}

void EthernetStreamSource::SendStop(StreamStopMoment moment)
{
    // Only a stop after the stream may flush and wait.
    if (moment == StreamStopMoment::AfterStream)
        StopDynamicCmd(stream);
    else
        stream.Write(StopDynamicCommand, sizeof StopDynamicCommand);
}

void EthernetStreamSource::DropLeftovers() { stream.Flush(); }

} // namespace KyraxLibrary::detail
