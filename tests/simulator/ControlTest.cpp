// The text control protocol, in process and over the control socket, and the
// settings file written for a running bench.
#include "TestBench.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace simtest;
using rawclient::Connection;

namespace {

// Each call yields a new path: the process id keeps parallel test processes apart and the counter
// keeps tests in one process apart, so pid 4242 gives ...-4242-0.sock and then ...-4242-1.sock.
std::string controlPath()
{
    static int counter = 0;
    return "/tmp/kyraxsim-control-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".sock";
}

// The reply of whatever simulator answers on the control socket; empty when
// none does.
std::string askControl(const std::string& path, const std::string& line)
{
    // A refused or failed connection yields the empty string, so callers can compare the reply
    // directly against "ok\n".
    Connection c = Connection::unixSocket(path);
    if (!c.ok()) {
        return "";
    }
    // The newline ends the command; the simulator answers one line per connection.
    c.send(rawclient::text(line + "\n"));
    const Bytes reply = c.read(1 << 16);  // until the simulator closes the connection
    return std::string(reply.begin(), reply.end());
}

// Leaves a socket file at path that nobody listens on, as a killed simulator does.
void leaveStaleSocket(const std::string& path)
{
    // bind alone creates the socket file; closing the descriptor without ever calling listen
    // leaves a path that refuses connections.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zero-filled and at most size − 1 bytes are copied, so sun_path stays terminated; a
    // longer path would be cut short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    close(fd);
}

}  // namespace

// Drives a started simulator with in-process control lines and watches each effect on the TCP side
// of controller "eth".
TEST(Control, CommandsSteerFaultsAndModules)
{
    kyraxsim::Simulator sim(testBench());
    sim.start();
    auto eth = sim.controller("eth");
    Connection c = Connection::tcp("127.0.0.1", eth.tcpPort());
    // The probe must first hold address 1, since the 'L' requests below name module 1.
    ASSERT_EQ(ask(c, 2, setAddress("PROBE00001", 1), 2).data, (Bytes{'S', 1}));

    // The script has four steps, taken one per 'L' request in order: count 5, under range, module
    // error 33, count -7.
    EXPECT_EQ(sim.control("reading eth PROBE00001 script 5 under e33 -7"), "ok\n");
    // Counts come back as four little-endian bytes after 'L'.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 5, 0, 0, 0}));
    // Under range arrives as '!' with code 0x12; the module error that follows arrives as '!' with
    // its own number, 33.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'!', 0x12}));
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'!', 33}));
    // -7 arrives in two's complement, 0xFFFFFFF9, low byte first.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0xF9, 0xFF, 0xFF, 0xFF}));

    // Dropping one command means no byte of the identify answer arrives within 300 ms.
    EXPECT_EQ(sim.control("drop eth 1"), "ok\n");
    c.send({'I', 0, 0});
    EXPECT_TRUE(c.read(1, 300ms).empty());

    // The next answer carries 0x21 as its first byte in place of the normal status.
    EXPECT_EQ(sim.control("status eth 0x21"), "ok\n");
    EXPECT_EQ(c.exchange({'I', 0, 0}, 34).at(0), 0x21);

    // Module index 0 is silenced, so its reading request gets no reply; it is switched back on
    // before the later steps.
    EXPECT_EQ(sim.control("silent eth 0 on"), "ok\n");
    EXPECT_TRUE(ask(c, 5, {'L', 1}, 2).data.empty());
    EXPECT_EQ(sim.control("silent eth 0 off"), "ok\n");

    // The notify command finds the module by its id and sets its notifyPending flag.
    EXPECT_EQ(sim.control("notify eth ENCODER001"), "ok\n");
    EXPECT_TRUE(eth.module(Encoder).state().notifyPending);

    const std::string state = sim.control("state eth 0");
    // rfind with position 0 matches only at the start, so this checks that the reply begins with
    // "ok\n".
    EXPECT_EQ(state.rfind("ok\n", 0), 0u);
    EXPECT_NE(state.find("address 1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\ndynamic-master off 0 triggers 0 modules tx-sync 0\n"), std::string::npos) << state;

    const std::string trace = sim.control("trace eth 2");
    // The reply is checked only by its count of three line ends.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;

    // The listing names each controller's TCP endpoint and each addressed module.
    const std::string list = sim.control("list");
    EXPECT_NE(list.find("127.0.0.1:" + std::to_string(eth.tcpPort())), std::string::npos) << list;
    EXPECT_NE(list.find("PROBE00001 DP address 1"), std::string::npos) << list;
}

// The simulator is never started: these replies come from parsing the line alone. Each reply is
// compared whole, so any change in wording must be made here too.
TEST(Control, MistakesAreExplained)
{
    kyraxsim::Simulator sim(testBench());
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"", "error: empty command (try help)\n"},
        {"frobnicate eth", "error: unknown command 'frobnicate' (try help)\n"},
        {"drop nosuch 1", "error: no controller named 'nosuch'\n"},
        {"drop eth", "error: usage: drop CTL N\n"},
        {"drop eth many", "error: N must be a number, not 'many'\n"},
        {"silent eth 9 on", "error: no module '9' on controller 'eth'\n"},
        {"refuse eth maybe", "error: expected on or off, not 'maybe'\n"},
        {"reading eth 0 triangle 1", "error: unknown reading source 'triangle' (constant, sine, ramp, noise, script)\n"},
        {"reading eth 0 sine 1 2", "error: reading sine: period is missing\n"},
        {"usb-crc eth", "error: usage: usb-crc CTL COUNT|always|off\n"},
        {"usb-crc eth sometimes", "error: COUNT must be a number, not 'sometimes'\n"},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(sim.control(tc.line), tc.reply) << tc.line;
    }
    // The help text must mention the wrong-checksum command.
    EXPECT_NE(sim.control("help").find("wrong-checksum CTL"), std::string::npos);
}

// Each refused argument is named with its allowed range and the value as typed, so 0x1FF stays
// 0x1FF rather than 511.
TEST(Control, ArgumentsOutOfRangeAreRefusedNamingTheArgumentAndItsRange)
{
    kyraxsim::Simulator sim(testBench());
    sim.start();
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"corrupt eth 0 0x1FF", "error: XORMASK must be from 0 to 255, not 0x1FF\n"},
        {"corrupt eth -1", "error: INDEX must be from 0 to 2147483647, not -1\n"},
        {"status eth 300", "error: CODE must be from 0 to 255, not 300\n"},
        {"drop eth -1", "error: N must be from 0 to 2147483647, not -1\n"},
        {"truncate eth -1", "error: BYTES must be from 0 to 2147483647, not -1\n"},
        {"delay eth -5", "error: MS must be from 0 to 3600000, not -5\n"},
        {"dynamic-empty eth -1", "error: COUNT must be from 0 to 2147483647, not -1\n"},
        {"usb-corrupt eth -1", "error: COUNT must be from 0 to 2147483647, not -1\n"},
        {"usb-crc eth -1", "error: COUNT must be from 0 to 2147483647, not -1\n"},
        {"trace eth -1", "error: N must be from 0 to 2147483647, not -1\n"},
        {"buffer eth 0 capacity -1", "error: N must be from 0 to 16777216, not -1\n"},
        {"reading eth 0 script 1 e300", "error: module error must be from 0 to 255, not 300\n"},
        {"reading eth 0 noise 0 1 -1", "error: SEED must be from 0 to 4294967295, not -1\n"},
        {"reading eth 0 noise 0 -1", "error: NOISE must be 0 or more, not -1\n"},
        {"reading eth 0 sine 0 10 0", "error: PERIOD must be above 0 seconds, not 0\n"},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(sim.control(tc.line), tc.reply) << tc.line;
    }
    // Nothing refused was applied: the next answer is whole and plain.
    Connection c = Connection::tcp("127.0.0.1", sim.controller("eth").tcpPort());
    // Status 0x09 is expected because no setAddress was sent in this test.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).status, 0x09) << "no module at address 1 yet";
    // A whole 34-byte identify answer with status 0 shows that none of the refused drop, truncate,
    // corrupt or status commands took effect.
    const Bytes identify = c.exchange({'I', 0, 0}, 34);
    ASSERT_EQ(identify.size(), 34u);
    EXPECT_EQ(identify[0], 0);
    EXPECT_EQ(identify[2], 'I');
    // 255, the top of the range, is accepted, so the bounds are inclusive.
    EXPECT_EQ(sim.control("reading eth 0 script 1 e255"), "ok\n");
}

// Each connection to the control socket gets one reply and is then closed by the simulator;
// commands sent this way act on the buses like in-process ones.
TEST(Control, TheControlSocketServesOneCommandPerConnection)
{
    kyraxsim::SimulatorOptions options;
    options.controlSocketPath = controlPath();
    kyraxsim::Simulator sim(testBench(), options);
    sim.start();
    // Two commands over two separate connections, each ended by a newline.
    for (const char* line : {"list\n", "drop eth 1\n"}) {
        Connection c = Connection::unixSocket(options.controlSocketPath);
        ASSERT_TRUE(c.ok());
        c.send(rawclient::text(line));
        const Bytes reply = c.read(4096);
        // Only the first three bytes are compared, since the list reply goes on after "ok\n".
        ASSERT_GE(reply.size(), 3u);
        EXPECT_EQ(std::string(reply.begin(), reply.begin() + 3), "ok\n");
        EXPECT_TRUE(c.peerClosed());
    }
    Connection eth = Connection::tcp("127.0.0.1", sim.controller("eth").tcpPort());
    eth.send({'I', 0, 0});
    // The drop sent over the socket swallows this identify command.
    EXPECT_TRUE(eth.read(1, 300ms).empty());
    sim.stop();
    // Stopping removes the socket file.
    EXPECT_NE(access(options.controlSocketPath.c_str(), F_OK), 0);
}

// Whether the simulator has closed its side of c (without taking anything from it).
bool closedByPeer(const Connection& c)
{
    // A zero timeout makes poll return at once; a readable socket whose peeked recv gives 0 bytes
    // is at end of file, while pending data makes recv return more than 0 and the result false.
    // MSG_PEEK leaves that data for later reads.
    pollfd p{c.fd(), POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, 0) == 1 && recv(c.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TEST(Control, ASlowControlClientHoldsUpNeitherTheBusesNorOtherClients)
{
    kyraxsim::SimulatorOptions options;
    options.controlSocketPath = controlPath();
    kyraxsim::Simulator sim(testBench(), options);
    sim.start();
    // One client connects and says nothing, another stops half-way through its line.
    Connection silent = Connection::unixSocket(options.controlSocketPath);
    Connection halfWay = Connection::unixSocket(options.controlSocketPath);
    ASSERT_TRUE(silent.ok());
    ASSERT_TRUE(halfWay.ok());
    // "li" has no newline, so the command is not yet complete.
    halfWay.send(rawclient::text("li"));

    // While both still hang on, the bus answers and other control clients are served.
    Connection eth = Connection::tcp("127.0.0.1", sim.controller("eth").tcpPort());
    ASSERT_TRUE(eth.ok());
    // 0x10 gets the four-byte idle answer 0, 0, CR, LF.
    EXPECT_EQ(eth.exchange({0x10}, 4), (Bytes{0, 0, '\r', '\n'}));  // idle
    EXPECT_EQ(askControl(options.controlSocketPath, "drop eth 1"), "ok\n");
    // The drop from a third control client took effect on the bus.
    EXPECT_TRUE(eth.exchange({0x10}, 4, 300ms).empty());
    // Neither waiting client has been disconnected at this point.
    EXPECT_FALSE(closedByPeer(silent));
    EXPECT_FALSE(closedByPeer(halfWay));

    // The rest of a line finishes its command; a client that never sends one is let go.
    halfWay.send(rawclient::text("st\n"));
    const Bytes reply = halfWay.read(1 << 16, 5000ms);
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 3), "ok\n");
    // The silent client gets no bytes and is disconnected within 15 seconds; peerClosed then
    // confirms that the connection was closed.
    EXPECT_TRUE(silent.read(1, 15000ms).empty());
    EXPECT_TRUE(silent.peerClosed());
}

// The configured link becomes a symbolic link to the controller's pseudo-terminal slave, and the
// settings XML describes every controller of the running bench.
TEST(Settings, PointTheLibraryAtTheRunningBench)
{
    kyraxsim::Bench bench = testBench();
    // Index 2 of testBench() is the controller later looked up as "ser".
    bench.controllers[2].link = "/tmp/kyraxsim-link-" + std::to_string(getpid());
    bench.controllers[2].baud = 57600;
    kyraxsim::Simulator sim(bench);
    sim.start();
    auto ser = sim.controller("ser");
    char target[256] = {};
    // readlink does not terminate its result, so the buffer starts zeroed and gets at most size −
    // 1 bytes.
    ASSERT_GT(readlink(ser.linkPath().c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), ser.ptySlavePath());

    const std::string xml = sim.settingsXml();
    EXPECT_NE(xml.find("<settings>\n  <networks>\n"), std::string::npos) << xml;
    // Layout and indentation are matched exactly, so any change to the XML writer's spacing breaks
    // these finds.
    EXPECT_NE(xml.find("<network controllertype=\"VIVED\">\n      <networkname>eth</networkname>\n"
                       "      <address>127.0.0.1</address>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<network controllertype=\"RS232IM\">\n      <networkname>ser</networkname>\n"
                       "      <comport>" + ser.linkPath() + "</comport>\n      <baud>57600</baud>"),
              std::string::npos)
        << xml;
    // The ephemeral port cannot be expressed: a comment says so.
    EXPECT_NE(xml.find("listens on port " + std::to_string(sim.controller("eth").tcpPort())), std::string::npos);
    sim.stop();
    // Stopping removes the link.
    EXPECT_NE(access(bench.controllers[2].link.c_str(), F_OK), 0);
}

// Starting a second simulator on a control socket that answers must throw std::runtime_error and
// leave the first one's socket working.
TEST(Control, ASecondSimulatorLeavesTheControlSocketOfARunningOneAlone)
{
    kyraxsim::SimulatorOptions options;
    options.controlSocketPath = controlPath();
    kyraxsim::Simulator first(testBench(), options);
    first.start();
    {
        kyraxsim::Simulator second(testBench(), options);
        try {
            second.start();
            // Reached only if start did not throw.
            ADD_FAILURE() << "a second simulator took over " << options.controlSocketPath;
        } catch (const std::runtime_error& e) {
            const std::string why = e.what();
            EXPECT_NE(why.find("control socket"), std::string::npos) << why;
            EXPECT_NE(why.find("answers on " + options.controlSocketPath), std::string::npos) << why;
        }
    }
    // The first simulator still answers after the second was destroyed.
    EXPECT_EQ(askControl(options.controlSocketPath, "drop eth 0"), "ok\n");
    first.stop();
    EXPECT_NE(access(options.controlSocketPath.c_str(), F_OK), 0);
}

// A socket file with no listener is replaced on start; on stop, a simulator removes the path only
// while it still holds its own socket there.
TEST(Control, AStaleSocketIsReplacedAndOnlyTheSimulatorsOwnFileRemoved)
{
    kyraxsim::SimulatorOptions options;
    options.controlSocketPath = controlPath();
    leaveStaleSocket(options.controlSocketPath);
    kyraxsim::Simulator first(testBench(), options);
    first.start();
    EXPECT_EQ(askControl(options.controlSocketPath, "drop eth 0"), "ok\n");

    // Someone else takes the path while the first simulator runs; the first
    // must not remove the newcomer's socket when it stops.
    unlink(options.controlSocketPath.c_str());
    kyraxsim::Simulator second(testBench(), options);
    second.start();
    // Stopping first must leave the second's file in place, as the next ask shows.
    first.stop();
    EXPECT_EQ(askControl(options.controlSocketPath, "drop eth 0"), "ok\n");
    second.stop();
    EXPECT_NE(access(options.controlSocketPath.c_str(), F_OK), 0);
}

// A link to a pseudo-terminal that no longer exists is replaced, but one leading to a running
// simulator's slave makes start throw with a message naming the link and its target.
TEST(Settings, ALinkToARunningSimulatorsTerminalIsNotTakenOver)
{
    const std::string link = "/tmp/kyraxsim-shared-link-" + std::to_string(getpid());
    // A link whose pseudo-terminal is gone, as a killed simulator leaves it.
    ASSERT_EQ(symlink("/dev/pts/kyraxsim-gone", link.c_str()), 0) << std::strerror(errno);
    kyraxsim::Bench bench = testBench();
    bench.controllers[2].link = link;
    kyraxsim::Simulator first(bench);
    first.start();
    const std::string slave = first.controller("ser").ptySlavePath();
    {
        kyraxsim::Simulator second(bench);
        try {
            second.start();
            ADD_FAILURE() << "a second simulator took over " << link;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("will not replace " + link + ": it leads to " + slave),
                      std::string::npos)
                << e.what();
        }
    }
    char target[256] = {};
    // The link must still lead to the first simulator's slave.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << "the running simulator's link was removed";
    EXPECT_EQ(std::string(target), slave);
    first.stop();
    // The first simulator removes its own link when it stops.
    EXPECT_NE(access(link.c_str(), F_OK), 0);
}
