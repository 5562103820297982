// What a wireless device's channels hold: the stored descriptive text and
// value of a channel, and the readings taken from its channels in one read.
#pragma once

#include <string>
#include <vector>

namespace KyraxLibrary {

// One channel as the wireless connection module stores it.
struct KyraxChannelData {
    // The channel's descriptive text exactly as stored (padding and zero
    // bytes included).
    std::string Text;
    double Value = 0.0;
};

// One channel's reading of a device read. The record byte and word are the
// same for every reading of one read; they and the three record bytes are
// passed on as the module sent them.
struct KyraxChannelReading {
    int RecordByte = 0;
    // 1-based: the channel's bit position in the requested mask plus one.
    int Channel = 0;
    int Byte7 = 0;
    int Byte6 = 0;
    int Byte5 = 0;
    double Value = 0.0;
    // The reading with seven implied decimal places.
    int Counts = 0;
    // 0, or the reading's own error code (0x2100 + the module's error number,
    // 253 for a reading whose checksum failed).
    int Error = 0;
    int RecordWord = 0;
};

class KyraxChannelReadings {
public:
    int ReadingCount() const { return int(readings.size()); }
    // A copy of the i-th reading; i must be below ReadingCount().
    KyraxChannelReading operator[](int i) const { return readings[std::size_t(i)]; }
    void Add(const KyraxChannelReading& reading) { readings.push_back(reading); }

private:
    std::vector<KyraxChannelReading> readings;
};

} // namespace KyraxLibrary
