// Dynamic stream end to end at the fastest rate the bus allows, over each
// streaming transport in turn in the same run: an "ETH2" Ethernet controller
// and a USB controller (firmware 1.18: numbered, CRC-checked polls) behind
// its simulated bridge, both served by kyrax-sim in a process of its own, 31
// modules at UltraHigh, Dynamic2Custom with the rate's own interval, collected
// until stopped. The simulator numbers its readings (module m reports at
// sample k the value (k + 1000 m) mod 0x200000), so every collected reading
// can be checked.
//
// Reports per transport the readings the controller sent and the library
// lost, readings per second, and the CPU time this process (the library's
// stream reader and decoder; the main thread only waits) spent per second of
// collection.
//
//   dynamic_stream_bench [--seconds S] [--modules N]
#include "KyraxDynamic.h"
#include "KyraxDynamicData.h"
#include "KyraxNetworkVIVED.h"
#include "SimulatorProcess.h"
#include "usb/KyraxNetworkUSBIM.h"
#include "usb/UsbController.h"

#include <cerrno>
#include <dirent.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace KyraxLibrary;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t SequenceModulus = 0x200000;
constexpr std::uint32_t SequenceModuleStep = 1000;
constexpr const char* ControllerName = "bench";
constexpr const char* UsbControllerName = "usbbench";

struct Options {
    double seconds = 60;
    int modules = 31;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seconds" || arg == "--modules") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--seconds")
                options.seconds = std::atof(value);
            else
                options.modules = std::atoi(value);
            continue;
        }
        throw std::runtime_error("usage: dynamic_stream_bench [--seconds S] [--modules N]");
    }
    if (options.seconds <= 0 || options.modules < 1 || options.modules > 31)
        throw std::runtime_error("--seconds must be above 0 and --modules between 1 and 31");
    return options;
}

std::string benchJson(int modules)
{
    std::ostringstream list;
    for (int m = 0; m < modules; ++m) {
        const std::string number = std::to_string(m + 1);
        list << (m ? ", " : "") << R"({"kind": "DP", "identity": "K3DP)" << std::string(6 - number.size(), '0')
             << number << R"(", "pingSlot": )" << m << "}";
    }
    std::ostringstream out;
    out << R"({"controllers": [{"name": ")" << ControllerName
        << R"(", "kind": "ethernet", "address": "127.0.0.1", "port": 0, "type": "ETH2", "versionWord": 210,
 "moduleLimit": "L31", "traceLimit": 1000, "sequenceReadings": true, "modules": [)"
        << list.str() << R"(]},
 {"name": ")" << UsbControllerName
        << R"(", "kind": "usb", "unixSocket": "", "type": "USB2", "version": "V1.18", "versionWord": 160,
 "noAnswerStatus": 255, "moduleLimit": "L31", "traceLimit": 1000, "sequenceReadings": true, "modules": [)"
        << list.str() << "]}]}\n";
    return out.str();
}

// kyrax-sim serving the bench's Ethernet controller and USB bridge.
class ServedBench : public kyraxbench::SimulatorProcess {
public:
    explicit ServedBench(int modules)
        : SimulatorProcess(benchJson(modules), "kyrax-dynbench"), port(tcpPort(Served())),
          usbSocket(usbSocketPath(Served()))
    {
        if (port <= 0 || usbSocket.empty())
            throw std::runtime_error("kyrax-sim did not say where the controller listens");
    }

    int Port() const { return port; }
    const std::string& UsbSocket() const { return usbSocket; }

private:
    // From "  bench (ethernet): 127.0.0.1:PORT, ..." and "  usbbench (usb): /tmp/...sock, ...".
    static int tcpPort(const std::string& text)
    {
        const std::string marker = "127.0.0.1:";
        const std::size_t at = text.find(marker);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
    }
    static std::string usbSocketPath(const std::string& text)
    {
        const std::string marker = "(usb): ";
        const std::size_t at = text.find(marker);
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + marker.size();
        return text.substr(from, text.find(',', from) - from);
    }

    int port;
    std::string usbSocket;
};

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the library thread named `name` (the stream session names
// its threads), from the scheduler's per-thread account in nanoseconds.
double threadCpuSeconds(const std::string& name)
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    double seconds = 0;
    while (const dirent* task = ::readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + task->d_name;
        std::string comm;
        if (!std::getline(std::ifstream(dir + "/comm"), comm) || comm != name)
            continue;
        unsigned long long runNs = 0;
        if (std::ifstream(dir + "/schedstat") >> runNs)
            seconds = double(runNs) / 1e9;
    }
    ::closedir(tasks);
    return seconds;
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
            const std::uint32_t expected = (std::uint32_t(k) + SequenceModuleStep * std::uint32_t(m)) % SequenceModulus;
            if (data.GetReadingErrorStatus(m, k) != eKyraxErrors::NoError ||
                std::uint32_t(data.GetReadingInCounts(m, k)) != expected)
                ++check.wrong;
        }
    return check;
}

struct Figures {
    long long lostReadings = 0;
    long long wrongReadings = 0;
};

// One collection until stopped over `network`, for options.seconds; prints
// its figures under `title`.
Figures measure(KyraxNetwork& network, const std::string& controller, const std::string& title,
                const ServedBench& simulator, const Options& options)
{
    network.Connect();
    if (!network.IsConnected())
        throw std::runtime_error("the " + title + " network did not connect to kyrax-sim");
    const int found = network.Ping();
    if (found != options.modules)
        throw std::runtime_error(title + ": ping found " + std::to_string(found) + " modules, not " +
                                 std::to_string(options.modules));
    network.setNetSpeed(eNetSpeed::UltraHigh);

    KyraxDynamic* dynamic = network.Dynamic();
    dynamic->setNumberOfModules(options.modules);
    dynamic->setDynamicRate(eDynamicRate::Dynamic2Custom);
    dynamic->setDynamicInterval(0);
    dynamic->setCollectionSize(0);
    dynamic->setEnabled(true);
    dynamic->Prepare();

    const double cpuBefore = processCpuSeconds();
    const auto started = Clock::now();
    dynamic->StartDynamic();
    std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(options.seconds)));
    const double readerCpu = threadCpuSeconds("kyrax-reader");
    const double decoderCpu = threadCpuSeconds("kyrax-decoder");
    const double cpuAtStop = processCpuSeconds();
    const double collected = std::chrono::duration<double>(Clock::now() - started).count();
    dynamic->StopDynamic();

    const std::string report = simulator.Control("dynamic " + controller);
    const long long sentSamples = kyraxbench::reportValue(report, "samples");
    const Check check = checkSequence(*dynamic->DynamicData());
    const long long lostSamples = sentSamples - check.samples;
    const long long readings = check.samples * options.modules;

    std::printf("dynamic stream over %s: %d modules, Dynamic2Custom, interval 0 (%lld ns per sample), UltraHigh, "
                "%.1f s\n",
                title.c_str(), options.modules, kyraxbench::reportValue(report, "interval-ns"), collected);
    std::printf("  samples sent by the controller %lld, collected %lld, collection status %d\n", sentSamples,
                check.samples, dynamic->DynamicData()->CollectionStatus());
    std::printf("  readings lost %lld, readings out of sequence %lld\n", lostSamples * options.modules,
                check.wrong);
    std::printf("  readings/s %.0f (%.0f samples/s)\n", double(readings) / collected,
                double(check.samples) / collected);
    std::printf("  library CPU per second of collection: %.2f ms (stream reader %.2f ms, decoder %.2f ms)\n",
                1000 * (cpuAtStop - cpuBefore) / collected, 1000 * readerCpu / collected,
                1000 * decoderCpu / collected);
    std::fflush(stdout);
    return {lostSamples * options.modules, check.wrong};
}

int run(const Options& options)
{
    ServedBench simulator(options.modules);
    Figures ethernet;
    {
        KyraxNetworkVIVED network(0, "bench", "127.0.0.1", simulator.Port());
        ethernet = measure(network, ControllerName, "Ethernet", simulator, options);
    }
    Figures overUsb;
    {
        // The bridge's device list outlives the network that opened it.
        const std::unique_ptr<usb::FtdiDriver> bridges = usb::SimulatedFtdiBridges(simulator.UsbSocket());
        KyraxNetworkUSBIM network(0, 0, *bridges, usb::UsbWaits::None());
        overUsb = measure(network, UsbControllerName, "USB", simulator, options);
    }
    const bool clean = ethernet.lostReadings == 0 && ethernet.wrongReadings == 0 && overUsb.lostReadings == 0 &&
                       overUsb.wrongReadings == 0;
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "dynamic_stream_bench: " << e.what() << "\n";
        return 2;
    }
}
