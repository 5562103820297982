// A byte channel to a serial or socket interface controller, as the frame
// rules see it. Each implementation applies its own time limits.
#pragma once

#include <cstddef>

namespace KyraxLibrary::detail {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Sends every byte; returns whether all went out.
    virtual bool Write(const unsigned char* bytes, std::size_t count) = 0;
    // Collects up to `count` bytes within the stream's read limit; returns how
    // many arrived. Fewer than `count` means the limit passed or the channel
    // failed.
    virtual std::size_t Read(unsigned char* buffer, std::size_t count) = 0;
    // Discards everything received and not yet read.
    virtual void Flush() = 0;
};

} // namespace KyraxLibrary::detail
