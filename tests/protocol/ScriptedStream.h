// A byte stream that serves bytes a test fixes and records what was written.
#pragma once

#include "detail/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KyraxTest {

class ScriptedStream : public KyraxLibrary::detail::ByteStream {
public:
    // Read serves these bytes in order, and Flush throws away whatever is left of them.
    explicit ScriptedStream(std::vector<unsigned char> incoming = {}) : input(std::move(incoming)) {}

    bool Write(const unsigned char* bytes, std::size_t count) override
    {
        written.insert(written.end(), bytes, bytes + count);
        return true;
    }
    std::size_t Read(unsigned char* buffer, std::size_t count) override
    {
        // Serves at most what remains past position. With 5 bytes and position 3, a Read of 4
        // takes 2, and any later Read takes 0.
        const std::size_t take = std::min(count, input.size() - position);
        std::copy_n(input.begin() + long(position), take, buffer);
        position += take;
        // Every call is counted, including those that return 0 bytes.
        ++reads;
        return take;
    }
    void Flush() override
    {
        // Unread input is dropped, so every later Read returns 0.
        position = input.size();
        ++flushes;
    }

    std::vector<unsigned char> input;
    std::size_t position = 0;
    // Everything passed to Write, in call order. Write always reports success.
    std::vector<unsigned char> written;
    int reads = 0;
    int flushes = 0;
};

} // namespace KyraxTest
