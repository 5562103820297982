// Single module readings through the Ethernet and serial transports, each
// next to a raw request/answer loop with the same frame sizes on the same
// simulated controller: the raw loop is the ceiling the library is measured
// against.
#include "KyraxExchange.h"
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"

#include <kyraxsim/Simulator.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace KyraxLibrary;

namespace {

// The second reading command: "L", address; answer "L" and 4 bytes.
const unsigned char ReadPayload[] = {'L', 1};
constexpr int ReadAnswer = 5;
const unsigned char ReadFrame[] = {0x02, ReadAnswer, 2, 'L', 1};

kyraxsim::Bench benchWith(kyraxsim::ControllerKind kind)
{
    kyraxsim::ModuleSpec probe;
    probe.kind = kyraxsim::ModuleKind::DP;
    probe.identity = "DPBENCH001";
    probe.address = 1;
    kyraxsim::ControllerSpec controller;
    controller.name = "bench";
    controller.kind = kind;
    controller.address = "127.0.0.9";
    controller.identity = "BENCHCTRL1";
    controller.typeCode = kind == kyraxsim::ControllerKind::RS232 ? "232I" : "ETH2";
    controller.modules = {probe};
    return kyraxsim::Bench{{controller}};
}

void libraryReadings(benchmark::State& state, KyraxNetwork& network)
{
    if (!network.IsConnected()) {
        state.SkipWithError("the network did not connect");
        return;
    }
    ModuleCommand command;
    command.Payload = ReadPayload;
    command.PayloadLength = sizeof ReadPayload;
    command.ReplyLength = ReadAnswer;
    for (auto _ : state) {
        const ModuleCommandReply reply = ExchangeModuleCommand(network.Configuration(), command, 0);
        if (reply.Status != 0 || reply.Length != ReadAnswer) {
            state.SkipWithError("a reading failed");
            return;
        }
        benchmark::DoNotOptimize(reply.Data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Blocking request/answer on a descriptor: write the frame, read `answer`
// bytes.
void rawReadings(benchmark::State& state, int fd, std::size_t answer)
{
    unsigned char buffer[64];
    for (auto _ : state) {
        if (::write(fd, ReadFrame, sizeof ReadFrame) != ssize_t(sizeof ReadFrame)) {
            state.SkipWithError("write failed");
            return;
        }
        std::size_t got = 0;
        while (got < answer) {
            const ssize_t n = ::read(fd, buffer + got, answer - got);
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            got += std::size_t(n);
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EthernetLibrary(benchmark::State& state)
{
    kyraxsim::Simulator sim(benchWith(kyraxsim::ControllerKind::Ethernet));
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("bench");
    KyraxNetworkVIVED network(0, "bench", controller.ipAddress(), controller.tcpPort());
    network.Connect();
    // The connect's bus reset took the probe's address; it keeps one again.
    controller.module(0).setAddress(1);
    libraryReadings(state, network);
}

void BM_EthernetRaw(benchmark::State& state)
{
    kyraxsim::Simulator sim(benchWith(kyraxsim::ControllerKind::Ethernet));
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("bench");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(controller.tcpPort()));
    ::inet_pton(AF_INET, controller.ipAddress().c_str(), &peer.sin_addr);
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    // Header (status, length), the answer, the 2-byte trailer.
    rawReadings(state, fd, 2 + ReadAnswer + 2);
    ::close(fd);
}

void BM_SerialLibrary(benchmark::State& state)
{
    kyraxsim::Simulator sim(benchWith(kyraxsim::ControllerKind::RS232));
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("bench");
    KyraxNetworkRS232 network(0, "bench", controller.ptySlavePath(), 115200);
    network.Connect();
    controller.module(0).setAddress(1);
    libraryReadings(state, network);
}

void BM_SerialRaw(benchmark::State& state)
{
    kyraxsim::Simulator sim(benchWith(kyraxsim::ControllerKind::RS232));
    sim.start();
    const int fd = ::open(sim.controller("bench").ptySlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    rawReadings(state, fd, 2 + ReadAnswer);
    ::close(fd);
}

// The two loops above run one after the other, each on a machine whose load
// may change in between. Here both share one simulated controller and one
// pseudo-terminal, in alternating blocks of exchanges: every block pair meets
// the same load, and the median of the pairs' ratios is the library's share
// of the raw rate.
void BM_SerialLibraryBesideRaw(benchmark::State& state)
{
    constexpr int Block = 200;
    using Clock = std::chrono::steady_clock;
    kyraxsim::Simulator sim(benchWith(kyraxsim::ControllerKind::RS232));
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("bench");
    KyraxNetworkRS232 network(0, "bench", controller.ptySlavePath(), 115200);
    network.Connect();
    controller.module(0).setAddress(1);
    // The terminal keeps the library's raw settings (VMIN 0, VTIME 10); on
    // this blocking descriptor a read returns as soon as bytes are there, as
    // in the raw loop above.
    const int fd = ::open(controller.ptySlavePath().c_str(), O_RDWR | O_NOCTTY);
    if (!network.IsConnected() || fd < 0) {
        state.SkipWithError("cannot reach the simulated controller");
        return;
    }
    ModuleCommand command;
    command.Payload = ReadPayload;
    command.PayloadLength = sizeof ReadPayload;
    command.ReplyLength = ReadAnswer;
    std::vector<double> ratios;
    Clock::duration libraryTime{};
    Clock::duration rawTime{};
    for (auto _ : state) {
        const auto libraryStart = Clock::now();
        for (int i = 0; i < Block; ++i) {
            const ModuleCommandReply reply = ExchangeModuleCommand(network.Configuration(), command, 0);
            if (reply.Status != 0 || reply.Length != ReadAnswer) {
                state.SkipWithError("a reading failed");
                ::close(fd);
                return;
            }
        }
        const auto rawStart = Clock::now();
        unsigned char buffer[64];
        for (int i = 0; i < Block; ++i) {
            if (::write(fd, ReadFrame, sizeof ReadFrame) != ssize_t(sizeof ReadFrame)) {
                state.SkipWithError("write failed");
                ::close(fd);
                return;
            }
            std::size_t got = 0;
            while (got < std::size_t(2 + ReadAnswer)) {
                const ssize_t n = ::read(fd, buffer + got, 2 + ReadAnswer - got);
                if (n <= 0) {
                    state.SkipWithError("read failed");
                    ::close(fd);
                    return;
                }
                got += std::size_t(n);
            }
        }
        const auto rawEnd = Clock::now();
        libraryTime += rawStart - libraryStart;
        rawTime += rawEnd - rawStart;
        ratios.push_back(std::chrono::duration<double>(rawEnd - rawStart).count() /
                         std::chrono::duration<double>(rawStart - libraryStart).count());
    }
    ::close(fd);
    const double blocks = double(ratios.size());
    state.counters["library_per_s"] = blocks * Block / std::chrono::duration<double>(libraryTime).count();
    state.counters["raw_per_s"] = blocks * Block / std::chrono::duration<double>(rawTime).count();
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["library_share"] = ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(BM_EthernetLibrary)->UseRealTime();
BENCHMARK(BM_EthernetRaw)->UseRealTime();
BENCHMARK(BM_SerialLibrary)->UseRealTime();
BENCHMARK(BM_SerialRaw)->UseRealTime();
BENCHMARK(BM_SerialLibraryBesideRaw)->UseRealTime()->MinTime(5);
