// A D2XX device that records every write and serves reads from bytes the
// test fixes.
#pragma once

#include "usb/FtdiDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KyraxTest {

class RecordingFtdi : public KyraxLibrary::usb::FtdiDevice {
public:
    KyraxLibrary::usb::FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        writes.emplace_back(bytes, bytes + count);
        *written = count;
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        const std::size_t take = std::min<std::size_t>(count, input.size() - position);
        std::copy_n(input.begin() + long(position), take, buffer);
        position += take;
        *received = std::uint32_t(take);
        readCounts.push_back(count);
        return KyraxLibrary::usb::FtOk;
    }

    std::vector<unsigned char> input;
    std::size_t position = 0;
    std::vector<std::vector<unsigned char>> writes;
    std::vector<std::uint32_t> readCounts;
};

} // namespace KyraxTest
