// Module answers from the USB interface controller: the 20-byte first block
// (length, status, the first data bytes) and the rest when the answer is
// longer. Each step reads one answer from what the bridge delivers.
#include "ChunkedFtdiDevice.h"
#include "FuzzCheck.h"
#include "usb/UsbFrames.h"

#include <cstddef>
#include <cstdint>

using namespace KyraxLibrary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    KyraxFuzz::ChunkedFtdiDevice device(input);
    for (int step = 0; step < 4 && !input.empty(); ++step) {
        const ModuleCommandReply reply = usb::GetModuleCommandResponse(device);
        KYRAX_FUZZ_CHECK(reply.Length == reply.Data.size());
        KYRAX_FUZZ_CHECK(reply.Length <= 0xFFFF);
        if (reply.Length == 0 && reply.Data.empty())
            continue;
    }
    return 0;
}
