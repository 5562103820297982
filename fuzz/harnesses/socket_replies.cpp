// Module answer frames as the socket controllers' stream receives them: the
// connection's own buffering of what one receive brought beyond the bytes
// asked for, under the frame reader. The first bytes choose how many answers
// are read and with which echo and header form; the rest is what the
// controller sent, all of it, before it closed its side.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "SentConnection.h"
#include "NetworkConfiguration.h"
#include "wireless/WIMTransport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace KyraxLibrary;

namespace {

// More than this could fill the socket's buffer before anything reads it.
constexpr std::size_t MaxLineBytes = 65536;

struct Step {
    unsigned char echo;
    bool longHeader;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    std::vector<Step> steps(1 + input.byte() % 6);
    for (Step& step : steps) {
        const std::uint8_t form = input.byte();
        step.echo = (form & 0x7F) < 0x20 ? 0 : (unsigned char)(form & 0x7F);
        step.longHeader = (form & 0x80) != 0;
    }
    const std::vector<std::uint8_t> line = input.bytes(MaxLineBytes);

    KyraxFuzz::SentConnection connection(line);
    detail::WIMTransport transport(connection.opener());
    NetworkConfiguration config;
    if (transport.Open(&config)) {
        for (const Step& step : steps) {
            const ModuleCommandReply reply = transport.ReadReply(&config, step.echo, step.longHeader);
            KYRAX_FUZZ_CHECK(reply.Length == reply.Data.size());
            if (reply.Length == 0)
                KYRAX_FUZZ_CHECK(reply.Status == 255);
            else if (step.echo != 0)
                KYRAX_FUZZ_CHECK(reply.Data[0] == step.echo);
        }
        transport.Close();
    }
    return 0;
}
