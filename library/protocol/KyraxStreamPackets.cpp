#include "KyraxStreamPackets.h"

#include <algorithm>

namespace KyraxLibrary {

int NextPacketNum(NetworkConfiguration* config)
{
    config->PacketCounter = (config->PacketCounter + 1) & 7;
    return int(config->PacketCounter * 8);
}

void SetupRxPacket_CRC(const NetworkConfiguration* config, std::vector<unsigned char>& buffer,
                       short packetLength, bool addExtra)
{
    // Wait for ready, clock in the first 20 bytes.
    buffer.insert(buffer.end(), {0x88, 0x24, 0x13, 0x00});
    int total = packetLength + 7;
    if (addExtra)
        total += config->StreamExtraLength;
    if (total > 20) {
        // The opcode takes the byte count minus one.
        const int k = std::max(total - 21, 19);
        buffer.insert(buffer.end(), {0x88, 0x24, (unsigned char)(k & 0xFF), (unsigned char)(k >> 8 & 0xFF)});
    }
    buffer.push_back(0x87);
}

} // namespace KyraxLibrary
