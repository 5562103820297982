// kyrax-sim in a child process, for benchmarks that measure the library and
// the simulator apart: it serves a bench (JSON) from a scratch directory, and
// its start-up lines tell where each controller listens.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

namespace kyraxbench {

class SimulatorProcess {
public:
    // Starts kyrax-sim on benchJson and waits (10 s at most) until it says
    // where its controllers listen; throws when it does not.
    SimulatorProcess(const std::string& benchJson, const std::string& scratchPrefix);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // What kyrax-sim printed at start-up, up to its control line
    // ("  bench (ethernet): 127.0.0.1:PORT, ...", "  usbbench (usb): /tmp/...sock, ...").
    const std::string& Served() const { return served; }

    // One command on the control socket; returns the reply after "ok".
    std::string Control(const std::string& command) const;

    // The simulator's CPU time so far (user and system), its threads, and the
    // CPU time of each of its threads by thread id.
    double CpuSeconds() const;
    int Threads() const;
    std::map<std::string, double> ThreadCpuSeconds() const;

private:
    void stop();

    std::string directory;
    std::string controlPath;
    std::string served;
    pid_t pid = -1;
};

// User and system time of a /proc/.../stat file, in seconds.
double statCpuSeconds(const std::string& path);
// Entries of a /proc/.../task directory.
int taskCount(const std::string& directory);
// A value of the simulator's "dynamic CTL" report ("samples 1234").
long long reportValue(const std::string& report, const std::string& key);

} // namespace kyraxbench
