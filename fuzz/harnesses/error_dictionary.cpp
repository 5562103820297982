// The error dictionary file: one entry a line, a decimal code, a TAB and the
// description. The input is the whole file; a few lookups follow its reading.
#include "FuzzCheck.h"
#include "KyraxErrors.h"
#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace KyraxLibrary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KyraxFuzz::MemoryFile file(data, size);
    ::setenv("KYRAX_ERROR_DICTIONARY", file.path().c_str(), 1);
    clearErrorDictionary();
    loadErrorDictionary();
    for (const auto& entry : kyraxErrorDictionary)
        KYRAX_FUZZ_CHECK(GetErrorDescriptionInternal(entry.first) == entry.second);
    const int probes[] = {0, 1, 253, 255, 0x2107, 0x10002, -1};
    for (const int code : probes)
        (void)GetErrorDescriptionInternal(code);
    clearErrorDictionary();
    return 0;
}
