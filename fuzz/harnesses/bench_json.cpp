// The simulator's bench file (JSON): controllers, their modules, readings,
// faults and settings. A bench that reads must also come out as JSON that
// reads back.
#include "FuzzCheck.h"
#include "kyraxsim/Bench.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kyraxsim::Bench bench;
    try {
        bench = kyraxsim::parseBench(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const kyraxsim::Bench effective = kyraxsim::effectiveBench(bench);
    const std::string written = kyraxsim::benchToJson(effective);
    try {
        (void)kyraxsim::parseBench(written);
    } catch (const std::runtime_error& refused) {
        std::fprintf(stderr, "the written bench does not read back: %s\n", refused.what());
        KYRAX_FUZZ_CHECK(false);
    }
    return 0;
}
