// The dynamic stream of the second-generation Ethernet interface module
// ("ETH2"): its start and stop commands, and how whole 1460-byte packets are
// cut from the bytes the controller streams.
#pragma once

#include "DynamicStreamSource.h"
#include "KyraxDynamicMode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KyraxLibrary::detail {

class SocketStream;

namespace EthernetPacket {
constexpr std::size_t Length = 1460;
constexpr std::size_t StatusOffset = 2; // 32-bit little-endian
constexpr std::size_t EmptyMarkerOffset = 6;
constexpr unsigned char EmptyMarker = 0xFF; // a packet without readings
} // namespace EthernetPacket

constexpr std::size_t StartDynamicMasterLength = 13;

// "X", 0x01, rate, collection size (little-endian; "until stopped", -1 or
// 0, as 0xFFFFFFFF), interval in microseconds (little-endian), module count,
// external-master flag.
std::array<unsigned char, StartDynamicMasterLength> EncodeStartDynMaster(const sDynamicMode& mode);

void sendStartDynMasterCMD(SocketStream& stream, const sDynamicMode& mode);
// Flushes the connection, sends "Y" 0x00 and gives the controller 50 ms to
// end its stream.
void StopDynamicCmd(SocketStream& stream);

// The stream over the network's connection. A packet whose byte 6 is 0xFF
// carries no readings and is never handed over, but its status counts: a
// controller may end its stream with one.
class EthernetStreamSource : public DynamicStreamSource {
public:
    explicit EthernetStreamSource(SocketStream& stream);

    void SendStart(const sDynamicMode& mode) override;
    StreamFetch NextPacket(std::chrono::steady_clock::time_point deadline) override;
    // While streaming the stop command goes out without the flush of
    // StopDynamicCmd: a flush would drop the readings received and cut the
    // packet being read in two.
    void SendStop(StreamStopMoment moment) override;
    void DropLeftovers() override;

private:
    SocketStream& stream;
    std::vector<unsigned char> packet;
    std::size_t filled = 0;
};

} // namespace KyraxLibrary::detail
