// The dynamic stream of the second-generation Ethernet interface module
// ("ETH2"): the start and stop commands, and the reader that turns the
// controller's stream into whole 1460-byte packets on the network's queue.
#pragma once

#include "KyraxDynamicMode.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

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

// The stream reader's thread body. Holds the network's ExchangeLock for the
// whole stream, so it is the connection's only user until the stream has
// ended and the dynamic controller's stop commands have gone out.
// A controller that does not end its stream (silent 3 s after the stop
// command, streaming on 10 s after it, or gone with the connection) ends it
// with Timeout in DynamicError.
void DynamicReadThreadProcessETH(NetworkConfiguration* config, SocketStream& stream, sDynamicMode mode);

} // namespace KyraxLibrary::detail
