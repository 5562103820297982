/*
 * Reads a dynamic packet's sample count from its header and decodes the readings into a
 * collection. DecodeDynamicPacket first calls DynamicPacketSamples to check that the packet holds
 * every sample for the module count, so AddRawSamples only ever gets complete samples.
 */
#include "KyraxDynamicProcess.h"


namespace KyraxLibrary {

int DynamicPacketSamples(const unsigned char* packet, std::size_t length, int moduleCount)
{
    if (packet == nullptr || length < DynamicPacketHeaderSize || moduleCount < 0)
        return -1;
    const int samples = packet[DynamicPacketSampleCountOffset] | packet[DynamicPacketSampleCountOffset + 1] << 8;
    const std::size_t bytes = std::size_t(samples) * std::size_t(moduleCount) * DynamicReadingSize;
    // The length is at least the header size here, so the subtraction cannot wrap around.
    if (bytes > length - DynamicPacketHeaderSize)
        return -1;
    return samples;
}

bool DecodeDynamicPacket(const unsigned char* packet, std::size_t length, KyraxDynamicData& data)
{
    const int samples = DynamicPacketSamples(packet, length, data.ModuleCount());
    if (samples < 0)
        return false;
    data.AddRawSamples(packet + DynamicPacketHeaderSize, samples);
    return true;
}

} // namespace KyraxLibrary
