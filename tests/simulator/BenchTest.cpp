// Benches: the JSON form, its errors, and the built-in bench.
#include "TestBench.h"
#include "kyraxsim/Bench.h"
#include "kyraxsim/Simulator.h"

#include <gtest/gtest.h>

#include <set>

using namespace kyraxsim;

namespace {

// A bench that touches most members: an RS232 controller with three modules using different
// reading sources and settings, and a wireless controller whose unixSocket is present but empty.
const char* SampleBench = R"({
  "controllers": [
    {
      "name": "line1", "kind": "rs232", "link": "/tmp/line1", "baud": 38400,
      "identity": "RS23200001", "type": "485I", "versionWord": 151, "moduleLimit": "L8",
      "speeds": ["Low", "High"],
      "modules": [
        { "kind": "LE", "identity": "LE00000001", "address": 2, "pingSlot": 4, "refMarkDelayMs": 50,
          "reading": { "source": "script", "script": [10, "under", "over", {"error": 7}], "loop": true } },
        { "kind": "DP", "identity": "DP00000001", "stroke": 5, "answersGetInfo": false, "bufferCapacity": 16,
          "reading": { "source": "sine", "center": 8192, "amplitude": 100, "period": 4, "noise": 2, "seed": 9 } },
        { "kind": "AGM", "identity": "AG00000001", "firmware": 120,
          "info": { "format": "old", "units": "in", "countsPerUnit": 500 },
          "config": { "45": { "i32": -3 }, "17": [2], "50": { "text": "abc" } } }
      ]
    },
    { "name": "wl", "kind": "wireless", "unixSocket": "", "type": "WIM2", "trailer": [1, 2] }
  ]
})";

}  // namespace

TEST(BenchJson, ReadsEveryPartOfABench)
{
    // The sample must parse into two controllers, with every member set above read back into the
    // matching field.
    const Bench bench = parseBench(SampleBench);
    ASSERT_EQ(bench.controllers.size(), 2u);
    const ControllerSpec& line = bench.controllers[0];
    EXPECT_EQ(line.kind, ControllerKind::RS232);
    EXPECT_EQ(line.link, "/tmp/line1");
    EXPECT_EQ(line.baud, 38400);
    EXPECT_EQ(line.typeCode, "485I");
    EXPECT_EQ(line.versionWord, 151);
    EXPECT_EQ(line.moduleLimitText, "L8");
    EXPECT_EQ(line.speeds, (std::vector<Speed>{Speed::Low, Speed::High}));
    ASSERT_EQ(line.modules.size(), 3u);

    const ModuleSpec& le = line.modules[0];
    EXPECT_EQ(le.kind, ModuleKind::LE);
    EXPECT_EQ(le.address, 2);
    EXPECT_EQ(le.pingSlot, 4);
    EXPECT_EQ(le.refMarkDelayMs, 50);
    ASSERT_EQ(le.reading.kind, ReadingSource::Kind::Script);
    ASSERT_EQ(le.reading.script.size(), 4u);
    // Script steps may be a bare count, the words "under" and "over", or an error object carrying
    // a code.
    EXPECT_EQ(le.reading.script[0].value, 10);
    EXPECT_EQ(le.reading.script[1].kind, ReadingStep::Kind::UnderRange);
    EXPECT_EQ(le.reading.script[2].kind, ReadingStep::Kind::OverRange);
    EXPECT_EQ(le.reading.script[3].kind, ReadingStep::Kind::ModuleError);
    EXPECT_EQ(le.reading.script[3].error, 7);
    EXPECT_TRUE(le.reading.loop);

    const ModuleSpec& dp = line.modules[1];
    EXPECT_FALSE(dp.answersGetInfo);
    EXPECT_EQ(dp.stroke, 5);
    EXPECT_EQ(dp.reading.kind, ReadingSource::Kind::Sine);
    EXPECT_EQ(dp.reading.seed, 9u);
    EXPECT_EQ(dp.bufferCapacity, 16u);
    // The LE module gave no bufferCapacity, so it keeps the default of 4096, unlike the DP
    // module's 16.
    EXPECT_EQ(le.bufferCapacity, 4096u);

    const ModuleSpec& agm = line.modules[2];
    EXPECT_EQ(agm.firmwareVersion, 120);
    ASSERT_TRUE(agm.info.has_value());
    // "format": "old" turns newFormat off.
    EXPECT_FALSE(agm.info->newFormat);
    EXPECT_EQ(agm.info->units, "in");
    // An i32 config value is stored as four bytes, least significant first, so -3 becomes FD FF FF
    // FF. A list gives its bytes as written, and text gives its characters.
    EXPECT_EQ(agm.config.at(45), (std::vector<std::uint8_t>{0xFD, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(agm.config.at(17), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(agm.config.at(50), (std::vector<std::uint8_t>{'a', 'b', 'c'}));

    const ControllerSpec& wl = bench.controllers[1];
    EXPECT_EQ(wl.kind, ControllerKind::Wireless);
    // An empty unixSocket is kept as present but empty, which is distinct from an absent one.
    ASSERT_TRUE(wl.unixSocket.has_value());
    EXPECT_TRUE(wl.unixSocket->empty());
    EXPECT_EQ(wl.trailer, (std::vector<std::uint8_t>{1, 2}));
}

TEST(BenchJson, WrittenBenchesReadBackTheSame)
{
    // Runs for both the sample and the built-in bench. Once a bench has been written, parsing and
    // writing it again must produce identical text.
    for (const Bench& original : {parseBench(SampleBench), defaultBench()}) {
        const std::string once = benchToJson(original);
        EXPECT_EQ(benchToJson(parseBench(once)), once);
    }
}

TEST(BenchJson, WirelessModulesCarryTheirHandTools)
{
    // A wireless module with one hand tool that sets every tool member, including a textCommands
    // mode and a negative configModeDelayMs.
    const Bench bench = parseBench(R"({"controllers": [{"name": "w", "modules": [{"identity": "WIRELESS01",
        "kind": "WCM", "scanDurationSeconds": 4, "handTools": [
        {"slot": 5, "type": 3, "name": "Gauge", "identity": "TOOL000001", "channels": 12, "battery": 9,
         "status": 2, "center": 1.5, "amplitude": 0, "periodSeconds": 3, "configModeDelayMs": -1,
         "textCommands": "unanswered"}]}]}]})");
    const ModuleSpec& m = bench.controllers.at(0).modules.at(0);
    EXPECT_EQ(m.scanDurationSeconds, 4);
    ASSERT_EQ(m.handTools.size(), 1u);
    const HandToolSpec& t = m.handTools[0];
    EXPECT_EQ(t.slot, 5);
    EXPECT_EQ(t.type, 3);
    EXPECT_EQ(t.name, "Gauge");
    EXPECT_EQ(t.identity, "TOOL000001");
    EXPECT_EQ(t.channels, 12);
    EXPECT_EQ(t.battery, 9);
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.center, 1.5);
    EXPECT_EQ(t.periodSeconds, 3.0);
    EXPECT_EQ(t.configModeDelayMs, -1);
    EXPECT_EQ(t.textCommands, HandToolSpec::TextCommands::Unanswered);
    // The hand tools must also survive a write followed by a read.
    EXPECT_EQ(benchToJson(parseBench(benchToJson(bench))), benchToJson(bench));

    // Each fragment becomes the whole tool object. Messages are matched as substrings, so a
    // leading part such as the one for textCommands is enough.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"slot": 6})", "handTools[0].slot must be a whole number from 0 to 5"},
        {R"({"channels": 13})", "handTools[0].channels must be a whole number from 1 to 12"},
        {R"({"textCommands": "later"})", "handTools[0].textCommands must be"},
        {R"({"colour": "red"})", "handTools[0]: unknown member \"colour\""},
    };
    for (const auto& [tool, message] : refused) {
        // Labels any failure with the fragment that caused it.
        SCOPED_TRACE(tool);
        // Builds the same bench as above, but with the rejected tool in place of the valid one.
        const std::string text = std::string(R"({"controllers": [{"name": "w", "modules": [{"identity": "WIRELESS01",
            "kind": "WCM", "handTools": [)") + tool + "]}]}]}";
        try {
            parseBench(text);
            FAIL() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// A written bench is what the simulator serves: values the bench left to the
// kind, the generation or the controller kind come out filled in.
TEST(BenchJson, AWrittenBenchHoldsTheValuesServed)
{
    Bench bench;
    // The modules name only a kind and an identity; everything else is filled in when the bench is
    // written.
    ControllerSpec eth = simtest::controller("eth", ControllerKind::Ethernet);
    eth.modules.push_back(simtest::module(ModuleKind::DP, "PROBE00001", -1));
    eth.modules.push_back(simtest::module(ModuleKind::DIOM, "DIGITALIO1", -1));
    bench.controllers.push_back(eth);
    bench.controllers.push_back(simtest::controller("ser", ControllerKind::RS232));
    const Bench written = parseBench(benchToJson(bench));

    // An Ethernet controller is written with a CR LF trailer, and a serial controller with none.
    EXPECT_EQ(written.controllers[0].trailer, (std::vector<std::uint8_t>{'\r', '\n'}));
    EXPECT_TRUE(written.controllers[1].trailer.empty()) << "a serial controller sends no trailer";
    const ModuleSpec& probe = written.controllers[0].modules[0];
    // The DP module comes out with the firmware, type code, device type, version, probe id, speeds
    // and counts per unit of its kind, although the test set none of them.
    EXPECT_EQ(probe.firmwareVersion, 150);
    EXPECT_EQ(probe.typeCode, "DP");
    EXPECT_EQ(probe.deviceType, "DP/2/S");
    EXPECT_EQ(probe.version, "V1.00");
    EXPECT_EQ(probe.probeId, "PROBE00001");
    EXPECT_EQ(probe.speeds, (std::vector<Speed>{Speed::Low, Speed::High, Speed::UltraHigh}));
    ASSERT_TRUE(probe.info.has_value());
    EXPECT_EQ(probe.info->countsPerUnit, 8192);
    const ModuleSpec& io = written.controllers[0].modules[1];
    // The DIOM module gets a different firmware and only two speeds.
    EXPECT_EQ(io.firmwareVersion, 120);
    EXPECT_EQ(io.speeds, (std::vector<Speed>{Speed::Low, Speed::High}));

    // The ping slot written is the one the module answers in.
    Simulator sim(bench);
    // The simulator runs the bench as built. The written copy is used only to read the ping slots
    // it reports.
    sim.start();
    rawclient::Connection c = rawclient::Connection::tcp("127.0.0.1", sim.controller("eth").tcpPort());
    for (std::size_t i = 0; i < 2; ++i) {
        const ModuleSpec& m = written.controllers[0].modules[i];
        // Each written slot must fall within 0 to 31. Used in a ping, it must bring back the
        // module's ten-character identity in bytes 1 to 10 of the reply.
        ASSERT_GE(m.pingSlot, 0);
        ASSERT_LE(m.pingSlot, 31);
        const simtest::Reply ping = simtest::ask(c, 13, {':', 0, static_cast<std::uint8_t>(m.pingSlot)}, 2);
        ASSERT_GE(ping.data.size(), 11u) << m.identity;
        EXPECT_EQ(std::string(ping.data.begin() + 1, ping.data.begin() + 11), m.identity);
    }
}

TEST(BenchJson, ErrorsNameTheOffendingMember)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // Text that does not parse is reported as "not valid JSON", and so is a number whose exponent
    // is too large to hold. Each other case expects a message naming the member or the rule
    // broken, such as a misspelt top-level member being reported as unknown.
    const Case cases[] = {
        {"{", "bench is not valid JSON"},
        {R"({"controllers": [{"name": "a", "baud": 4E20000101}]})", "bench is not valid JSON"},
        {R"({"controlers": []})", "bench: unknown member \"controlers\""},
        {R"({"controllers": [{"kind": "rs232"}]})", "controllers[0]: a controller needs a \"name\""},
        {R"({"controllers": [{"name": "a", "kind": "canbus"}]})",
         "kind must be \"rs232\", \"ethernet\", \"wireless\" or \"usb\""},
        {R"({"controllers": [{"name": "a", "modules": [{"identity": "MODULE0001", "kind": "ZZ"}]}]})",
         "controllers[0].modules[0]: unknown module kind \"ZZ\""},
        {R"({"controllers": [{"name": "a", "modules": [{"kind": "DP"}]}]})", "a module needs an \"identity\""},
        {R"({"controllers": [{"name": "a", "speeds": ["Fast"]}]})", "unknown speed \"Fast\""},
        {R"({"controllers": [{"name": "a"}, {"name": "a"}]})", "the name \"a\" is used twice"},
        {R"({"controllers": [{"name": "a", "port": "ten"}]})", "a member has the wrong type"},
        {R"({"controllers": [{"name": "a", "modules": [{"identity": "MODULE0001", "reading": {"source": "square"}}]}]})",
         "unknown source \"square\""},
        {R"({"controllers": [{"name": "a", "modules": [{"identity": "MODULE0001", "reading": {"script": ["sideways"]}}]}]})",
         "script step \"sideways\""},
    };
    // Every case must throw, and its message must contain the expected text.
    for (const Case& tc : cases) {
        try {
            parseBench(tc.json);
            ADD_FAILURE() << "accepted: " << tc.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos)
                << tc.json << "\n  gave: " << e.what();
        }
    }
    try {
        // Loading a missing file must throw with the path in the message.
        loadBench("/nonexistent/bench.json");
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/bench.json"), std::string::npos);
    }
}

namespace {

// Puts the given members into a one-controller bench whose controller is named "a".
std::string withController(const std::string& members)
{
    return R"({"controllers": [{"name": "a", )" + members + "}]}";
}

// Puts the given members into a single module with a valid ten-character identity on that
// controller.
std::string withModule(const std::string& members)
{
    return withController(R"("modules": [{"identity": "MODULE0001", )" + members + "}]");
}

}  // namespace

TEST(BenchJson, ValuesOutOfRangeAreRefusedNamingTheFieldAndItsRange)
{
    struct Case {
        std::string json;
        const char* message;
    };
    const std::string module0 = "controllers[0].modules[0].";
    // Where the rejected value is a whole number, the message ends with it. For 10001.5 only the
    // range part is checked. Controller identities may be at most 10 characters, while module
    // identities must be exactly 10. The identity and the address must each be unique within one
    // bus.
    const Case cases[] = {
        {withController(R"("port": -1)"), "controllers[0].port must be a whole number from 0 to 65535, not -1"},
        {withController(R"("port": 70000)"), "controllers[0].port must be a whole number from 0 to 65535, not 70000"},
        {withController(R"("port": 10001.5)"), "controllers[0].port must be a whole number from 0 to 65535"},
        {withController(R"("address": "127.0.0.300")"), "controllers[0].address must be a dotted IPv4 address"},
        {withController(R"("noAnswerStatus": 300)"),
         "controllers[0].noAnswerStatus must be a whole number from 0 to 255, not 300"},
        {withController(R"("notifyWaitMs": -5)"),
         "controllers[0].notifyWaitMs must be a whole number from 0 to 3600000, not -5"},
        {withController(R"("traceLimit": -1)"), "controllers[0].traceLimit must be a whole number from 0 to"},
        {withController(R"("trailer": [13, 256])"),
         "controllers[0].trailer[1] must be a whole number from 0 to 255, not 256"},
        {withController(R"("identity": "CONTROLLER01")"),
         "controllers[0].identity must be at most 10 characters, not 12"},
        {withModule(R"("pingSlot": 99)"), "modules[0].pingSlot must be a whole number from 0 to 31, not 99"},
        {withModule(R"("address": 300)"), "modules[0].address must be a whole number from 0 to 255, not 300"},
        {withModule(R"("bufferCapacity": -1)"), "modules[0].bufferCapacity must be a whole number from 0 to"},
        {withModule(R"("refMarkDelayMs": -1)"), "modules[0].refMarkDelayMs must be a whole number from 0 to"},
        {withModule(R"("firmware": 70000)"), "modules[0].firmware must be a whole number from 0 to 65535"},
        {withModule(R"("config": {"17": [300]})"), "modules[0].config.17[0] must be a whole number from 0 to 255"},
        {withModule(R"("config": {"400": [1]})"), "modules[0].config: item \"400\" must be a number from 0 to 255"},
        {withModule(R"("reading": {"script": [{"error": 300}]})"),
         "modules[0].reading.script[0].error must be a whole number from 0 to 255, not 300"},
        {withModule(R"("reading": {"source": "sine", "period": 0})"), "modules[0].reading.period must be above 0"},
        {withController(R"("modules": [{"identity": "SHORT"}])"),
         "modules[0].identity must be 10 characters, not 5 (\"SHORT\")"},
        {withController(R"("modules": [{"identity": "MODULE0001"}, {"identity": "MODULE0001"}])"),
         "modules[1].identity \"MODULE0001\" is used twice on this bus"},
        {withController(R"("modules": [{"identity": "MODULE0001", "address": 3},
                                       {"identity": "MODULE0002", "address": 3}])"),
         "modules[1].address 3 is used twice on this bus"},
    };
    for (const Case& tc : cases) {
        try {
            parseBench(tc.json);
            ADD_FAILURE() << "accepted: " << tc.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos)
                << tc.json << "\n  gave: " << e.what();
        }
    }
    // The edges of each range are accepted.
    const Bench edges = parseBench(withController(
        R"("port": 65535, "noAnswerStatus": 255, "modules": [{"identity": "MODULE0001", "pingSlot": 31, "address": 255}])"));
    EXPECT_EQ(edges.controllers[0].port, 65535);
    EXPECT_EQ(edges.controllers[0].noAnswerStatus, 255);
    EXPECT_EQ(edges.controllers[0].modules[0].pingSlot, 31);
    EXPECT_EQ(edges.controllers[0].modules[0].address, 255);
}

TEST(DefaultBench, HasTheControllersTheDocsNameAndEveryModuleKind)
{
    const Bench bench = defaultBench();
    ASSERT_EQ(bench.controllers.size(), 4u);
    // The two Ethernet controllers differ in loopback address but share port 10001.
    const auto& eth2 = bench.controllers[0];
    EXPECT_EQ(eth2.typeCode, "ETH2");
    EXPECT_EQ(eth2.address, "127.0.0.2");
    EXPECT_EQ(eth2.port, 10001);
    const auto& ethi = bench.controllers[1];
    EXPECT_EQ(ethi.typeCode, "ETHI");
    EXPECT_EQ(ethi.address, "127.0.0.3");
    EXPECT_EQ(ethi.port, 10001);
    EXPECT_EQ(bench.controllers[2].kind, ControllerKind::RS232);
    EXPECT_EQ(bench.controllers[2].typeCode, "232I");
    EXPECT_EQ(bench.controllers[3].kind, ControllerKind::Usb);
    EXPECT_EQ(bench.controllers[3].typeCode, "USB2");

    std::set<ModuleKind> kinds;
    std::set<std::string> identities;
    bool oldFormat = false;
    bool legacy = false;
    bool moving = false;
    for (const auto& c : bench.controllers) {
        for (const auto& m : c.modules) {
            kinds.insert(m.kind);
            EXPECT_EQ(m.identity.size(), 10u) << m.identity;
            // insert returns false for a repeat, so identities must be unique across the whole
            // bench, not just on each bus.
            EXPECT_TRUE(identities.insert(m.identity).second) << m.identity;
            oldFormat = oldFormat || (m.info && !m.info->newFormat);
            legacy = legacy || !m.answersGetInfo;
            moving = moving || m.reading.kind == ReadingSource::Kind::Sine;
        }
    }
    // Thirteen distinct module kinds appear across the four controllers.
    EXPECT_EQ(kinds.size(), 13u);
    // At least one module each must use old-format info, decline GetInfo, and follow a sine
    // reading.
    EXPECT_TRUE(oldFormat);
    EXPECT_TRUE(legacy);
    EXPECT_TRUE(moving);
}

namespace {

// Reads a module at address 1 of a one-module bench n times.
std::vector<std::int32_t> readSequence(const ReadingSource& source, int n)
{
    // Each call builds and starts its own simulator, so every sequence begins at the source's
    // first reading. The noise test relies on this to compare two runs.
    Bench b;
    ControllerSpec c;
    c.name = "c";
    ModuleSpec m;
    m.identity = "SOURCE0001";
    m.address = 1;
    m.reading = source;
    c.modules.push_back(m);
    b.controllers.push_back(c);
    Simulator sim(b);
    sim.start();
    rawclient::Connection conn = rawclient::Connection::tcp("127.0.0.1", sim.controller("c").tcpPort());
    std::vector<std::int32_t> values;
    for (int i = 0; i < n; ++i) {
        // Each reading reply must be five bytes, with bytes 1 to 4 holding the value, least
        // significant first.
        const simtest::Reply r = simtest::ask(conn, 5, {'L', 1}, 2);
        if (r.data.size() != 5) {
            ADD_FAILURE() << "reading " << i << " missing";
            break;
        }
        // The top byte is widened to unsigned before the 24-bit shift so that a set high bit
        // cannot overflow an int. The cast back to int32 restores negative readings such as -1000.
        values.push_back(static_cast<std::int32_t>(r.data[1] | (r.data[2] << 8) | (r.data[3] << 16) |
                                                   (static_cast<std::uint32_t>(r.data[4]) << 24)));
    }
    return values;
}

}  // namespace

TEST(ReadingSources, SeededNoiseRepeatsAndStaysInItsBand)
{
    // The same seed must give the same 20 readings and another seed a different run. The readings
    // must vary and stay within the centre plus or minus the amplitude: 1000 ± 50 gives 950 to
    // 1050.
    const auto first = readSequence(ReadingSource::noisy(1000, 50, 42), 20);
    const auto again = readSequence(ReadingSource::noisy(1000, 50, 42), 20);
    const auto otherSeed = readSequence(ReadingSource::noisy(1000, 50, 43), 20);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, otherSeed);
    EXPECT_GT(std::set<std::int32_t>(first.begin(), first.end()).size(), 1u);
    for (std::int32_t v : first) {
        EXPECT_GE(v, 950);
        EXPECT_LE(v, 1050);
    }
}

TEST(ReadingSources, WavesPerReadingFollowTheirShape)
{
    // A ramp over 4 readings per period from 100 - 40 to 100 + 40.
    ReadingSource ramp = ReadingSource::ramp(100, 40, 4);
    // With perReading set, each reading takes the next point of the wave. For a period of 4, the
    // ramp climbs by 2 × 40 / 4 = 20 from 60 up to 120, then starts again at 60.
    ramp.perReading = true;
    EXPECT_EQ(readSequence(ramp, 6), (std::vector<std::int32_t>{60, 80, 100, 120, 60, 80}));
    // With four readings per period, the sine steps through its quarter points: 0, 1000, 0, -1000,
    // and back to 0.
    ReadingSource sine = ReadingSource::sine(0, 1000, 4);
    sine.perReading = true;
    EXPECT_EQ(readSequence(sine, 5), (std::vector<std::int32_t>{0, 1000, 0, -1000, 0}));
    // A script without loop repeats its last step.
    EXPECT_EQ(readSequence(ReadingSource::scripted({ReadingStep::counts(1), ReadingStep::counts(2)}), 4),
              (std::vector<std::int32_t>{1, 2, 2, 2}));
    // With loop set, the script starts over after its last step.
    EXPECT_EQ(readSequence(ReadingSource::scripted({ReadingStep::counts(1), ReadingStep::counts(2)}, true), 4),
              (std::vector<std::int32_t>{1, 2, 1, 2}));
}
