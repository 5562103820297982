// Each injected fault, as a raw host sees it.
#include "TestBench.h"

#include <cerrno>

using namespace simtest;
using rawclient::cat;
using rawclient::Connection;
using rawclient::text;

namespace {

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override { sim_.start(); }

    kyraxsim::ControllerHandle eth() { return sim_.controller("eth"); }
    Connection connect() { return Connection::tcp("127.0.0.1", eth().tcpPort()); }

    // The controller identify answer, 34 bytes with the trailer: the probe exchange.
    Bytes identify(Connection& c, std::chrono::milliseconds timeout = 2000ms)
    {
        // The request is 'I' followed by two zero bytes. The read always asks for the full 34
        // bytes, so a truncated or dropped answer shows up as a shorter or empty result instead of
        // a hang.
        c.send({'I', 0, 0});
        return c.read(34, timeout);
    }

    // Google Test builds a new fixture for each test, so every test starts from a fresh, started
    // simulator and no fault outlives the test that set it.
    kyraxsim::Simulator sim_{testBench()};
};

}  // namespace

TEST_F(FaultTest, OneShotFaultsChangeTheNextAnswerOnly)
{
    Connection c = connect();
    const Bytes normal = identify(c);
    ASSERT_EQ(normal.size(), 34u);

    // inject arms one fault on the controller. expected turns the clean identify answer into the
    // bytes that fault should produce.
    struct Case {
        const char* name;
        std::function<void(kyraxsim::FaultInjector&)> inject;
        std::function<Bytes(Bytes)> expected;
    };
    // Byte 0 is the controller status and byte 2 the echoed 'I'. "wrong echo" flips bit 0x20,
    // turning 'I' into 'i'. The one-argument corruptNextByte is expected to flip all eight bits,
    // as a 0xFF mask would.
    const Case cases[] = {
        {"truncate", [](auto& f) { f.truncateNext(3); }, [](Bytes b) { return Bytes(b.begin(), b.begin() + 3); }},
        {"corrupt", [](auto& f) { f.corruptNextByte(5); },
         [](Bytes b) {
             b[5] ^= 0xFF;
             return b;
         }},
        {"corrupt with mask", [](auto& f) { f.corruptNextByte(33, 0x01); },
         [](Bytes b) {
             b[33] ^= 0x01;
             return b;
         }},
        {"wrong echo", [](auto& f) { f.wrongEchoNext(); },
         [](Bytes b) {
             b[2] ^= 0x20;
             return b;
         }},
        {"controller status", [](auto& f) { f.controllerStatusNext(0x15); },
         [](Bytes b) {
             b[0] = 0x15;
             return b;
         }},
        {"delay", [](auto& f) { f.delayNext(100); }, [](Bytes b) { return b; }},
    };
    // Each case also proves the fault is one-shot: the faulted answer comes first, then an
    // untouched one on the same connection.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto faults = eth().faults();
        tc.inject(faults);
        // With the shorter timeout, the truncate case gives up after 500 ms with its 3 bytes. The
        // 100 ms delay still fits inside that window.
        EXPECT_EQ(identify(c, 500ms), tc.expected(normal));
        EXPECT_EQ(identify(c), normal);
    }
    // The delay leaves the bytes alone, so its only visible mark is the note the controller writes
    // into its trace.
    const auto trace = eth().trace();
    bool delayed = false;
    for (const auto& t : trace) {
        delayed = delayed || t.note.find("[delayed 100 ms]") != std::string::npos;
    }
    EXPECT_TRUE(delayed);
}

TEST_F(FaultTest, DroppedAnswersNeverArrive)
{
    Connection c = connect();
    // The two 300 ms reads must both come back empty, and the third must be the full 34 bytes. The
    // trace then has to show exactly two "[dropped]" notes, no more.
    eth().faults().dropNextAnswers(2);
    EXPECT_TRUE(identify(c, 300ms).empty());
    EXPECT_TRUE(identify(c, 300ms).empty());
    EXPECT_EQ(identify(c).size(), 34u);
    const auto trace = eth().trace();
    std::size_t dropped = 0;
    for (const auto& t : trace) {
        dropped += t.note.find("[dropped]") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(dropped, 2u);
}

TEST_F(FaultTest, WrongChecksumHitsTheNextAnswerThatCarriesOne)
{
    Connection c = connect();
    ASSERT_EQ(ask(c, 2, setAddress("AIRGAUGE01", 1), 2).data, (Bytes{'S', 1}));
    // The fault stays armed until an answer with a checksum goes out, so the identify below must
    // not use it up.
    eth().faults().wrongChecksumNext();
    // An identify has no checksum: untouched.
    EXPECT_EQ(identify(c)[2], 'I');
    const Reply bad = ask(c, 36, {'c', 1, 45, 0, 0, 0}, 2);
    ASSERT_EQ(bad.data.size(), 36u);
    // A good block checksum makes the 34 data bytes plus the little-endian word at 34-35 add up to
    // zero modulo 0x10000. A nonzero sum means the word was spoiled.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 34; ++i) {
        sum += bad.data[i];
    }
    sum += bad.data[34] | (bad.data[35] << 8);
    EXPECT_NE(sum & 0xFFFF, 0u);
    EXPECT_EQ(bad.data[2], 10);  // the data itself is right
    // The same request again must come back with a valid checksum, which shows the fault hit once
    // only.
    const Reply good = ask(c, 36, {'c', 1, 45, 0, 0, 0}, 2);
    sum = 0;
    for (std::size_t i = 0; i < 34; ++i) {
        sum += good.data[i];
    }
    sum += good.data[34] | (good.data[35] << 8);
    EXPECT_EQ(sum & 0xFFFF, 0u);
}

TEST_F(FaultTest, CloseMidExchangeSendsHalfThenHangsUp)
{
    Connection c = connect();
    eth().faults().closeMidExchange();
    const Bytes half = identify(c);
    // Half of the 34-byte answer arrives. After that nothing more comes, and the peer closes the
    // connection.
    EXPECT_EQ(half.size(), 17u);
    EXPECT_TRUE(c.read(1, 1000ms).empty());
    EXPECT_TRUE(c.peerClosed());
    // The controller still takes new connections.
    Connection again = connect();
    EXPECT_EQ(identify(again).size(), 34u);
}

TEST_F(FaultTest, RefusedConnectionsAndBackAgain)
{
    // The change has taken effect when the call returns: the very next
    // connection meets it.
    const int port = eth().tcpPort();
    // On TCP the refusal must surface as ECONNREFUSED. The wireless controller's unix socket is
    // refused through the same switch.
    eth().faults().refuseConnections(true);
    Connection refusedTcp = Connection::tcp("127.0.0.1", port);
    EXPECT_FALSE(refusedTcp.ok());
    EXPECT_EQ(refusedTcp.error(), ECONNREFUSED);

    auto wim = sim_.controller("wim");
    wim.faults().refuseConnections(true);
    EXPECT_FALSE(Connection::unixSocket(wim.unixSocketPath()).ok());

    eth().faults().refuseConnections(false);
    Connection back = Connection::tcp("127.0.0.1", port);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(identify(back).size(), 34u);
    // Refusing and then accepting again keeps the same listening port.
    EXPECT_EQ(eth().tcpPort(), port);
}

TEST_F(FaultTest, SilentModuleActsButNeverAnswers)
{
    Connection c = connect();
    ASSERT_EQ(ask(c, 2, setAddress("PROBE00001", 1), 2).data, (Bytes{'S', 1}));
    eth().faults().module(Probe).setSilent(true);
    // A silent module still gets the request. The controller then reports status 0x09 and passes
    // no data, in a reply that is still complete.
    const Reply r = ask(c, 5, {'L', 1}, 2);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.status, 0x09);
    EXPECT_TRUE(r.data.empty());
    // It still hears: a silent address change takes effect.
    EXPECT_TRUE(ask(c, 2, setAddress("PROBE00001", 2), 2).data.empty());
    EXPECT_EQ(eth().module(Probe).address(), 2);
    eth().faults().module(Probe).setSilent(false);
    // After silence is lifted, the module answers at address 2, the address it took while it was
    // silent.
    EXPECT_EQ(ask(c, 5, {'L', 2}, 2).data.size(), 5u);
}

TEST_F(FaultTest, ClearForgetsPendingFaults)
{
    Connection c = connect();
    const Bytes normal = identify(c);
    auto faults = eth().faults();
    faults.dropNextAnswers(3);
    faults.truncateNext(1);
    faults.controllerStatusNext(7);
    // clear discards the dropped answers, the truncation and the status override together, so the
    // next identify matches the clean answer exactly.
    faults.clear();
    EXPECT_EQ(identify(c), normal);
}

TEST_F(FaultTest, SerialLineLosesTheRestOfAnAnswerInsteadOfClosing)
{
    auto ser = sim_.controller("ser");
    Connection c = Connection::serial(ser.ptySlavePath());
    ASSERT_TRUE(c.ok());
    ser.faults().closeMidExchange();
    c.send({'I', 0, 0});
    // The serial identify answer is 32 bytes with no trailer. The fault sends 16 of them, then
    // drops the rest, and the line stays usable for the next request.
    EXPECT_EQ(c.read(32, 500ms).size(), 16u);
    c.send({'I', 0, 0});
    EXPECT_EQ(c.read(32).size(), 32u);
}
