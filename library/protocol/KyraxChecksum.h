// Checksums of module commands and answers, and the CRC of the USB dynamic
// stream.
#pragma once

#include <cstdint>

namespace KyraxLibrary {

// Block checksum over a block whose last two bytes are the checksum field:
// the two's complement of the 16-bit sum of the first size - 2 bytes. Stored
// little-endian in those two bytes. A block of fewer than 3 bytes gives 0.
std::uint16_t CheckSum(const unsigned char* block, int size);

// Whether the stored little-endian field in the last two bytes matches
// CheckSum of the block.
bool CheckSumValid(const unsigned char* block, int size);

// Reading checksum of Read3 and buffered answers: the two's complement of
// the 8-bit sum of the bytes from index 2 up to the one before the last.
// A block of fewer than 3 bytes gives 0.
std::uint8_t ReadingCheckSum(const unsigned char* block, int size);

// The CRC-16/ARC table (polynomial 0x8005, least significant bit first).
extern const std::uint16_t crctable[256];

// Runs `count` bytes of buffer, from offset `start`, through the CRC-16
// starting at `crc`; no final XOR.
std::uint16_t tabularCRC16(std::uint16_t crc, const unsigned char* buffer, std::uint16_t count, int start);

} // namespace KyraxLibrary
