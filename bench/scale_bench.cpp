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
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// kyrax-sim in a child process, serving the bench from a scratch directory.
class SimulatorProcess {
public:
    explicit SimulatorProcess(const Options& options)
    {
        char pattern[] = "/tmp/kyrax-scalebench-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error(std::string("cannot make a scratch directory: ") + std::strerror(errno));
        directory = pattern;
        const std::string benchPath = directory + "/bench.json";
        std::ofstream(benchPath) << benchJson(options);
        controlPath = directory + "/control.sock";

        int output[2];
        if (::pipe(output) != 0)
            throw std::runtime_error("cannot make a pipe for kyrax-sim's output");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::close(output[1]);
            ::execl(KYRAX_SIM_PROGRAM, KYRAX_SIM_PROGRAM, "--bench", benchPath.c_str(), "--control",
                    controlPath.c_str(), static_cast<char*>(nullptr));
            std::perror("exec kyrax-sim");
            std::_Exit(127);
        }
        ::close(output[1]);
        const std::string served = readServed(output[0]);
        ::close(output[0]);
        for (int n = 0; n < options.networks; ++n) {
            const int port = tcpPort(served, controllerName(n), controllerAddress(n));
            if (port <= 0) {
                stop();
                throw std::runtime_error("kyrax-sim did not say where " + controllerName(n) + " listens");
            }
            ports.push_back(port);
        }
    }
    ~SimulatorProcess()
    {
        stop();
        ::unlink((directory + "/bench.json").c_str());
        ::rmdir(directory.c_str());
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    int Port(int network) const { return ports.at(std::size_t(network)); }

    // The simulator's CPU time so far (user and system), from /proc.
    double CpuSeconds() const { return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

    int Threads() const { return taskCount("/proc/" + std::to_string(pid) + "/task"); }

    // The CPU time so far of each of the simulator's threads, by thread id:
    // one thread serves every simulated bus, so its share shows whether the
    // simulator is the limit.
    std::map<std::string, double> ThreadCpuSeconds() const
    {
        std::map<std::string, double> seconds;
        const std::string directory = "/proc/" + std::to_string(pid) + "/task";
        DIR* tasks = ::opendir(directory.c_str());
        if (tasks == nullptr)
            return seconds;
        while (const dirent* task = ::readdir(tasks))
            if (task->d_name[0] != '.')
                seconds[task->d_name] = statCpuSeconds(directory + "/" + task->d_name + "/stat");
        ::closedir(tasks);
        return seconds;
    }

    // One command on the control socket; returns the reply after "ok".
    std::string Control(const std::string& command) const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", controlPath.c_str());
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot reach kyrax-sim's control socket");
        }
        const std::string line = command + "\n";
        [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string reply;
        char chunk[512];
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, 5000) > 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            reply.append(chunk, std::size_t(n));
        }
        ::close(fd);
        if (reply.compare(0, 3, "ok\n") != 0)
            throw std::runtime_error("kyrax-sim refused \"" + command + "\": " + reply);
        return reply.substr(3);
    }

    // User and system time of a /proc/.../stat file, in seconds.
    static double statCpuSeconds(const std::string& path)
    {
        std::string stat;
        std::getline(std::ifstream(path), stat);
        // The fields after the command name, which sits in parentheses and
        // may hold spaces: state is field 3, utime 14, stime 15.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size())
            return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14)
                utime = std::strtoull(field.c_str(), nullptr, 10);
            if (index == 15) {
                stime = std::strtoull(field.c_str(), nullptr, 10);
                break;
            }
        }
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }

    static int taskCount(const std::string& directory)
    {
        DIR* tasks = ::opendir(directory.c_str());
        if (tasks == nullptr)
            return 0;
        int count = 0;
        while (const dirent* task = ::readdir(tasks))
            if (task->d_name[0] != '.')
                ++count;
        ::closedir(tasks);
        return count;
    }

private:
    // Reads kyrax-sim's start-up lines ("  net0 (ethernet): 127.0.0.10:PORT,
    // ...") until the control line; 10 s at most.
    static std::string readServed(int fd)
    {
        std::string text;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (text.find("control:") == std::string::npos && Clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, std::size_t(n));
        }
        return text;
    }
    static int tcpPort(const std::string& text, const std::string& name, const std::string& address)
    {
        const std::string marker = " " + name + " (ethernet): " + address + ":";
        const std::size_t at = text.find(marker);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string directory;
    std::string controlPath;
    pid_t pid = -1;
    std::vector<int> ports;
};

// A value of the simulator's "dynamic CTL" report ("samples 1234").
long long reportValue(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    throw std::runtime_error("kyrax-sim's dynamic report has no " + key);
}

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
void connectAll(KyraxServer& server, const SimulatorProcess& simulator, const Options& options)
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
long long collectEverywhere(KyraxServer& server, const SimulatorProcess& simulator, const Options& options)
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

    const int threadsBefore = SimulatorProcess::taskCount("/proc/self/task");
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
        peakThreads = std::max(peakThreads, SimulatorProcess::taskCount("/proc/self/task"));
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
        const long long sentSamples = reportValue(report, "samples");
        intervalNs = reportValue(report, "interval-ns");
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
long long readSingles(KyraxServer& server, const SimulatorProcess& simulator, const Options& options, int count)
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
    SimulatorProcess simulator(options);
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
