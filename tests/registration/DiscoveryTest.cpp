// Discovery and identify against a stand-in module on the loopback
// interface: a UDP answerer for the configuration port and a TCP answerer
// for the identify command, each on a port of its own.
#include <kyraxregistration/Discovery.h>
#include <kyraxregistration/Ipv4.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace KyraxRegistration;

namespace {

constexpr std::uint32_t Loopback = 0x7F000001;
constexpr int Patience = 10000;  // ms; only reached when something is broken

// Binds to loopback with port 0 so the kernel picks a free port, then reads the chosen port back
// through getsockname into `port`. The answerers bind before they start their threads, so the port
// is known before the test builds its options from it.
int boundSocket(int type, std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(Loopback);
    socklen_t size = sizeof local;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), size), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    port = ntohs(local.sin_port);
    return fd;
}

// Waits up to Patience ms. It is true only when poll reports exactly one descriptor with an event,
// so a hang-up also counts as readable. A timeout or an error gives false.
bool readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, Patience) == 1;
}

// Answers one identify connection with `reply`, then closes it.
class IdentifyAnswerer {
public:
    // The listener is bound and listening before the thread starts, so a connect made right after
    // construction cannot be refused. The thread serves at most one connection, then ends.
    explicit IdentifyAnswerer(Bytes reply) : reply(std::move(reply))
    {
        listener = boundSocket(SOCK_STREAM, port);
        ::listen(listener, 4);
        thread = std::thread([this] {
            if (!readable(listener))
                return;
            const int connection = ::accept(listener, nullptr, nullptr);
            std::uint8_t request[3];
            // MSG_WAITALL makes recv collect all three request bytes. The reply goes out only if
            // three bytes arrived and the first is 'I'. An empty `reply` sends nothing and just
            // closes, which gives the "closed without a reply" case.
            if (readable(connection) && ::recv(connection, request, sizeof request, MSG_WAITALL) == 3 &&
                request[0] == 'I')
                ::send(connection, this->reply.data(), this->reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    // The listener is shut down before the join and closed only after it, so the thread never
    // works on a closed descriptor.
    ~IdentifyAnswerer()
    {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    std::uint16_t port = 0;

private:
    Bytes reply;
    int listener = -1;
    std::thread thread;
};

// Builds a 34-byte reply: byte 0 is 0, byte 1 is 30, byte 2 is 'I', and the identity starts at
// byte 3. Unused bytes stay spaces, so for "VE20000101" bytes 13 to 33 are blanks.
Bytes identifyReply(const std::string& identity)
{
    Bytes reply(34, ' ');
    reply[0] = 0;
    reply[1] = 30;
    reply[2] = 'I';
    std::copy(identity.begin(), identity.end(), reply.begin() + 3);
    return reply;
}

// Builds a 30-byte, zero-filled reply with 0xF7 at byte 3, 'X' at byte 8, `kind` at byte 9 and a
// six-byte MAC at bytes 24–29. Only the last MAC byte varies, so each reply's row can be told
// apart.
Bytes discoveryReply(std::uint8_t kind, std::uint8_t lastMacByte)
{
    Bytes reply(30, 0);
    reply[3] = 0xF7;
    reply[8] = 'X';
    reply[9] = kind;
    const std::uint8_t mac[] = {0x00, 0x20, 0x4A, 0x01, 0x02, lastMacByte};
    std::copy(mac, mac + 6, reply.begin() + 24);
    return reply;
}

// Answers the first discovery query with each of `replies`, in order.
class DiscoveryAnswerer {
public:
    // The thread takes one datagram of at most 16 bytes, keeps it, then sends every reply to the
    // sender's address in vector order. An empty `replies` leaves the module silent.
    explicit DiscoveryAnswerer(std::vector<Bytes> replies) : replies(std::move(replies))
    {
        fd = boundSocket(SOCK_DGRAM, port);
        thread = std::thread([this] {
            if (!readable(fd))
                return;
            std::uint8_t query[16];
            sockaddr_in host{};
            socklen_t size = sizeof host;
            const ssize_t got = ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&host), &size);
            // A failed recvfrom returns -1; the max turns that into an empty query instead of a
            // negative length.
            received.assign(query, query + std::max<ssize_t>(got, 0));
            for (const Bytes& reply : this->replies)
                ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&host), size);
        });
    }
    ~DiscoveryAnswerer()
    {
        ::shutdown(fd, SHUT_RDWR);
        // query() may already have joined the thread, and joining twice would throw.
        if (thread.joinable())
            thread.join();
        ::close(fd);
    }
    // The query, once the answerer has replied.
    Bytes query()
    {
        // The join is what makes `received` safe to read: it returns only after the thread has
        // stored the query and sent its replies, or has given up after Patience.
        thread.join();
        return received;
    }
    std::uint16_t port = 0;

private:
    std::vector<Bytes> replies;
    int fd = -1;
    Bytes received;
    std::thread thread;
};

// Points both protocol ports at the answerers' kernel-chosen ports. The identify waits use
// Patience so that they end the test only when something hangs.
ProtocolOptions quickOptions(std::uint16_t configurationPort, std::uint16_t identifyPort)
{
    ProtocolOptions options;
    options.configurationPort = configurationPort;
    options.identifyPort = identifyPort;
    // Every answer here is sent at once; the wait only ends the listening.
    options.discoveryReplyWait = std::chrono::milliseconds(1500);
    options.identifyConnectWait = std::chrono::milliseconds(Patience);
    options.identifyReadWait = std::chrono::milliseconds(Patience);
    return options;
}

// Three replies arrive in order. Only kind '5' yields a row, so replies '3' and '9' are dropped.
// The row's MAC is the second reply's, formatted as upper-case hex joined by hyphens. Its IP is
// the datagram sender and its identity comes from the TCP answerer.
TEST(Discovery, ForeignRepliesAreIgnoredAndASecondReplyAddsNoRow)
{
    IdentifyAnswerer identify(identifyReply("VE20000101"));
    DiscoveryAnswerer answerer({discoveryReply('3', 0x01), discoveryReply('5', 0x02), discoveryReply('9', 0x03)});

    std::vector<DiscoveredModule> rows;
    discover(0, Loopback, rows, quickOptions(answerer.port, identify.port));

    // The four bytes the module received are the discovery query that discover sent.
    EXPECT_EQ(answerer.query(), (Bytes{0x00, 0x01, 0x00, 0xF6}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ip, "127.0.0.1");
    EXPECT_EQ(rows[0].mac, "00-20-4A-01-02-02");  // the first reply that passed
    EXPECT_EQ(rows[0].identity, "VE20000101");
}

TEST(Discovery, AModuleAlreadyListedKeepsItsRow)
{
    std::vector<DiscoveredModule> rows = {{"192.0.2.7", "00-20-4A-01-02-03", "VE20000101"}};
    EXPECT_FALSE(addModuleRow(rows, {"192.0.2.7", "00-20-4A-FF-FF-FF", "OTHER00001"}));
    EXPECT_TRUE(addModuleRow(rows, {"192.0.2.8", "00-20-4A-01-02-04", "VE20000102"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mac, "00-20-4A-01-02-03");
    EXPECT_EQ(rows[1].ip, "192.0.2.8");
}

TEST(Discovery, NoAnswerListsNothing)
{
    DiscoveryAnswerer silent({});
    ProtocolOptions options = quickOptions(silent.port, 1);
    // With no reply ever sent, the whole wait is spent listening; the shorter wait keeps this test
    // quick.
    options.discoveryReplyWait = std::chrono::milliseconds(200);
    EXPECT_FALSE(lookUpModule(Loopback, options));
}

// A reply one byte short of 34 gives "Unavailable", as does a connection closed with no reply. A
// connection that is never made gives an empty identity instead.
TEST(Discovery, IdentityIsUnavailableWhenTheReplyIsShortAndEmptyWithoutAConnection)
{
    struct Case {
        const char* name;
        Bytes reply;
        const char* identity;
    };
    const Bytes full = identifyReply("VE20000101");
    const Case cases[] = {
        {"full reply", full, "VE20000101"},
        {"33 bytes", Bytes(full.begin(), full.end() - 1), "Unavailable"},
        {"closed without a reply", {}, "Unavailable"},
    };
    for (const Case& c : cases) {
        IdentifyAnswerer answerer(c.reply);
        EXPECT_EQ(identifyModule("127.0.0.1", quickOptions(1, answerer.port)), c.identity) << c.name;
    }

    // A port nobody listens on: the connection never completes.
    std::uint16_t closedPort = 0;
    ::close(boundSocket(SOCK_STREAM, closedPort));
    // The port was bound and then closed, so nothing listens on it when identify connects.
    EXPECT_EQ(identifyModule("127.0.0.1", quickOptions(1, closedPort)), "");
}

} // namespace
