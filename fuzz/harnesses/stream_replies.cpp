// Module answer frames from the serial and socket controllers (status and
// length header, short or long, the module's answer, the controller's
// trailer). The first byte picks the controller kind; each following step
// reads one answer with the echo and header form a byte chooses.
#include "ChunkedStreamTransport.h"
#include "FuzzCheck.h"
#include "NetworkConfiguration.h"

#include <cstddef>
#include <cstdint>

using namespace KyraxLibrary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    const std::uint8_t kind = input.byte() % 3;
    const std::size_t trailer = kind == 1 ? 2 : 0;
    KyraxFuzz::ChunkedStreamTransport transport(input, trailer, kind == 0);
    NetworkConfiguration config;
    for (int step = 0; step < 8 && !input.empty(); ++step) {
        const std::uint8_t form = input.byte();
        const unsigned char echo = (form & 0x7F) < 0x20 ? 0 : (unsigned char)(form & 0x7F);
        const bool longHeader = (form & 0x80) != 0;
        const ModuleCommandReply reply = transport.ReadReply(&config, echo, longHeader);
        KYRAX_FUZZ_CHECK(reply.Length == reply.Data.size());
        KYRAX_FUZZ_CHECK(reply.Length <= (longHeader ? 0xFFFFu : 0xFFu));
        if (reply.Length == 0)
            KYRAX_FUZZ_CHECK(reply.Status == 255);
        else if (echo != 0)
            KYRAX_FUZZ_CHECK(reply.Data[0] == echo);
    }
    return 0;
}
