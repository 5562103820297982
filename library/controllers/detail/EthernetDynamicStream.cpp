#include "detail/EthernetDynamicStream.h"

#include "KyraxDynamic.h"
#include "NetworkConfiguration.h"
#include "detail/SocketStream.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace KyraxLibrary::detail {

namespace {

using namespace std::chrono_literals;

constexpr unsigned char StartDynamicCommand = 'X';
constexpr unsigned char StartDynamicMaster = 0x01;
constexpr unsigned char StopDynamicCommand[] = {'Y', 0x00};
constexpr std::uint32_t UntilStopped = 0xFFFFFFFF;
constexpr int TimeoutStatus = 255;

// A wait for bytes returns at least this often, so that a stop request or an
// abort is seen promptly while the controller has nothing to send (a long
// sample interval).
constexpr auto FlagCheckInterval = 10ms;
constexpr auto SilenceAfterStop = 3s;
constexpr auto StreamAfterStop = 10s;
constexpr auto StopCommandSettle = 50ms;
constexpr auto FinishSettle = 1ms;

void putLittleEndian(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

std::uint32_t packetStatus(const std::vector<unsigned char>& packet)
{
    const unsigned char* at = packet.data() + EthernetPacket::StatusOffset;
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// Changes a flag the decoder waits on under the queue lock, so that its wait
// cannot miss the change, and wakes it.
void signalDecoder(NetworkConfiguration* config, std::atomic<bool>& flag, bool value)
{
    {
        std::lock_guard lock(config->QueueLock);
        flag = value;
    }
    config->QueueChanged.notify_all();
}

void endStream(NetworkConfiguration* config, int status)
{
    config->DynamicError = status;
    signalDecoder(config, config->DynamicRunning, false);
}

// Queues a packet that carries readings and ends the stream on a non-zero
// status. The status of a packet without readings counts too: a controller
// may end its stream with one.
void takePacket(NetworkConfiguration* config, std::vector<unsigned char>& packet)
{
    const std::uint32_t status = packetStatus(packet);
    if (packet[EthernetPacket::EmptyMarkerOffset] != EthernetPacket::EmptyMarker) {
        {
            std::lock_guard lock(config->QueueLock);
            config->DynamicQueue.push_back(std::move(packet));
        }
        config->QueueChanged.notify_all();
        packet = std::vector<unsigned char>(EthernetPacket::Length);
    }
    if (status != 0)
        endStream(config, int(status));
}

// Reads whole packets until the stream ends; returns whether DynamicAbort
// ended it.
//
// On a stop request the stop command goes out once, without the flush of
// StopDynamicCmd: the stream is still flowing, and a flush would drop the
// readings received and cut the packet being read in two. The controller's
// last packet, which may still carry readings, follows.
bool readPackets(NetworkConfiguration* config, SocketStream& stream)
{
    std::vector<unsigned char> packet(EthernetPacket::Length);
    std::size_t filled = 0;
    std::optional<SteadyClock::time_point> stopSent;
    SteadyClock::time_point lastArrival{};
    while (config->DynamicRunning) {
        if (config->DynamicAbort)
            return true;
        if (!stopSent && config->DynamicStopRequest) {
            stream.Write(StopDynamicCommand, sizeof StopDynamicCommand);
            stopSent = lastArrival = SteadyClock::now();
        }
        auto wakeUp = SteadyClock::now() + FlagCheckInterval;
        if (stopSent) {
            const auto giveUp = std::min(lastArrival + SilenceAfterStop, *stopSent + StreamAfterStop);
            if (SteadyClock::now() >= giveUp) {
                endStream(config, TimeoutStatus);
                break;
            }
            wakeUp = std::min(wakeUp, giveUp);
        }
        const SocketReceive got = stream.ReadAvailable(packet.data() + filled, packet.size() - filled, wakeUp);
        if (got.Closed) {
            endStream(config, TimeoutStatus);
            break;
        }
        if (got.Bytes == 0)
            continue;
        lastArrival = SteadyClock::now();
        filled += got.Bytes;
        if (filled == packet.size()) {
            filled = 0;
            takePacket(config, packet);
        }
    }
    return false;
}

} // namespace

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

void DynamicReadThreadProcessETH(NetworkConfiguration* config, SocketStream& stream, sDynamicMode mode)
{
    {
        std::lock_guard exchange(config->ExchangeLock);
        sendStartDynMasterCMD(stream, mode);
        const bool aborted = readPackets(config, stream);

        signalDecoder(config, config->DynamicRunning, false);
        StopDynamicCmd(stream);
        // The modules are told to leave dynamic mode; a network going away
        // does not wait for that.
        if (!aborted && config->Dynamic)
            config->Dynamic->StopCommands();
        std::this_thread::sleep_for(FinishSettle);
        stream.Flush();
    }
    // The connection is free before anyone learns that the stream is over: a
    // completion callback may go straight on with commands.
    signalDecoder(config, config->DynamicFinished, true);
}

} // namespace KyraxLibrary::detail
