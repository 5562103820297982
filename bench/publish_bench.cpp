// kyrax publish at the fastest dynamic rate: the simulator's "ETH2"
// controller with 31 probes at UltraHigh streaming Dynamic2Custom at the
// rate's own interval (about 58 000 readings per second), the kyrax program
// publishing the collection to a local mosquitto, and a subscriber in this
// process taking every message. The simulator numbers its readings, so every
// reading that arrives can be checked.
//
// Reports the readings the controller sent and the subscriber did not get,
// readings per second, the delay from the time a reading's batch was taken
// from the library (the payload's time) to its arrival at the subscriber
// (median and 99th percentile), and the CPU time the kyrax program spent per
// second of the run.
//
//   publish_bench [--seconds S]
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"

#include <kyraxsim/Simulator.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KyraxPublishTest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Modules = 31;
constexpr std::uint32_t SequenceModulus = 0x200000;
constexpr std::uint32_t SequenceModuleStep = 1000;

std::string benchJson(const std::string& address)
{
    std::ostringstream list;
    for (int m = 0; m < Modules; ++m) {
        const std::string number = std::to_string(m + 1);
        list << (m ? ", " : "") << R"({"kind": "DP", "identity": "K3DP)" << std::string(6 - number.size(), '0')
             << number << R"(", "pingSlot": )" << m << "}";
    }
    return R"({"controllers": [{"name": "bench", "kind": "ethernet", "address": ")" + address +
           R"(", "port": 10001, "type": "ETH2", "versionWord": 210, "moduleLimit": "L31", "traceLimit": 1000,
 "sequenceReadings": true, "modules": [)" + list.str() + "]}]}";
}

// "2026-12-13T09:17:03.123456Z" as microseconds since 1970.
long long isoMicros(const std::string& text)
{
    std::tm utc{};
    int micros = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &micros) != 7)
        throw std::runtime_error("not a UTC time: " + text);
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<long long>(timegm(&utc)) * 1000000 + micros;
}

struct ToolRun {
    int status = -1;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

ToolRun runTool(const std::vector<std::string>& args, const std::string& errorLog)
{
    std::vector<char*> argv;
    std::vector<std::string> all = {KYRAX_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    ToolRun run;
    rusage usage{};
    int status = 0;
    // The tool ends by itself (--duration); the bench is bounded by it.
    if (::wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("waiting for kyrax failed");
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

} // namespace

int main(int argc, char** argv)
try {
    double seconds = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            throw std::runtime_error("usage: publish_bench [--seconds S]");
    }
    if (!(seconds > 0))
        throw std::runtime_error("--seconds must be above 0");
    const std::string missing = missingBrokerTools();
    if (!missing.empty())
        throw std::runtime_error(missing);

    const unsigned id = unsigned(::getpid());
    const std::string address = "127.93." + std::to_string((id >> 8) & 0xFF) + "." + std::to_string((id & 0xFF) | 1);
    kyraxsim::Simulator simulator(kyraxsim::parseBench(benchJson(address)));
    simulator.start();
    MosquittoBroker broker;
    const std::string settings = broker.writeFile("settings.xml", simulator.settingsXml());
    SubscriberSetup setup;
    setup.filter = "kyrax/bench/+/+/reading";
    MqttSubscriber subscriber(broker.port(), setup);

    std::cout << "publishing a " << Modules << "-module UltraHigh custom-rate collection for " << seconds
              << " s to mosquitto at " << broker.address() << "\n";
    const ToolRun run = runTool({"--settings", settings, "publish", "--broker", broker.address(), "--station", "bench",
                                 "--dynamic", "custom", "--duration", std::to_string(seconds)},
                                broker.path("kyrax.err"));
    const std::uint64_t samplesSent = simulator.controller(0).dynamicStream().samplesSent;
    const std::uint64_t readingsSent = samplesSent * Modules;

    // The tool ends once the broker has acknowledged everything; what the
    // broker still hands on arrives within moments.
    std::uint64_t readingsArrived = 0;
    const auto countReadings = [&](const std::vector<ReceivedMessage>& messages) {
        std::uint64_t count = 0;
        for (const ReceivedMessage& message : messages)
            count += static_cast<std::uint64_t>(std::count(message.payload.begin(), message.payload.end(), '{'));
        readingsArrived = count;
        return count >= readingsSent;
    };
    subscriber.waitFor(countReadings, std::chrono::seconds(30));

    std::vector<std::set<int>> seen(Modules);
    std::vector<double> delays;
    std::uint64_t wrong = 0;
    const auto messages = subscriber.messages();
    for (const ReceivedMessage& message : messages) {
        const long long arrived =
            std::chrono::duration_cast<std::chrono::microseconds>(message.arrived.time_since_epoch()).count();
        for (const nlohmann::json& reading : nlohmann::json::parse(message.payload)) {
            const int module = reading["address"].get<int>() - 1;
            const int sample = reading["sample"];
            if (module < 0 || module >= Modules ||
                reading["counts"] != int((std::uint32_t(sample) + SequenceModuleStep * std::uint32_t(module)) %
                                         SequenceModulus)) {
                ++wrong;
                continue;
            }
            seen[std::size_t(module)].insert(sample);
            delays.push_back(double(arrived - isoMicros(reading["time"])) / 1000.0);
        }
    }
    std::uint64_t distinct = 0;
    for (const auto& samples : seen)
        distinct += samples.size();

    std::ifstream errors(broker.path("kyrax.err"));
    std::cout << "kyrax exit status " << run.status << "; its standard error:\n" << errors.rdbuf() << "\n";
    std::printf("messages received          %zu\n", messages.size());
    std::printf("readings sent              %llu (%llu samples)\n", (unsigned long long)readingsSent,
                (unsigned long long)samplesSent);
    std::printf("readings received          %llu distinct, %llu wrong\n", (unsigned long long)distinct,
                (unsigned long long)wrong);
    std::printf("readings lost              %llu\n",
                (unsigned long long)(readingsSent > distinct ? readingsSent - distinct : 0));
    std::printf("readings per second        %.0f\n", double(distinct) / seconds);
    std::printf("delay to subscriber (ms)   median %.2f  p99 %.2f  max %.2f\n", percentile(delays, 0.5),
                percentile(delays, 0.99), percentile(delays, 1.0));
    // Connecting and finding the modules are counted in, so this is an upper
    // bound for the collection alone.
    std::printf("kyrax CPU                  %.1f %% of one core over the collection (%.2f s in a run of %.2f s)\n",
                100.0 * run.cpuSeconds / seconds, run.cpuSeconds, run.wallSeconds);
    return readingsSent > 0 && distinct == readingsSent && wrong == 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::cerr << "publish_bench: " << error.what() << "\n";
    return 2;
}
