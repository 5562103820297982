/*
 * Computes the wire protocol's checksums and fixed-width text: two additive checksums that make
 * their bytes sum to zero, a check word over a ten-character identity, and the 32-character info
 * text built from space-padded fields and single digits.
 */
#include "kyraxsim/Wire.h"

#include <cmath>
#include <cstdio>

namespace kyraxsim {

std::uint16_t blockChecksum(const std::uint8_t* block, std::size_t size)
{
    if (size < 3) {
        return 0;
    }
    std::uint16_t sum = 0;
    // Sums all but the last two bytes mod 65536 and negates; 0x01, 0x02 gives 0xFFFD.
    for (std::size_t i = 0; i + 2 < size; ++i) {
        sum = static_cast<std::uint16_t>(sum + block[i]);
    }
    return static_cast<std::uint16_t>(0x10000u - sum);
}

std::uint8_t readingChecksum(const std::uint8_t* answer, std::size_t size)
{
    std::uint8_t sum = 0;
    // Skips the first two bytes and the last one.
    for (std::size_t i = 2; i + 1 < size; ++i) {
        sum = static_cast<std::uint8_t>(sum + answer[i]);
    }
    return static_cast<std::uint8_t>(0x100u - sum);
}

std::uint16_t pingCheckWord(const std::string& identity10)
{
    std::uint16_t sum = 0;
    const std::string id = fixedWidth(identity10, 10);
    for (char c : id) {
        // Sign-extended, so bytes from 0x80 up lower the sum; ten spaces sum to 0x140, giving
        // 0xFEBF.
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int16_t>(static_cast<std::int8_t>(c)));
    }
    return static_cast<std::uint16_t>(0xFFFFu - sum);
}

std::string fixedWidth(const std::string& text, std::size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

namespace {

// Shortest plain decimal form of value that fits width characters.
std::string numberField(double value, std::size_t width)
{
    char buf[64];
    // 1638.4 in width 8 prints 1638.400000 at six decimals, trims to 1638.4 and fits.
    for (int decimals = 6; decimals >= 0; --decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        std::string s = buf;
        if (s.find('.') != std::string::npos) {
            while (!s.empty() && s.back() == '0') {
                s.pop_back();
            }
            if (!s.empty() && s.back() == '.') {
                s.pop_back();
            }
        }
        if (s.size() <= width) {
            return fixedWidth(s, width);
        }
    }
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return fixedWidth(buf, width);
}

char digit(int value)
{
    return static_cast<char>('0' + (value < 0 ? 0 : value % 10));
}

std::string twoDigits(int value)
{
    const int v = value < 0 ? 0 : value % 100;
    return std::string{digit(v / 10), digit(v % 10)};
}

}  // namespace

std::string infoTextFor(const InfoFields& f)
{
    // Positions 0, 23, 26 and 27 stay spaces.
    std::string text(32, ' ');
    text.replace(1, 6, fixedWidth(f.units, 6));
    text.replace(7, 8, numberField(f.countsPerUnit, 8));
    text.replace(15, 6, numberField(f.offset, 6));
    text[21] = digit(f.formatCode);
    text[22] = digit(f.readFormat);
    text[24] = digit(f.subType);
    text[25] = digit(f.variant);
    text.replace(28, 2, twoDigits(f.extra));
    text.replace(30, 2, f.newFormat ? twoDigits(f.resolutionFactor) : std::string("00"));
    return text;
}

}  // namespace kyraxsim
