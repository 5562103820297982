// The fuzz input as a file for parsers that read from a path: an anonymous
// in-memory file, named through /proc/self/fd.
#pragma once

#include "FuzzCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace KyraxFuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd(::memfd_create("kyrax-fuzz", MFD_CLOEXEC))
    {
        KYRAX_FUZZ_CHECK(fd >= 0);
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, data + written, size - written);
            KYRAX_FUZZ_CHECK(n > 0);
            written += std::size_t(n);
        }
    }
    ~MemoryFile() { ::close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

private:
    int fd;
};

} // namespace KyraxFuzz
