// Controller bytes as they arrive on a line: the fuzz input cut into chunks
// (a length byte, then that many bytes). A read takes bytes across chunks,
// as a read within its time limit would; a flush drops what is left of the
// chunk being read, the bytes that had arrived and were not yet read.
#pragma once

#include "FuzzInput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KyraxFuzz {

class ChunkedInput {
public:
    explicit ChunkedInput(FuzzInput& input) : input(input) {}

    std::size_t read(unsigned char* buffer, std::size_t count)
    {
        std::size_t got = 0;
        while (got < count) {
            if (position == chunk.size() && !nextChunk())
                break;
            const std::size_t take = std::min(count - got, chunk.size() - position);
            std::copy_n(chunk.begin() + std::ptrdiff_t(position), take, buffer + got);
            position += take;
            got += take;
        }
        return got;
    }

    void flush() { position = chunk.size(); }

private:
    bool nextChunk()
    {
        if (input.empty())
            return false;
        chunk = input.answer();
        position = 0;
        return true;
    }

    FuzzInput& input;
    std::vector<std::uint8_t> chunk;
    std::size_t position = 0;
};

} // namespace KyraxFuzz
