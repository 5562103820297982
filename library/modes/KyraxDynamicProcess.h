// How the decoder of a dynamic collection reads the raw packets the stream
// reader queues: their layout and their 3-byte readings. The decoder itself
// runs in the collection's stream session (detail/DynamicStreamSession.h).
#pragma once

#include "KyraxDynamicData.h"
#include "KyraxErrorCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace KyraxLibrary {

// A raw packet as the reader queues it: 12 bytes of the transport's own, the
// sample count S (16-bit little-endian), then S samples of N readings of 3
// bytes each.
constexpr std::size_t DynamicPacketSampleCountOffset = 12;
constexpr std::size_t DynamicPacketHeaderSize = 14;
constexpr std::size_t DynamicReadingSize = 3;

// The number of samples in a packet of `length` bytes for a collection of
// `moduleCount` modules; -1 when the packet is corrupt (shorter than its
// header, or its samples would run past its end).
int DynamicPacketSamples(const unsigned char* packet, std::size_t length, int moduleCount);

// Decodes one packet into `data`. Returns false, leaving `data` unchanged,
// for a corrupt packet.
bool DecodeDynamicPacket(const unsigned char* packet, std::size_t length, KyraxDynamicData& data);

namespace dynamic_decode {

// Raw values from 0x800000 up are conditions, not readings. Those the
// controller names sit on the page 0x8000xx; one more is 0xFFFFFF.
constexpr std::uint32_t ConditionFlag = 0x800000;
constexpr std::uint32_t NamedConditionPage = 0x8000;
constexpr std::uint32_t UnderRangeCode = 0xFFFFFF;

constexpr std::array<eKyraxErrors, 256> namedConditions()
{
    std::array<eKyraxErrors, 256> table{};
    for (eKyraxErrors& entry : table)
        entry = eKyraxErrors::Unknown;
    table[0xC4] = eKyraxErrors::Too_fast;
    table[0xFB] = eKyraxErrors::FRAMING_ERR;
    table[0xFC] = eKyraxErrors::OVERRUN_ERROR;
    table[0xFD] = eKyraxErrors::Checksum;
    table[0xFE] = eKyraxErrors::Parity;
    table[0xFF] = eKyraxErrors::Timeout;
    return table;
}

inline constexpr std::array<eKyraxErrors, 256> NamedConditions = namedConditions();

} // namespace dynamic_decode

// Decodes one 24-bit raw reading (b0 + 256 * b1 + 65536 * b2).
inline sDynamicReadingData DecodeDynamicReading(std::uint32_t raw)
{
    using namespace dynamic_decode;
    if (raw < ConditionFlag)
        return {eKyraxErrors::NoError, std::int32_t(raw)};
    if ((raw >> 8) == NamedConditionPage)
        return {NamedConditions[raw & 0xFF], 0};
    if (raw == UnderRangeCode)
        return {eKyraxErrors::UnderRange, 0};
    return {eKyraxErrors::Unknown, 0};
}

} // namespace KyraxLibrary
