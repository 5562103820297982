// kyrax-sim: serves a bench of simulated interface controllers until stopped,
// and `kyrax-sim ctl ...` steers a running one through its control socket.
#include "SettingsFile.h"
#include "kyraxsim/Simulator.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Uses the per-user runtime directory when XDG_RUNTIME_DIR is set and non-empty; otherwise the
// path carries the user id, e.g. uid 1000 gives "/tmp/kyrax-sim-1000.sock", so users on one host
// do not share a socket.
std::string defaultControlPath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        return std::string(runtimeDir) + "/kyrax-sim.sock";
    }
    return "/tmp/kyrax-sim-" + std::to_string(getuid()) + ".sock";
}

// Joins the arguments with single spaces, so {"set", "x", "-3"} becomes "set x -3", sends it as
// one newline-terminated line and collects the reply. Returns 0 for a reply that starts with
// "ok\n", 1 for any other reply and 2 when the socket cannot be used, reached, written or does not
// answer.
int runControlClient(const std::string& path, const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args) {
        line += (line.empty() ? "" : " ") + a;
    }
    if (line.empty()) {
        line = "help";
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence the >= test; a 108-byte sun_path takes
    // paths of at most 107 characters.
    if (fd < 0 || path.size() >= sizeof addr.sun_path) {
        std::cerr << "kyrax-sim ctl: cannot use control socket " << path << "\n";
        return 2;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::cerr << "kyrax-sim ctl: no simulator answers on " << path << " (" << std::strerror(errno)
                  << "); start one with kyrax-sim, or name its socket with --control\n";
        close(fd);
        return 2;
    }
    line += "\n";
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE; a short send
    // counts as a failure.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        std::cerr << "kyrax-sim ctl: cannot send the command: " << std::strerror(errno) << "\n";
        close(fd);
        return 2;
    }
    std::string reply;
    char buf[4096];
    // The reply ends when the simulator closes the connection and read returns 0; the 5 s limit
    // applies to each wait, not to the whole reply.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) {
            std::cerr << "kyrax-sim ctl: the simulator did not answer within 5 s\n";
            close(fd);
            return 2;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    // rfind with position 0 only matches at the start, so this is a prefix test; the "ok\n" marker
    // is stripped before printing.
    if (reply.rfind("ok\n", 0) == 0) {
        std::cout << reply.substr(3);
        return 0;
    }
    std::cerr << "kyrax-sim ctl: " << reply;
    return 1;
}

// Shows one endpoint per controller, picked in this order: the pty slave path (with its link when
// present), else the Unix socket path, else address and TCP port.
void printEndpoints(kyraxsim::Simulator& sim)
{
    for (std::size_t i = 0; i < sim.controllerCount(); ++i) {
        auto c = sim.controller(i);
        std::cout << "  " << c.name() << " (" << kyraxsim::controllerKindName(c.kind()) << "): ";
        if (!c.ptySlavePath().empty()) {
            std::cout << c.ptySlavePath();
            if (!c.linkPath().empty()) {
                std::cout << " linked at " << c.linkPath();
            }
        } else if (!c.unixSocketPath().empty()) {
            std::cout << c.unixSocketPath();
        } else {
            std::cout << c.ipAddress() << ":" << c.tcpPort();
        }
        std::cout << ", " << c.moduleCount() << " modules\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"kyrax-sim: simulated interface controllers and the modules on their bus"};
    std::string benchPath;
    std::string settingsPath;
    std::string controlPath = defaultControlPath();
    bool dumpBench = false;
    bool busTiming = false;
    app.add_option("--bench", benchPath, "bench file (JSON); the built-in bench when left out");
    app.add_option("--write-settings", settingsPath, "write a settings file for the running bench");
    app.add_option("--control", controlPath, "control socket path")->capture_default_str();
    app.add_flag("--dump-bench", dumpBench, "print the bench as JSON and exit");
    app.add_flag("--bus-timing", busTiming, "delay answers by their time on the module bus");

    auto* ctl = app.add_subcommand("ctl", "send one command to a running kyrax-sim (ctl help lists them)");
    ctl->add_option("--control", controlPath, "control socket path");
    // Everything after the first word is the command's, negative numbers included.
    ctl->prefix_command();
    // On a parse error or a help request this macro returns from main with the parser's exit code.
    CLI11_PARSE(app, argc, argv);

    // The ctl subcommand returns here, before any bench is loaded or signals are blocked.
    if (*ctl) {
        return runControlClient(controlPath, ctl->remaining());
    }

    kyraxsim::Bench bench;
    try {
        bench = benchPath.empty() ? kyraxsim::defaultBench() : kyraxsim::loadBench(benchPath);
    } catch (const std::exception& e) {
        std::cerr << "kyrax-sim: " << e.what() << "\n";
        return 1;
    }
    // The override is applied before the dump, so --dump-bench shows it.
    if (busTiming) {
        for (auto& c : bench.controllers) {
            c.busTiming = true;
        }
    }
    if (dumpBench) {
        std::cout << kyraxsim::benchToJson(bench);
        return 0;
    }

    // The service thread inherits this mask, so the signals reach sigwait only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This runs before sim.start, which is the point at which the service thread is created and
    // takes over the mask.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kyraxsim::SimulatorOptions options;
    options.controlSocketPath = controlPath;
    kyraxsim::Simulator sim(std::move(bench), options);
    try {
        sim.start();
    } catch (const std::exception& e) {
        std::cerr << "kyrax-sim: " << e.what() << "\n";
        return 1;
    }
    std::cout << "kyrax-sim serving:\n";
    printEndpoints(sim);
    std::cout << "  control: " << controlPath << "\n";
    // The settings are written only after start succeeded; a write failure ends the program with
    // status 1.
    if (!settingsPath.empty()) {
        try {
            kyraxsim::tool::writeSettingsFile(settingsPath, sim.settingsXml());
        } catch (const std::exception& e) {
            std::cerr << "kyrax-sim: " << e.what() << "\n";
            return 1;
        }
        std::cout << "  settings written to " << settingsPath << "\n";
    }
    // stdout is fully buffered when piped, so it is flushed before blocking so a reader sees the
    // endpoints now.
    std::cout.flush();

    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; either one leads to an orderly stop.
    sigwait(&stopSignals, &signal);
    std::cout << "kyrax-sim: stopping\n";
    sim.stop();
    return 0;
}
