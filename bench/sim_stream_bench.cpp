// Sustained readings per second of kyrax-sim's dynamic stream, read by a
// plain socket client: the fastest bus rate (Dynamic2Custom at UltraHigh with
// 31 modules, about 57,000 readings/s) and Rate4K with 8 modules. Process CPU
// time against real time shows what the stream costs the simulator (the client
// only reads).
#include <kyraxsim/Simulator.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each stream packet is read as exactly this many bytes, so the loop in streamReadings depends on
// the simulator sending packets of this fixed size.
constexpr std::size_t PacketSize = 1460;

// A blocking TCP connection to the simulator's controller port on the loopback address. The
// destructor closes the descriptor, so copies are deleted to keep a single owner.
class Client {
public:
    explicit Client(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        // The fd_ < 0 test comes first, so connect is never called on a socket that failed to
        // open.
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot connect to the simulator on port " + std::to_string(port));
        }
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void send(const Bytes& bytes)
    {
        // A short write counts as a failure, just like an error; the rest of the bytes is not
        // retried.
        if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write to the simulator failed");
        }
    }

    // Exactly count bytes, or an exception when they do not come within 3 s.
    Bytes read(std::size_t count)
    {
        Bytes out(count);
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (done < count) {
            // The time left is worked out again on every pass, so the 3 s covers the whole read
            // and not each poll. After 2.9 s, for example, poll waits at most 100 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // left is checked before poll so that poll never gets a zero or negative timeout. A
            // poll result of 0 (timed out) and a negative result (error) both throw.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                throw std::runtime_error("the simulator sent " + std::to_string(done) + " of " +
                                         std::to_string(count) + " bytes");
            }
            // read may return fewer bytes than asked for, and the loop carries on from done. A
            // return of 0 means the peer closed the connection.
            const ssize_t n = ::read(fd_, out.data() + done, count - done);
            if (n <= 0) {
                throw std::runtime_error("the simulator closed the connection");
            }
            done += static_cast<std::size_t>(n);
        }
        return out;
    }

    // A module command with a reply of known length; the reply's data.
    Bytes ask(const Bytes& payload, std::size_t replyLength)
    {
        // The frame is 0x02, the reply length and the payload length, each cut to one byte, then
        // the payload. The reply is read as 2 header bytes, replyLength data bytes and 2 trailer
        // bytes, and only the data bytes are returned. A 6-byte payload with replyLength 2 sends 9
        // bytes and reads 6.
        Bytes frame{0x02, static_cast<std::uint8_t>(replyLength), static_cast<std::uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        send(frame);
        const Bytes answer = read(2 + replyLength + 2);  // header, data, trailer
        return Bytes(answer.begin() + 2, answer.end() - 2);
    }

private:
    int fd_ = -1;
};

// Builds a 13-byte command: 'X', 0x01 and the rate, then collectionSize little-endian in four
// bytes, four zero bytes, the module count as one byte, and a zero. For example, 1840 is 0x0730,
// so its bytes are 30 07 00 00.
Bytes startCommand(std::uint8_t rate, std::uint32_t collectionSize, int modules)
{
    Bytes b{'X', 0x01, rate};
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(collectionSize >> (8 * i)));
    }
    b.insert(b.end(), {0, 0, 0, 0, static_cast<std::uint8_t>(modules), 0});
    return b;
}

// Each iteration collects one second's worth of samples.
void streamReadings(benchmark::State& state, std::uint8_t rate, int modules, bool ultraHigh,
                    std::uint32_t samplesPerSecond)
{
    // One simulated Ethernet controller with `modules` modules at addresses 1 to modules, each
    // with its own identity.
    kyraxsim::ControllerSpec controller;
    controller.name = "stream";
    controller.kind = kyraxsim::ControllerKind::Ethernet;
    controller.typeCode = "ETH2";
    controller.sequenceReadings = true;
    for (int i = 0; i < modules; ++i) {
        kyraxsim::ModuleSpec probe;
        probe.identity = "DPSTRM" + std::to_string(1000 + i);
        probe.address = i + 1;
        controller.modules.push_back(probe);
    }
    kyraxsim::Simulator sim(kyraxsim::Bench{{controller}});
    sim.start();
    Client client(sim.controller("stream").tcpPort());
    const auto n = static_cast<std::uint8_t>(modules);
    // Only for the UltraHigh case, and before the per-module setup below. Each module gets the 'V'
    // command with 42, and its 2-byte reply is awaited. Then the 'W' frame and the 0x0A frame go
    // out, and a 4-byte answer is read before anything else is sent.
    if (ultraHigh) {
        for (std::uint8_t a = 1; a <= n; ++a) {
            client.ask({'V', a, 42, 0, 0, 0}, 2);
        }
        client.send({0x00, 3, 'W', 0, 10});  // every module switches speed
        client.send({0x0A, 0x08, 0x06});
        client.read(4);
    }
    // Each module in turn gets 'V' with 63 and the module count, and its reply is awaited before
    // the next module.
    for (std::uint8_t a = 1; a <= n; ++a) {
        client.ask({'V', a, 63, 0, n, 0}, 2);
    }
    std::uint64_t readings = 0;
    // One iteration sends one start command and reads packets until the last one of the collection
    // arrives. The timed part is therefore one collection, about a second given samplesPerSecond.
    for (auto _ : state) {
        client.send(startCommand(rate, samplesPerSecond, modules));
        for (;;) {
            const Bytes packet = client.read(PacketSize);
            // Bytes 12 and 13 are a little-endian count that is multiplied by the module count.
            // For example, 0x30 0x00 with 31 modules adds 48 × 31 = 1488 readings.
            readings += (packet[12] | packet[13] << 8) * static_cast<std::uint64_t>(modules);
            // A nonzero byte 2 ends the collection. That packet's count has already been added.
            if (packet[2] != 0) {
                break;
            }
        }
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time, giving
    // readings per second over all five iterations.
    state.counters["readings_per_s"] = benchmark::Counter(static_cast<double>(readings), benchmark::Counter::kIsRate);
    sim.stop();
}

void BM_Dynamic2CustomUltraHigh31Modules(benchmark::State& state)
{
    // One sample takes 17.2 us × 31 + 10 us = 543.2 us, about 1841 samples/s. So 1840 samples last
    // about a second, which is 1840 × 31 = 57,040 readings.
    streamReadings(state, 3, 31, true, 1840);  // 17.2 us * 31 + 10 us a sample
}

void BM_Rate4K8Modules(benchmark::State& state)
{
    // 4000 samples of 8 modules is 32,000 readings per iteration.
    streamReadings(state, 0, 8, false, 4000);
}

}  // namespace

// Real time is used because the work happens on the simulator's threads. Process CPU time adds up
// all threads of the process, which here are mostly the simulator's.
BENCHMARK(BM_Dynamic2CustomUltraHigh31Modules)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rate4K8Modules)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
