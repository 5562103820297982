// Connection problems reach the installed problem sink with the network they
// concern; with no sink installed they go to standard error as lines.
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"
#include "KyraxProblemReport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace KyraxLibrary;

namespace {

// A loopback TCP port that is bound, listening or not: bound only, a
// connection is refused; listening, the kernel completes connections no one
// ever answers (the library gives up with ETIMEDOUT, 110).
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && ::listen(fd, 4) != 0))
            throw std::runtime_error("cannot set up a loopback port");
        number = ntohs(address.sin_port);
    }
    ~LoopbackPort() { ::close(fd); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int number = 0;

private:
    int fd = -1;
};

// A pseudo-terminal no controller answers on.
class SilentPty {
public:
    SilentPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        path = ::ptsname(master);
    }
    ~SilentPty() { ::close(master); }
    SilentPty(const SilentPty&) = delete;
    SilentPty& operator=(const SilentPty&) = delete;

    std::string path;

private:
    int master = -1;
};

// Keeps every reported problem while it lives.
class ProblemCollector {
public:
    ProblemCollector()
    {
        setProblemSink([this](const KyraxProblem& problem) {
            std::lock_guard lock(m);
            problems.push_back(problem);
        });
    }
    ~ProblemCollector() { setProblemSink({}); }

    std::vector<KyraxProblem> taken()
    {
        std::lock_guard lock(m);
        return problems;
    }

private:
    std::mutex m;
    std::vector<KyraxProblem> problems;
};

void connectIgnoringRefusal(KyraxNetwork& network)
{
    try {
        network.Connect();
    } catch (const std::exception&) {
        // A refused connect may also throw; the report is what is tested here.
    }
}

struct ProblemCase {
    const char* situation;
    // Connects a network with index 7 named "line 7" into the situation.
    std::function<void()> connect;
    std::vector<std::string> expected;
};

TEST(ProblemReport, ConnectionProblemsReachTheSinkWithTheirNetwork)
{
    LoopbackPort refusing(false);
    LoopbackPort silent(true);
    SilentPty pty;
    const std::vector<ProblemCase> cases = {
        {"connection refused",
         [&] {
             KyraxNetworkVIVED network(7, "line 7", "127.0.0.1", refusing.number);
             connectIgnoringRefusal(network);
         },
         {"Unable to connect to ethim 111"}},
        {"address that is no address",
         [] {
             KyraxNetworkVIVED network(7, "line 7", "not an address");
             connectIgnoringRefusal(network);
         },
         {"Unable to connect to VIVED, address lookup failed."}},
        {"serial port that does not exist",
         [] {
             KyraxNetworkRS232 network(7, "line 7", "/nonexistent/ttyKYRAX", 9600);
             connectIgnoringRefusal(network);
         },
         {"Unable to open /nonexistent/ttyKYRAX"}},
        {"serial line no controller answers on",
         [&] {
             KyraxNetworkRS232 network(7, "line 7", pty.path, 9600);
             connectIgnoringRefusal(network);
         },
         {"Controller GetInfo Failed"}},
        {"ethernet controller that accepts and never answers",
         [&] {
             KyraxNetworkVIVED network(7, "line 7", "127.0.0.1", silent.number);
             connectIgnoringRefusal(network);
         },
         {"Controller GetInfo Failed", "Unable to communicate with ethim. Sockets error number: 110"}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.situation);
        ProblemCollector collector;
        c.connect();
        const std::vector<KyraxProblem> problems = collector.taken();
        ASSERT_EQ(problems.size(), c.expected.size());
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].Text, c.expected[i]);
            EXPECT_EQ(problems[i].NetworkIndex, 7);
            EXPECT_EQ(problems[i].NetworkName, "line 7");
        }
    }
}

TEST(ProblemReport, WithoutASinkProblemsGoToStandardErrorAsLines)
{
    setProblemSink({});
    testing::internal::CaptureStderr();
    {
        KyraxNetworkRS232 network(2, "bench", "/nonexistent/ttyKYRAX", 9600);
        connectIgnoringRefusal(network);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open /nonexistent/ttyKYRAX\n");
}

TEST(ProblemReport, RemovingTheSinkRestoresStandardError)
{
    {
        ProblemCollector collector;
        ReportProblem(nullptr, "taken by the sink");
        ASSERT_EQ(collector.taken().size(), 1u);
        EXPECT_EQ(collector.taken()[0].NetworkIndex, -1);
        EXPECT_EQ(collector.taken()[0].NetworkName, "");
    }
    testing::internal::CaptureStderr();
    ReportProblem(nullptr, "back on standard error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back on standard error\n");
}

// Sinks come and go while another thread reports: every report reaches
// either a sink or standard error, and a removed sink is never called after
// its removal returns (the collector it writes to is gone by then).
TEST(ProblemReport, SinksCanBeReplacedWhileAnotherThreadReports)
{
    constexpr int Reports = 2000;
    std::atomic<int> taken{0};
    testing::internal::CaptureStderr();
    std::thread reporter([] {
        for (int i = 0; i < Reports; ++i)
            ReportProblem(nullptr, "x");
    });
    for (int round = 0; round < 200; ++round) {
        auto counter = std::make_unique<std::atomic<int>>(0);
        setProblemSink([&counter = *counter](const KyraxProblem&) { counter.fetch_add(1); });
        setProblemSink({});
        taken += counter->load();
    }
    reporter.join();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken.load() + static_cast<int>(written.size() / 2), Reports);
}

} // namespace
