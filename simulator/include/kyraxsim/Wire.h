// Device-side wire arithmetic: the checksums modules put into their answers and
// the information text a module announces about itself.
#pragma once

#include "kyraxsim/Bench.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kyraxsim {

// Two's complement of the 16-bit sum of the first size - 2 bytes; stored
// little-endian in the block's last two bytes. Blocks below 3 bytes give 0.
std::uint16_t blockChecksum(const std::uint8_t* block, std::size_t size);

// Two's complement of the 8-bit sum of bytes [2, size - 1): the last byte of a
// reading answer.
std::uint8_t readingChecksum(const std::uint8_t* answer, std::size_t size);

// The word a module sends after its identity in a ping answer: with it, the
// sum of the ten identity bytes taken as signed 8-bit numbers comes to 0xFFFF.
std::uint16_t pingCheckWord(const std::string& identity10);

// The 32-character information text for the given fields: units in columns
// 1-6, counts per unit 7-14, offset 15-20, format code 21, read format 22,
// digits A and B in 24 and 25, extra value 28-29, resolution 30-31 ("00" in
// the old format).
std::string infoTextFor(const InfoFields& fields);

// Pads with blanks or cuts to exactly width characters.
std::string fixedWidth(const std::string& text, std::size_t width);

}  // namespace kyraxsim
