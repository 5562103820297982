#include "usb/UsbStreamSource.h"
#include "KyraxProblemReport.h"

#include "KyraxChecksum.h"
#include "KyraxStreamPackets.h"
#include "NetworkConfiguration.h"

#include <algorithm>
#include <string>
#include <thread>

namespace KyraxLibrary::usb {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned char StartDynamicCode = 0x05;
constexpr unsigned char StartDynamicMaster = 0x01;
constexpr unsigned char PollCode = 0x0E;
constexpr std::uint32_t UntilStopped = 0xFFFFFFFF;
constexpr std::size_t Block = 20;
constexpr std::size_t BlockStart = 4; // after 0x88 0x10 0x13 0x00
constexpr std::size_t PollNumberByte = 4;
constexpr std::size_t PollCrcByte = 5;
constexpr std::uint16_t CrcInitial = 1;
constexpr int CorruptPacketStatus = 243;
// How long the controller may gather samples after an answer without any
// before it is polled again: short against the time it takes to fill a
// packet at the fastest rate, long against one poll's round trip.
constexpr auto EmptyPollPause = 5ms;
// After an unchecked packet that cannot be right, the controller's stream is
// out of step; what it still sends is dropped and it is given time to settle.
constexpr auto CorruptPacketSettle = 400ms;

void putLittleEndian(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

std::uint32_t littleEndian32(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::size_t readingBytes(const unsigned char* packet, int moduleCount)
{
    const std::size_t samples =
        std::size_t(packet[UsbPacket::SampleCountOffset]) | std::size_t(packet[UsbPacket::SampleCountOffset + 1]) << 8;
    return samples * std::size_t(std::max(moduleCount, 0)) * 3;
}

bool writeAll(FtdiDevice& device, const unsigned char* bytes, std::size_t count)
{
    std::uint32_t written = 0;
    return device.Write(bytes, std::uint32_t(count), &written) == FtOk && written == count;
}

// Stores the packet number and the block's CRC in the poll string.
void numberPoll(std::vector<unsigned char>& poll, int packetNumber)
{
    unsigned char* block = poll.data() + BlockStart;
    block[PollNumberByte] = (unsigned char)packetNumber;
    const std::uint16_t crc = tabularCRC16(CrcInitial, block, PollNumberByte + 1, 0);
    block[PollCrcByte] = (unsigned char)(crc >> 8);
    block[PollCrcByte + 1] = (unsigned char)(crc & 0xFF);
}

} // namespace

std::array<unsigned char, StartDynMasterLength> EncodeStartDynMaster(const sDynamicMode& mode)
{
    std::array<unsigned char, StartDynMasterLength> command{0x88, 0x10, 0x13, 0x00};
    unsigned char* block = command.data() + BlockStart;
    block[0] = StartDynamicCode;
    block[5] = StartDynamicMaster;
    block[6] = (unsigned char)mode.rate;
    putLittleEndian(&block[7], mode.collectionSize > 0 ? std::uint32_t(mode.collectionSize) : UntilStopped);
    putLittleEndian(&block[11], std::uint32_t(mode.interval));
    block[15] = (unsigned char)mode.numberOfModules;
    block[16] = mode.externalMaster ? 1 : 0;
    unsigned char* tail = block + Block;
    for (unsigned char byte : {0x88, 0x24, 0x13, 0x00, 0x87})
        *tail++ = byte;
    return command;
}

void SendStartDynMasterCMD(FtdiDevice& device, const sDynamicMode& mode)
{
    const auto command = EncodeStartDynMaster(mode);
    if (!writeAll(device, command.data(), command.size()))
        return;
    unsigned char answer[Block];
    std::uint32_t received = 0;
    device.Read(answer, Block, &received);
}

std::vector<unsigned char> BuildDynamicPoll(const NetworkConfiguration* config, int packetNumber)
{
    std::vector<unsigned char> poll{0x88, 0x10, 0x13, 0x00};
    poll.resize(BlockStart + Block, 0);
    poll[BlockStart] = PollCode | config->StreamPollFlags;
    numberPoll(poll, packetNumber);
    poll.push_back(0x87);
    SetupRxPacket_CRC(config, poll, short(UsbPacket::PolledLength - config->StreamExtraLength), config->StreamCrc);
    return poll;
}

PolledPacket CheckPolledPacket(const unsigned char* packet, int moduleCount, bool withCrc)
{
    const std::size_t readings = readingBytes(packet, moduleCount);
    // The CRC trailer must fit behind the readings too: a count that pushes
    // it out of the packet is as wrong as one that pushes the readings out.
    const std::size_t needed = UsbPacket::HeaderSize + readings + (withCrc ? UsbPacket::CrcSize : 0);
    if (needed > UsbPacket::Length)
        return PolledPacket::Corrupt;
    if (withCrc) {
        const std::size_t covered = UsbPacket::HeaderSize + readings;
        const std::uint16_t stored = std::uint16_t(packet[covered] << 8 | packet[covered + 1]);
        if (tabularCRC16(CrcInitial, packet, std::uint16_t(covered), 0) != stored)
            return PolledPacket::Corrupt;
    }
    return readings > 0 ? PolledPacket::Readings : PolledPacket::Empty;
}

UsbStreamSource::UsbStreamSource(FtdiDevice& bridge, NetworkConfiguration* network, const UsbWaits& settle)
    : device(bridge), config(network), waits(settle), packet(UsbPacket::Length)
{
}

void UsbStreamSource::SendStart(const sDynamicMode& mode)
{
    moduleCount = mode.numberOfModules;
    SendStartDynMasterCMD(device, mode);
    poll = BuildDynamicPoll(config, config->StreamCrc ? NextPacketNum(config) : 0);
}

void UsbStreamSource::advancePacketNumber()
{
    if (config->StreamCrc)
        numberPoll(poll, NextPacketNum(config));
}

StreamFetch UsbStreamSource::giveUp()
{
    advancePacketNumber();
    StreamFetch fetch;
    fetch.kind = StreamFetch::Kind::Ended;
    fetch.status = CorruptPacketStatus;
    return fetch;
}

StreamFetch UsbStreamSource::NextPacket(Clock::time_point deadline)
{
    StreamFetch fetch;
    if (lost) {
        fetch.kind = StreamFetch::Kind::ConnectionLost;
        return fetch;
    }
    if (Clock::now() < nextPollNotBefore) {
        std::this_thread::sleep_until(std::min(nextPollNotBefore, deadline));
        if (Clock::now() < nextPollNotBefore)
            return fetch; // Silent: the session looks at its flags
    }

    std::uint32_t received = 0;
    if (!writeAll(device, poll.data(), poll.size()) ||
        device.Read(packet.data(), std::uint32_t(packet.size()), &received) != FtOk ||
        received < UsbPacket::Length) {
        // The bridge is gone or has stopped: the session ends the stream
        // and the network has to be connected again.
        lost = true;
        ReportProblem(config, "USBIM Connection Lost");
        fetch.kind = StreamFetch::Kind::ConnectionLost;
        return fetch;
    }

    const bool withCrc = config->StreamCrc;
    switch (CheckPolledPacket(packet.data(), moduleCount, withCrc)) {
    case PolledPacket::Corrupt:
        if (withCrc && repollsLeft > 0) {
            // The same packet number asks for the same packet again.
            --repollsLeft;
            fetch.kind = StreamFetch::Kind::Pending;
            return fetch;
        }
        if (!withCrc) {
            device.Purge(FtPurgeRx | FtPurgeTx);
            std::this_thread::sleep_for(CorruptPacketSettle);
        }
        return giveUp();
    case PolledPacket::Empty:
        advancePacketNumber();
        fetch.status = int(littleEndian32(packet.data() + UsbPacket::StatusOffset));
        fetch.kind = fetch.status != 0 ? StreamFetch::Kind::Ended : StreamFetch::Kind::Pending;
        nextPollNotBefore = Clock::now() + EmptyPollPause;
        return fetch;
    case PolledPacket::Readings:
        break;
    }
    advancePacketNumber();
    fetch.kind = StreamFetch::Kind::Packet;
    fetch.status = int(littleEndian32(packet.data() + UsbPacket::StatusOffset));
    packet.resize(UsbPacket::HeaderSize + readingBytes(packet.data(), moduleCount));
    fetch.packet = std::move(packet);
    packet = std::vector<unsigned char>(UsbPacket::Length);
    return fetch;
}

void UsbStreamSource::SendStop(StreamStopMoment) { StopDynamic(device, waits); }

void UsbStreamSource::DropLeftovers() { device.Purge(FtPurgeRx | FtPurgeTx); }

std::unique_ptr<DynamicStreamSource> StartDynamicFTDI(FtdiDevice& device, NetworkConfiguration* config,
                                                      const UsbWaits& waits)
{
    return std::make_unique<UsbStreamSource>(device, config, waits);
}

} // namespace KyraxLibrary::usb
