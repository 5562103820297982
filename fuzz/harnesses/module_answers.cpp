// Module answers to the addressing, identity, reading, setting, difference
// and configuration-memory commands. The first input byte picks the command,
// the rest are the controller's answers (see AnswerTransport). Commands that
// wait a fixed settling time after their answer (set address, clear,
// direction) are left out: each run would sleep.
#include "AnswerTransport.h"
#include "FuzzCheck.h"
#include "KyraxCommands.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace KyraxLibrary;

namespace {

// Every text an answer yields must stay under 1024 characters, whatever bytes the answers held.
void touch(const std::string& text) { KYRAX_FUZZ_CHECK(text.size() < 1024); }

// Runs exactly one command against the answering network and checks the size limits of its reply.
void runCommand(std::uint8_t which, KyraxFuzz::FuzzInput& input, NetworkConfiguration* config)
{
    // A fresh command object is created for each run, so nothing carries over between runs.
    KyraxCommands commands;
    // The module address is always between 1 and 31: a byte of 31 gives 1 and a byte of 30 gives
    // 31.
    const int addr = 1 + input.byte() % 31;
    // The selector wraps over the 26 commands, so 0 and 26 both choose the notify command.
    switch (which % 26) {
    case 0: touch(commands.KyraxNotify(config).Identity()); break;
    case 1: {
        const KyraxModuleIdentity identity = commands.KyraxIdentify(config, addr);
        touch(identity.Identity() + identity.DeviceType() + identity.Version());
        break;
    }
    case 2: touch(commands.KyraxGetProbeID(config, addr).Identity()); break;
    case 3: {
        const KyraxModuleInfo info = commands.KyraxGetInfo(config, addr);
        touch(info.TypeText() + info.InfoText());
        // The information text must be exactly 32 characters, however short the answer that filled
        // it.
        KYRAX_FUZZ_CHECK(info.InfoText().size() == 32);
        break;
    }
    case 4: {
        // The address is narrowed to unsigned char; it already fits because it is at most 31.
        const KyraxPingReply ping = commands.Ping(config, (unsigned char)(addr));
        touch(ping.Identity());
        (void)ping.CheckPasses();
        break;
    }
    case 5: (void)commands.KyraxRead1(config, addr); break;
    case 6: (void)commands.KyraxRead2(config, addr); break;
    case 7: {
        const int count = 1 + input.byte() % 32;
        // The reported length may be neither negative nor larger than the data it counts.
        const KyraxBurstReply burst = commands.Readburst(config, count);
        KYRAX_FUZZ_CHECK(burst.Length >= 0 && std::size_t(burst.Length) <= burst.Data.size());
        break;
    }
    // The preset value is a little-endian 16-bit number taken from the input.
    case 8: (void)commands.KyraxPreset(config, addr, input.le16()); break;
    case 9: {
        // Any byte becomes the mode, whether or not the enumeration names its value.
        const auto mode = eSetModeMode(input.byte());
        (void)commands.KyraxSetMode(config, addr, mode, input.le16());
        break;
    }
    case 10: (void)commands.KyraxRefMark(config, addr); break;
    case 11: (void)commands.KyraxGetStatus(config, addr); break;
    case 12: (void)commands.KyraxDifference(config, addr); break;
    case 13: (void)commands.KyraxReadDiff1(config, addr); break;
    case 14: (void)commands.KyraxReadDiff2(config, addr); break;
    case 15: {
        const int item = input.byte();
        const int offset = input.byte();
        // Item and offset each range over 0 to 255; the count of bytes read must stay between 0
        // and 32 and within the returned data.
        const KyraxConfigReadReply read = commands.KyraxConfigRead(config, addr, item, offset);
        KYRAX_FUZZ_CHECK(read.Count >= 0 && read.Count <= 32);
        KYRAX_FUZZ_CHECK(std::size_t(read.Count) <= read.Data.size());
        break;
    }
    case 16: {
        // Each typed read fills a local starting at zero; only the absence of a crash is checked,
        // not the value.
        unsigned char value = 0;
        (void)commands.KyraxConfigRead_Byte(config, addr, input.byte(), value);
        break;
    }
    case 17: {
        unsigned short value = 0;
        (void)commands.KyraxConfigRead_UInt16(config, addr, input.byte(), value);
        break;
    }
    case 18: {
        int value = 0;
        (void)commands.KyraxConfigRead_Int(config, addr, input.byte(), value);
        break;
    }
    case 19: {
        unsigned int value = 0;
        (void)commands.KyraxConfigRead_UInt(config, addr, input.byte(), value);
        break;
    }
    case 20: {
        long value = 0;
        (void)commands.KyraxConfigRead_Int64(config, addr, input.byte(), value);
        break;
    }
    case 21: {
        // A string read from configuration memory may not exceed 32 characters.
        const KyraxStatusText text = commands.KyraxConfigRead_String(config, addr, input.byte());
        KYRAX_FUZZ_CHECK(text.Text.size() <= 32);
        break;
    }
    case 22: {
        const int item = input.byte();
        (void)commands.KyraxConfigWrite_UInt(config, addr, item, input.le16());
        break;
    }
    case 23: {
        const int item = input.byte();
        // The text length is a byte modulo 33, so from 0 to 32 characters.
        const std::string text = input.text(input.byte() % 33);
        (void)commands.KyraxConfigWrite_String(config, addr, item, text);
        break;
    }
    case 24: {
        const int channel = input.byte();
        // Control code and unit are cast from arbitrary bytes, just like the channel and
        // parameter.
        const auto code = eRead3_ControlCode(input.byte());
        const int parameter = input.byte();
        const auto unit = eRead3_UOM(input.byte());
        const KyraxRead3Reply read = commands.KyraxRead3(config, addr, channel, code, parameter, unit);
        KYRAX_FUZZ_CHECK(read.Readings.size() < 1024);
        break;
    }
    case 25: {
        const KyraxReadBuffered1Reply buffered = commands.KyraxReadBuffered1(config, addr);
        // A buffered read may return up to 65535 readings.
        KYRAX_FUZZ_CHECK(buffered.Readings.size() < 65536);
        break;
    }
    }
}

} // namespace

// Entry point called by the fuzzing engine once per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    // The command selector is taken before the network is built from the same input, so it is
    // always the first byte.
    const std::uint8_t which = input.byte();
    KyraxFuzz::AnsweringNetwork network(input);
    // The network's configuration is passed to the command so that the command's requests are
    // answered from the input.
    runCommand(which, input, &network.config);
    return 0;
}
