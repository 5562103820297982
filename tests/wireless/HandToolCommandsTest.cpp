// Text commands passed through to hand tools: line ends, what each tool type
// lets through, configuration mode around the exchange, and the failures of
// the exchange, against simulated tools.
#include "WirelessBench.h"

#include "WCM_DeviceSettingsBase.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using namespace std::chrono_literals;
using TextCommands = kyraxsim::HandToolSpec::TextCommands;

namespace {

// Short waits, so that the failures do not take the half minute a real tool
// is given.
const SendCommandWaits ShortWaits{std::chrono::milliseconds(300), std::chrono::milliseconds(200)};

// Slots 0 to 2 hold working tools of types 1, 2 and 3, and the other three each fail in a
// different way in FailedExchangesThrowAndRestoreTheMode. Slot 3 has a negative configuration-mode
// delay and times out entering the mode. Slot 4 has status 2 and times out with a connection
// error. Slot 5 leaves text commands unanswered.
std::vector<kyraxsim::HandToolSpec> tools()
{
    kyraxsim::HandToolSpec never = handTool(3, 1, "Never", "NEVERCONF4", 1);
    never.configModeDelayMs = -1;
    kyraxsim::HandToolSpec connecting = handTool(4, 1, "Connecting", "CONNECTIN5", 1);
    connecting.status = 2;
    kyraxsim::HandToolSpec silent = handTool(5, 2, "Silent", "SILENTTOO6", 1);
    silent.textCommands = TextCommands::Unanswered;
    return {handTool(0, 1, "Keywords", "KEYWORDS01", 2), handTool(1, 2, "Camel", "CAMELCASE2", 2),
            handTool(2, 3, "Module", "MODULEWMM3", 2), never, connecting, silent};
}

class HandToolCommands : public ::testing::Test {
protected:
    HandToolCommands() : bench(tools())
    {
        // Six is the module's slot count, so every tool here gets ShortWaits.
        for (int slot = 0; slot < 6; ++slot)
            bench.device(slot)->Settings()->setWaits(ShortWaits);
    }
    // device() dereferences bench.wcm, so a bench that found no module stops each test here
    // instead of crashing it.
    void SetUp() override { ASSERT_NE(bench.wcm, nullptr); }

    // The configuration-mode writes ("b" to item (slot + 1) * 1000 + 91), as values.
    std::vector<int> configModeWrites(int slot)
    {
        const int item = (slot + 1) * 1000 + 91;
        std::vector<int> values;
        // The item number lies low byte first in bytes 2 and 3 of each "b" payload, and the
        // written value lies in byte 7. For slot 0, item 1091 is 0x443, so byte 2 is 0x43 and byte
        // 3 is 4.
        for (const Bytes& p : payloadsOf(bench.s.controller(), "b"))
            if (p.size() > 7 && p[2] == (item & 0xFF) && p[3] == (item >> 8))
                values.push_back(p[7]);
        return values;
    }

    WirelessBench bench;
};

// A trailing "\n" or "\r\n" becomes one "\r\n", a lone trailing "\r" is kept with "\r\n" added
// after it, and leading spaces pass unchanged. The answer comes back with its own "\r\n" still on.
TEST_F(HandToolCommands, EveryCommandGoesOutWithOneCarriageReturnLineFeed)
{
    const struct {
        std::string command;
        std::string sent;
    } cases[] = {
        {"ZERO", "ZERO\r\n"},
        {"ZERO\n", "ZERO\r\n"},
        {"ZERO\r\n", "ZERO\r\n"},
        {"ZERO\r", "ZERO\r\r\n"},
        {"  GET DPS", "  GET DPS\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Clearing for each case lets passedThrough hold only this case's text.
        bench.s.controller().clearTrace();
        const std::string answer = bench.device(0)->Settings()->SendCommand(c.command, true);
        EXPECT_EQ(bench.passedThrough(), std::vector<std::string>{c.sent});
        EXPECT_FALSE(answer.empty());
        EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
    }
    EXPECT_EQ(bench.device(0)->Settings()->SendCommand("ZERO", true), "ZERO SET\r\n");
}

// Refusal depends on the tool type and on the exact spelling with an argument. Slot 0 refuses "SET
// DELAY 5" but passes the same words without a value or in lower case. A refusal comes back as an
// answer, not an exception, and nothing is sent to the module.
TEST_F(HandToolCommands, EachToolTypeKeepsTheSettingsTheModuleOwns)
{
    const struct {
        int slot;
        std::string command;
        bool refused;
    } cases[] = {
        {0, "SET DELAY 5", true},
        {0, "SET DELAY", false},
        {0, "set delay 5", false},
        {0, "SET PRESET 1.5", false},
        {1, "SetStreamRate 10", true},
        {1, "SetStreamRate", false},
        {1, "SetWSC 1", true},
        {1, "setstreamrate 10", false},
        {1, "SetOffTime 5", false},
        {2, "SetBluetoothClass 1", true},
        {2, "SetIncludeDigitalInputs 0", true},
        {2, "GetBluetoothClass", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.command);
        bench.s.controller().clearTrace();
        const std::string answer = bench.device(c.slot)->Settings()->SendCommand(c.command, true);
        if (c.refused) {
            EXPECT_EQ(answer, "Command not permitted via WCM.");
            EXPECT_TRUE(modulePayloads(bench.s.controller()).empty());
        } else {
            EXPECT_EQ(bench.passedThrough(), std::vector<std::string>{c.command + "\r\n"});
            EXPECT_NE(answer, "Command not permitted via WCM.");
        }
    }
}

// The second bench has no tools, so its slot 0 has no type and refuses even a plain command. Blank
// and whitespace-only commands throw even on a slot that accepts text.
TEST_F(HandToolCommands, ASlotWithoutAToolTypeRefusesEverythingAndBlankCommandsThrow)
{
    WirelessBench empty({});
    bench.s.controller().clearTrace();
    EXPECT_EQ(empty.device(0)->Settings()->SendCommand("ZERO", true), "Command not permitted via WCM.");
    EXPECT_TRUE(empty.passedThrough().empty());
    for (const char* blank : {"", "   ", " \t "}) {
        try {
            bench.device(0)->Settings()->SendCommand(blank, true);
            FAIL() << "blank command accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No CommandSetting value given.");
        }
    }
    // The blank commands throw before anything, even a configuration-mode write, goes to the
    // module.
    EXPECT_TRUE(modulePayloads(bench.s.controller()).empty());
}

TEST_F(HandToolCommands, ConfigurationModeIsEnteredForTheExchangeAndRestoredAfter)
{
    WCM_DeviceSettingsBase* settings = bench.device(0)->Settings();
    bench.s.controller().clearTrace();
    EXPECT_EQ(settings->SendCommand("GET DPS", true), "DPS : 3\r\n");
    // Entering writes 1 and leaving writes 0, once each around the exchange, so the tool ends
    // outside configuration mode.
    EXPECT_EQ(configModeWrites(0), (std::vector<int>{1, 0}));
    EXPECT_FALSE(settings->ConfigMode());
    EXPECT_FALSE(settings->EnteredConfigMode());

    // Without an answer awaited nothing is received.
    bench.s.controller().clearTrace();
    // With false the text is still passed through once, but no "e" payload asks for an answer and
    // the result is empty.
    EXPECT_EQ(settings->SendCommand("ZERO", false), "");
    EXPECT_TRUE(payloadsOf(bench.s.controller(), "e").empty());
    EXPECT_EQ(bench.passedThrough().size(), 1u);
}

TEST_F(HandToolCommands, AToolAlreadyInConfigurationModeIsLeftInIt)
{
    WCM_DeviceSettingsBase* settings = bench.device(1)->Settings();
    settings->setConfigMode(true);
    // handTool gives a 20 ms delay before the mode is entered, so the flag is polled. The exchange
    // after it then writes nothing to the mode item and leaves the mode on.
    ASSERT_TRUE(waitUntil([&] { return settings->EnteredConfigMode(); }));
    bench.s.controller().clearTrace();
    EXPECT_EQ(settings->SendCommand("GetOffTime", true), ">>>OffTime 5\r\n");
    EXPECT_TRUE(configModeWrites(1).empty());
    EXPECT_TRUE(settings->ConfigMode());
}

TEST_F(HandToolCommands, FailedExchangesThrowAndRestoreTheMode)
{
    const struct {
        int slot;
        const char* error;
        bool sent;
    } cases[] = {
        {3, "Unable to enter config mode - timed out. ", false},
        {4, "Unable to enter config mode - timed out due to device connection error. ", false},
        {5, "Pass through Rx timed out. ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        bench.s.controller().clearTrace();
        WCM_DeviceSettingsBase* settings = bench.device(c.slot)->Settings();
        try {
            settings->SendCommand(c.slot == 5 ? "GetOffTime" : "GET DPS", true);
            FAIL() << "the exchange succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(bench.passedThrough().size(), c.sent ? 1u : 0u);
        // Every failure, even one while entering the mode, still writes 1 and then 0, so the tool
        // is put back. Only slot 5 gets its text through, because it fails while waiting for the
        // answer.
        EXPECT_EQ(configModeWrites(c.slot), (std::vector<int>{1, 0}));
        EXPECT_FALSE(settings->ConfigMode());
    }
}

// This bench holds a tool whose module refuses to pass text on, and its waits are set here because
// the fixture shortened only the main bench's. The failure has its own message, apart from the two
// time-outs.
TEST_F(HandToolCommands, ACommandTheModuleRefusesToPassOnFailsTheExchange)
{
    kyraxsim::HandToolSpec refusing = handTool(0, 2, "Refusing", "REFUSING01", 1);
    refusing.textCommands = TextCommands::Refused;
    WirelessBench refused({refusing});
    WCM_DeviceSettingsBase* settings = refused.device(0)->Settings();
    settings->setWaits(ShortWaits);
    try {
        settings->SendCommand("GetOffTime", true);
        FAIL() << "the exchange succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to send pass through command. ");
    }
    EXPECT_FALSE(settings->ConfigMode());
}

} // namespace
