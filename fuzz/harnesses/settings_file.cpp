// The settings file: an XML document whose settings/networks/network
// elements each describe one network (controller type, name, port, baud
// rate, address, channel). The input is the whole file.
#include "FuzzCheck.h"
#include "KyraxNetwork.h"
#include "KyraxNetworks.h"
#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace KyraxLibrary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KyraxFuzz::MemoryFile file(data, size);
    std::vector<std::unique_ptr<KyraxNetwork>> networks;
    try {
        readSingleConfigurationFile(file.path(), networks);
    } catch (const std::exception&) {
        // A number that cannot be read ends the file; what came before stays.
    }
    for (const auto& network : networks)
        KYRAX_FUZZ_CHECK(network != nullptr);
    return 0;
}
