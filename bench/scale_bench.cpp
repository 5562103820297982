// Many Ethernet networks at once, served by one kyrax-sim in a process of its
// own: every "ETH2" controller listens on a loopback address of its own
// (127.0.0.10, .11, ...) with its modules behind it.
//
// 1. A dynamic collection on every network at once (KyraxServer's
//    StartAllDynamic / StopAllDynamic), Dynamic2Custom with interval 0 at
//    UltraHigh (the fastest the bus allows), for --seconds. The simulator
//    numbers its readings (module m reports at sample k the value
//    (k + 1000 m) mod 0x200000), so a lost or damaged reading shows. Reports
//    readings lost, the library's CPU per second of collection, and the
//    threads (/proc/self/task) and resident memory (/proc/self/status) at
//    the peak. The collections keep every reading until stopped, so the
//    memory grows with --seconds (about 8 bytes a reading).
// 2. Single readings: one thread per network, each reading the first module
//    of its own network as fast as it can, for 1, 2, 4, ... networks.
//    Reports readings per second beside the CPU the library (this process)
//    and the simulator (its process and its busiest thread) spent, and the
//    machine's idle share. The simulator serves every bus from one thread:
//    that thread near 100 % makes the simulator the limit; no idle time left
//    makes the machine's cores the limit, shared by both.
//
//   scale_bench [--seconds S] [--networks N] [--modules M] [--read-seconds R]
//
// Defaults: 60 s of collection on 32 networks of 4 modules, 5 s per step of
// single readings. `--seconds 5` makes a smoke run.
#include "KyraxDynamic.h"
#include "KyraxDynamicData.h"
#include "KyraxModule.h"
#include "KyraxNetworkVIVED.h"
#include "KyraxServer.h"
#include "SimulatorProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KyraxLibrary;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t SequenceModulus = 0x200000;
constexpr std::uint32_t SequenceModuleStep = 1000;
constexpr int FirstAddressByte = 10;
constexpr int MaxNetworks = 200;

struct Options {
    double seconds = 60;
    int networks = 32;
    int modules = 4;
    double readSeconds = 5;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc) {
            const char* value = argv[i + 1];
            if (arg == "--seconds") {
                options.seconds = std::atof(value);
                ++i;
                continue;
            }
            if (arg == "--networks") {
                options.networks = std::atoi(value);
                ++i;
                continue;
            }
            if (arg == "--modules") {
                options.modules = std::atoi(value);
                ++i;
                continue;
            }
            if (arg == "--read-seconds") {
                options.readSeconds = std::atof(value);
                ++i;
                continue;
            }
        }
        throw std::runtime_error(
            "usage: scale_bench [--seconds S] [--networks N] [--modules M] [--read-seconds R]");
    }
    if (options.seconds <= 0 || options.readSeconds <= 0 || options.networks < 1 ||
        options.networks > MaxNetworks || options.modules < 1 || options.modules > 31)
        throw std::runtime_error("--seconds and --read-seconds must be above 0, --networks between 1 and " +
                                 std::to_string(MaxNetworks) + ", --modules between 1 and 31");
    return options;
}

std::string controllerName(int network) { return "net" + std::to_string(network); }

std::string controllerAddress(int network)
{
    return "127.0.0." + std::to_string(FirstAddressByte + network);
}

std::string benchJson(const Options& options)
{
    std::ostringstream out;
    out << R"({"controllers": [)";
    for (int n = 0; n < options.networks; ++n) {
        out << (n ? ",\n " : "\n ") << R"({"name": ")" << controllerName(n) << R"(", "kind": "ethernet", "address": ")"
            << controllerAddress(n)
            << R"(", "port": 0, "type": "ETH2", "versionWord": 210, "moduleLimit": "L31", "traceLimit": 100,)"
            << R"( "sequenceReadings": true, "modules": [)";
        for (int m = 0; m < options.modules; ++m) {
            char identity[32];
            std::snprintf(identity, sizeof identity, "K%03dDP%04d", n % 1000, m + 1);
            out << (m ? ", " : "") << R"({"kind": "DP", "identity": ")" << identity << R"(", "pingSlot": )" << m
                << "}";
        }
        out << "]}";
    }
    out << "]}\n";
    return out.str();
}

// kyrax-sim serving every network's "ETH2" controller.
class ServedBench : public kyraxbench::SimulatorProcess {
public:
    explicit ServedBench(const Options& options) : SimulatorProcess(benchJson(options), "kyrax-scalebench")
    {
        for (int n = 0; n < options.networks; ++n) {
            const int port = tcpPort(Served(), controllerName(n), controllerAddress(n));
            if (port <= 0)
                throw std::runtime_error("kyrax-sim did not say where " + controllerName(n) + " listens");
            ports.push_back(port);
        }
    }

    int Port(int network) const { return ports.at(std::size_t(network)); }

private:
    // From "  net0 (ethernet): 127.0.0.10:PORT, ...".
    static int tcpPort(const std::string& text, const std::string& name, const std::string& address)
    {
        const std::string marker = " " + name + " (ethernet): " + address + ":";
        const std::size_t at = text.find(marker);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
    }

    std::vector<int> ports;
};

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A "VmRSS:   1234 kB" line of /proc/self/status, in kB.
long long statusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    return 0;
}

// Idle and total time of all the machine's cores so far, in clock ticks
// (the "cpu" line of /proc/stat): other work on a shared machine shows as
// missing idle time.
struct MachineTicks {
    unsigned long long idle = 0;
    unsigned long long total = 0;
};

MachineTicks machineTicks()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    MachineTicks ticks;
    unsigned long long value = 0;
    for (int field = 0; field < 8 && stat >> value; ++field) {
        ticks.total += value;
        if (field == 3 || field == 4) // idle, iowait
            ticks.idle += value;
    }
    return ticks;
}

double busiestThreadSeconds(const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    double busiest = 0;
    for (const auto& [thread, seconds] : after) {
        const auto earlier = before.find(thread);
        busiest = std::max(busiest, seconds - (earlier == before.end() ? 0 : earlier->second));
    }
    return busiest;
}

struct Check {
    long long samples = 0;
    long long wrong = 0; // readings that are not the sequence's next value
};

// Walks the collected samples: sample k must hold (k + 1000 m) mod 0x200000
// for module m, whatever was lost or repeated before it.
Check checkSequence(const KyraxDynamicData& data)
{
    Check check;
    check.samples = data.ReadingCount();
    for (int k = 0; k < data.ReadingCount(); ++k)
        for (int m = 0; m < data.ModuleCount(); ++m) {
            const std::uint32_t expected =
                (std::uint32_t(k) + SequenceModuleStep * std::uint32_t(m)) % SequenceModulus;
            if (data.GetReadingErrorStatus(m, k) != eKyraxErrors::NoError ||
                std::uint32_t(data.GetReadingInCounts(m, k)) != expected)
                ++check.wrong;
        }
    return check;
}

// Connects and pings every network, each on a thread of its own: a ping
// keeps the bus's fixed pauses, so one network after the other would take
// seconds per network.
void connectAll(KyraxServer& server, const ServedBench& simulator, const Options& options)
{
    std::vector<std::unique_ptr<KyraxNetwork>> networks(std::size_t(options.networks));
    std::vector<std::string> problems(std::size_t(options.networks));
    std::vector<std::thread> connecting;
    for (int n = 0; n < options.networks; ++n)
        connecting.emplace_back([&, n] {
            try {
                auto network = std::make_unique<KyraxNetworkVIVED>(n, controllerName(n), controllerAddress(n),
                                                                   simulator.Port(n));
                network->Connect();
                if (!network->IsConnected())
                    throw std::runtime_error("did not connect to kyrax-sim");
                const int found = network->Ping();
                if (found != options.modules)
                    throw std::runtime_error("ping found " + std::to_string(found) + " modules, not " +
                                             std::to_string(options.modules));
                network->setNetSpeed(eNetSpeed::UltraHigh);
                networks[std::size_t(n)] = std::move(network);
            } catch (const std::exception& e) {
                problems[std::size_t(n)] = e.what();
            }
        });
    for (std::thread& thread : connecting)
        thread.join();
    for (int n = 0; n < options.networks; ++n) {
        if (!problems[std::size_t(n)].empty())
            throw std::runtime_error(controllerName(n) + ": " + problems[std::size_t(n)]);
        server.Networks()->AddNetwork(std::move(networks[std::size_t(n)]));
    }
}

// Phase 1: every network collecting at once. Returns the readings lost or
// out of sequence.
long long collectEverywhere(KyraxServer& server, const ServedBench& simulator, const Options& options)
{
    KyraxNetworks& networks = *server.Networks();
    for (int n = 0; n < options.networks; ++n) {
        KyraxDynamic* dynamic = networks.Network(unsigned(n))->Dynamic();
        dynamic->setNumberOfModules(options.modules);
        dynamic->setDynamicRate(eDynamicRate::Dynamic2Custom);
        dynamic->setDynamicInterval(0);
        dynamic->setCollectionSize(0);
        dynamic->setEnabled(true);
        dynamic->Prepare();
    }

    const int threadsBefore = kyraxbench::taskCount("/proc/self/task");
    const long long residentBefore = statusKilobytes("VmRSS");
    const double cpuBefore = processCpuSeconds();
    const double simulatorCpuBefore = simulator.CpuSeconds();
    const auto started = Clock::now();
    const auto until =
        started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    server.StartAllDynamic();
    int peakThreads = 0;
    long long peakResident = 0;
    // Looks at threads and memory a few times a second; the look itself is
    // a few hundred microseconds of this process's CPU per second.
    while (Clock::now() < until) {
        peakThreads = std::max(peakThreads, kyraxbench::taskCount("/proc/self/task"));
        peakResident = std::max(peakResident, statusKilobytes("VmRSS"));
        std::this_thread::sleep_until(std::min(until, Clock::now() + std::chrono::milliseconds(250)));
    }
    const double cpuAtStop = processCpuSeconds();
    const double simulatorCpuAtStop = simulator.CpuSeconds();
    const double collected = std::chrono::duration<double>(Clock::now() - started).count();
    server.StopAllDynamic();
    // The networks stop one after the other and stream until each one's
    // turn: rates count from the first start to the last stop.
    const double streamed = std::chrono::duration<double>(Clock::now() - started).count();

    long long sent = 0;
    long long collectedSamples = 0;
    long long lost = 0;
    long long wrong = 0;
    long long fewestSamples = -1;
    long long intervalNs = 0;
    for (int n = 0; n < options.networks; ++n) {
        const KyraxDynamic* dynamic = networks.Network(unsigned(n))->Dynamic();
        const std::string report = simulator.Control("dynamic " + controllerName(n));
        const long long sentSamples = kyraxbench::reportValue(report, "samples");
        intervalNs = kyraxbench::reportValue(report, "interval-ns");
        const Check check = checkSequence(*dynamic->DynamicData());
        sent += sentSamples * options.modules;
        collectedSamples += check.samples;
        lost += (sentSamples - check.samples) * options.modules;
        wrong += check.wrong;
        fewestSamples = fewestSamples < 0 ? check.samples : std::min(fewestSamples, check.samples);
        if (dynamic->DynamicData()->CollectionStatus() != 0 || sentSamples != check.samples || check.wrong != 0)
            std::printf("  %s: sent %lld samples, collected %lld, out of sequence %lld, collection status %d\n",
                        controllerName(n).c_str(), sentSamples, check.samples, check.wrong,
                        dynamic->DynamicData()->CollectionStatus());
    }
    const long long readings = collectedSamples * options.modules;
    std::printf("dynamic collection on %d Ethernet networks at once: %d modules each, Dynamic2Custom, interval 0, "
                "UltraHigh, %.1f s until the stop\n",
                options.networks, options.modules, collected);
    std::printf("  readings sent by the controllers %lld, collected %lld\n", sent, readings);
    std::printf("  readings lost %lld, readings out of sequence %lld (goal 0)\n", lost, wrong);
    std::printf("  readings/s %.0f in all, %.0f per network over %.1f s from the first start to the last stop "
                "(slowest network %.0f samples/s; the rate's interval of %lld ns allows %.0f)\n",
                double(readings) / streamed, double(readings) / streamed / options.networks, streamed,
                double(fewestSamples) / streamed, intervalNs, intervalNs > 0 ? 1e9 / double(intervalNs) : 0.0);
    std::printf("  library CPU per second of collection: %.1f ms (%.2f ms per network); simulator %.1f ms\n",
                1000 * (cpuAtStop - cpuBefore) / collected,
                1000 * (cpuAtStop - cpuBefore) / collected / options.networks,
                1000 * (simulatorCpuAtStop - simulatorCpuBefore) / collected);
    std::printf("  threads: %d before, %d at the peak; resident memory: %lld kB before, %lld kB at the peak "
                "(VmHWM %lld kB)\n",
                threadsBefore, peakThreads, residentBefore, peakResident, statusKilobytes("VmHWM"));
    std::fflush(stdout);
    return lost + wrong;
}

// Phase 2: `count` threads, each reading the first module of its own network
// as fast as it can. Returns the readings that failed.
long long readSingles(KyraxServer& server, const ServedBench& simulator, const Options& options, int count)
{
    std::atomic<bool> stopping{false};
    std::vector<long long> readings(std::size_t(count), 0);
    std::vector<long long> failures(std::size_t(count), 0);
    std::vector<std::thread> readers;

    const double cpuBefore = processCpuSeconds();
    const double simulatorCpuBefore = simulator.CpuSeconds();
    const auto simulatorThreadsBefore = simulator.ThreadCpuSeconds();
    const MachineTicks machineBefore = machineTicks();
    const auto started = Clock::now();
    for (int n = 0; n < count; ++n)
        readers.emplace_back([&, n] {
            KyraxModule* module = server.Networks()->Network(unsigned(n))->GetModule(0);
            while (!stopping.load(std::memory_order_relaxed)) {
                try {
                    module->ReadingInCounts();
                    ++readings[std::size_t(n)];
                } catch (const std::exception&) {
                    ++failures[std::size_t(n)];
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(options.readSeconds));
    stopping = true;
    for (std::thread& reader : readers)
        reader.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double libraryCpu = processCpuSeconds() - cpuBefore;
    const double simulatorCpu = simulator.CpuSeconds() - simulatorCpuBefore;
    const double simulatorBusiest = busiestThreadSeconds(simulatorThreadsBefore, simulator.ThreadCpuSeconds());
    const MachineTicks machineAfter = machineTicks();
    const double machineIdle = machineAfter.total == machineBefore.total
                                   ? 0
                                   : double(machineAfter.idle - machineBefore.idle) /
                                         double(machineAfter.total - machineBefore.total);

    long long total = 0;
    long long failed = 0;
    for (int n = 0; n < count; ++n) {
        total += readings[std::size_t(n)];
        failed += failures[std::size_t(n)];
    }
    std::printf("  %2d network%s %7.0f readings/s %6.0f per network | library CPU %4.0f %% | simulator CPU %4.0f %%,"
                " its busiest thread %4.0f %% | machine idle %3.0f %% | failed %lld\n",
                count, count == 1 ? " " : "s", double(total) / elapsed, double(total) / elapsed / count,
                100 * libraryCpu / elapsed, 100 * simulatorCpu / elapsed, 100 * simulatorBusiest / elapsed,
                100 * machineIdle, failed);
    std::fflush(stdout);
    return failed;
}

int run(const Options& options)
{
    ServedBench simulator(options);
    KyraxServer server;
    connectAll(server, simulator, options);
    const long long faults = collectEverywhere(server, simulator, options);

    std::printf("single readings, one thread per network, %.1f s per step (CPU in %% of one core; this machine "
                "has %u; the simulator runs %d threads; machine idle in %% of all cores)\n",
                options.readSeconds, std::thread::hardware_concurrency(), simulator.Threads());
    long long failed = 0;
    for (int count = 1;; count *= 2) {
        failed += readSingles(server, simulator, options, std::min(count, options.networks));
        if (count >= options.networks)
            break;
    }
    return faults == 0 && failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "scale_bench: " << e.what() << "\n";
        return 2;
    }
}
