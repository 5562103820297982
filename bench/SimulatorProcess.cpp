/*
 * Runs kyrax-sim as a child process on a bench JSON written into a fresh /tmp scratch directory,
 * reads its standard output through a pipe until the "control:" line appears, then sends it
 * commands over a Unix control socket and reads its CPU time and threads from /proc. The
 * constructor either leaves a running child or stops it and throws. stop() terminates and reaps
 * the child once and sets pid to -1; the destructor calls it before removing the JSON and the
 * directory.
 */
#include "SimulatorProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kyraxbench {

namespace {

// Polls in 100 ms steps so the 10 s deadline is rechecked even when nothing arrives; end of file
// or a read error ends early, as when the child exits after a failed exec. Whole chunks are
// appended, so the text may run past the control line.
std::string readServed(int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find("control:") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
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

} // namespace

SimulatorProcess::SimulatorProcess(const std::string& benchJson, const std::string& scratchPrefix)
{
    // mkdtemp rewrites the six X's in place, hence the writable pattern.data().
    std::string pattern = "/tmp/" + scratchPrefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    directory = pattern;
    const std::string benchPath = directory + "/bench.json";
    std::ofstream(benchPath) << benchJson;
    controlPath = directory + "/control.sock";

    int output[2];
    if (::pipe(output) != 0)
        throw std::runtime_error("cannot make a pipe for kyrax-sim's output");
    pid = ::fork();
    // In the child, stdout goes into the pipe while stderr stays shared, so perror still reaches
    // the terminal; _Exit leaves the parent's copied stdio buffers unflushed.
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execl(KYRAX_SIM_PROGRAM, KYRAX_SIM_PROGRAM, "--bench", benchPath.c_str(), "--control", controlPath.c_str(),
                static_cast<char*>(nullptr));
        std::perror("exec kyrax-sim");
        std::_Exit(127);
    }
    ::close(output[1]);
    // The parent's write end was closed first, so end of file arrives once the child exits.
    served = readServed(output[0]);
    ::close(output[0]);
    if (served.find("control:") == std::string::npos) {
        // A throwing constructor gets no destructor call, so the child is stopped here.
        stop();
        throw std::runtime_error("kyrax-sim did not start: " + served);
    }
}

SimulatorProcess::~SimulatorProcess()
{
    stop();
    ::unlink((directory + "/bench.json").c_str());
    ::rmdir(directory.c_str());
}

std::string SimulatorProcess::Control(const std::string& command) const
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
    // The reply ends when the simulator closes the connection or stays silent for 5 s.
    while (::poll(&entry, 1, 5000) > 0) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        reply.append(chunk, std::size_t(n));
    }
    ::close(fd);
    // A reply "ok\nsamples 1234\n" yields "samples 1234\n"; anything else throws with the reply
    // text.
    if (reply.compare(0, 3, "ok\n") != 0)
        throw std::runtime_error("kyrax-sim refused \"" + command + "\": " + reply);
    return reply.substr(3);
}

double SimulatorProcess::CpuSeconds() const
{
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

int SimulatorProcess::Threads() const
{
    return taskCount("/proc/" + std::to_string(pid) + "/task");
}

std::map<std::string, double> SimulatorProcess::ThreadCpuSeconds() const
{
    std::map<std::string, double> seconds;
    const std::string tasksDirectory = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(tasksDirectory.c_str());
    if (tasks == nullptr)
        return seconds;
    while (const dirent* task = ::readdir(tasks))
        if (task->d_name[0] != '.')
            seconds[task->d_name] = statCpuSeconds(tasksDirectory + "/" + task->d_name + "/stat");
    ::closedir(tasks);
    return seconds;
}

void SimulatorProcess::stop()
{
    // Covers both a child never started (-1) and one already stopped, so repeated calls do
    // nothing.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

double statCpuSeconds(const std::string& path)
{
    std::string stat;
    std::getline(std::ifstream(path), stat);
    // The fields after the command name, which sits in parentheses and
    // may hold spaces: state is field 3, utime 14, stime 15.
    const std::size_t close = stat.rfind(')');
    // Skipping ") " lands on the state field, numbered 3 below.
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
    // For example, utime 250 and stime 50 at 100 ticks per second give 3.0 s.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

int taskCount(const std::string& directory)
{
    DIR* tasks = ::opendir(directory.c_str());
    if (tasks == nullptr)
        return 0;
    int count = 0;
    // Names starting with '.' are "." and ".."; each other entry is one thread.
    while (const dirent* task = ::readdir(tasks))
        if (task->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

long long reportValue(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    std::string line;
    // The key must be followed by a space, so "samples" matches "samples 1234" but not "samplesX
    // 5"; atoll reads the digits after it.
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    throw std::runtime_error("kyrax-sim's dynamic report has no " + key);
}

} // namespace kyraxbench
