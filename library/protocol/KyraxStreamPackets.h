// Packet numbering and read sequences of the USB dynamic stream.
#pragma once

#include "NetworkConfiguration.h"

#include <vector>

namespace KyraxLibrary {

// Advances the network's 3-bit packet counter and returns it placed in bits
// 3 to 5 of a byte: 8, 16, ..., 56, 0, 8, ...
int NextPacketNum(NetworkConfiguration* config);

// Appends the MPSSE opcodes that clock in one dynamic packet of packetLength
// bytes (plus the network's CRC trailer when addExtra is set): one 20-byte
// read, a second read for the rest when the packet is longer, and the
// send-immediate opcode.
void SetupRxPacket_CRC(const NetworkConfiguration* config, std::vector<unsigned char>& buffer,
                       short packetLength, bool addExtra);

} // namespace KyraxLibrary
