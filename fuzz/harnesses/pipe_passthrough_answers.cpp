// Module answers to the pipe, pass-through and memory commands. The first
// input byte picks the command, the rest are the controller's answers (see
// AnswerTransport). Only the two answers the commands document as fatal may
// throw, and only with their own messages.
#include "AnswerTransport.h"
#include "FuzzCheck.h"
#include "KyraxCommands.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace KyraxLibrary;

namespace {

void runCommand(std::uint8_t which, KyraxFuzz::FuzzInput& input, NetworkConfiguration* config)
{
    KyraxCommands commands;
    const int addr = 1 + input.byte() % 31;
    switch (which % 5) {
    case 0: {
        const KyraxPipeBlock block = commands.KyraxPipeReceive32(config, addr);
        (void)block.Count;
        break;
    }
    case 1: {
        const KyraxStatusText answer = commands.KyraxPassThroughRx(config, addr, input.byte());
        KYRAX_FUZZ_CHECK(answer.Text.size() <= 128);
        break;
    }
    case 2: {
        const int count = 1 + input.le16() % 600;
        const int address = input.le16();
        const KyraxMemoryReply memory = commands.KyraxReadMemory(config, addr, address, count);
        // A good answer holds at least the echo and the bytes asked for.
        if (memory.Status == 0)
            KYRAX_FUZZ_CHECK(memory.Bytes.size() >= std::size_t(count) + 1 && memory.Bytes[0] == 'M');
        break;
    }
    case 3: {
        const std::vector<std::uint8_t> block = input.bytes(input.byte() % 33);
        (void)commands.KyraxPipeSend32(config, addr, block.data(), int(block.size()));
        break;
    }
    case 4: {
        const int channel = input.byte();
        const std::string text = input.text(input.byte() % 129);
        (void)commands.KyraxPassThroughTx(config, addr, channel, text);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    KyraxFuzz::AnsweringNetwork network(input);
    try {
        runCommand(which, input, &network.config);
    } catch (const std::runtime_error& refused) {
        const std::string message = refused.what();
        KYRAX_FUZZ_CHECK(message == "Checksum incorrect." || message == "Kyrax passthrough reply too long");
    }
    return 0;
}
