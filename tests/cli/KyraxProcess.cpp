/*
 * Starts the kyrax program with posix_spawn, giving it /dev/null as input and wiring its standard
 * output and error, as Channels chooses, to pipes, a pseudo-terminal or /dev/full. The constructor
 * leaves the parent's read ends in outFd and errFd. pump polls them, appends what arrives to
 * result.out and result.err, and closes each one at end of file or on a read error. waitFor and
 * finish loop on pump in slices of at most 100 ms under one deadline; finish then reaps the child,
 * killing it with SIGKILL if the deadline passes. The reaped flag keeps interrupt, sendSignal and
 * the destructor from signalling a process already waited for.
 */
#include "KyraxProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KyraxCliTest {

namespace {

// The child gets the test's own environment minus every variable named in overrides, plus each
// override whose value is not empty. An empty value therefore removes the variable: {"HOME",
// "/tmp/h"} replaces HOME, while {"HOME", ""} leaves the child without one.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!overrides.count(name))
            env.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

// The pointers point into `texts`, so the strings must outlive the list and stay unresized. The
// trailing nullptr ends the argv or envp array that posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (auto& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// A pseudo-terminal whose master side the test reads like a pipe: [0] the
// master, [1] the slave the program writes to.
bool terminalPair(int fds[2])
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_CLOEXEC
    // keeps it out of the child except through the dup2 actions.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    // The slave cannot be opened until grantpt and unlockpt succeed; ptsname gives its path.
    const char* slaveName = (grantpt(master) == 0 && unlockpt(master) == 0) ? ptsname(master) : nullptr;
    const int slave = slaveName ? open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    // The master is closed on failure so nothing leaks; errno is left for the caller's message.
    if (slave < 0) {
        close(master);
        return false;
    }
    fds[0] = master;
    fds[1] = slave;
    return true;
}

} // namespace

KyraxProcess::KyraxProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           Channels channels)
{
    // outPipe starts at -1 so SharedTerminal, which opens no output pipe, leaves both ends
    // negative for the checks and closes below.
    int outPipe[2] = {-1, -1};
    int errPipe[2];
    const bool errTerminal = channels == Channels::TerminalStderr || channels == Channels::SharedTerminal;
    // For TerminalStderr and SharedTerminal, errPipe is a pseudo-terminal pair, otherwise a pipe;
    // in both cases [0] is read by the parent and [1] goes to the child.
    if (errTerminal ? !terminalPair(errPipe) : pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("standard error channel: " + std::string(std::strerror(errno)));
    // /dev/full gets no read end, so outPipe[0] stays -1 and only standard error is read back.
    if (channels == Channels::FullStdout)
        outPipe[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
    else if (channels != Channels::SharedTerminal && pipe2(outPipe, O_CLOEXEC) != 0)
        outPipe[1] = -1;
    if (channels != Channels::SharedTerminal && outPipe[1] < 0)
        throw std::runtime_error("standard output channel: " + std::string(std::strerror(errno)));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In SharedTerminal both descriptors point at the one slave, so output and error arrive in the
    // order the program wrote them.
    posix_spawn_file_actions_adddup2(&actions, channels == Channels::SharedTerminal ? errPipe[1] : outPipe[1],
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // With /dev/null as input, a program that reads input sees end of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> argv{KYRAX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = childEnvironment(env);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    const int spawned = posix_spawn(&pid, KYRAX_PROGRAM, &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the write ends; while it held one, a pipe would never reach
    // end of file and a terminal master would not report EIO.
    if (outPipe[1] >= 0)
        close(outPipe[1]);
    close(errPipe[1]);
    // On a shared terminal everything the user would see arrives as output.
    outFd = channels == Channels::SharedTerminal ? errPipe[0] : outPipe[0];
    errFd = channels == Channels::SharedTerminal ? -1 : errPipe[0];
    // Each read end is closed before throwing because a throwing constructor does not run the
    // destructor.
    if (spawned != 0) {
        if (outFd >= 0)
            close(outFd);
        if (errFd >= 0)
            close(errFd);
        throw std::runtime_error("cannot start " + std::string(KYRAX_PROGRAM) + ": " + std::strerror(spawned));
    }
}

// If finish never reaped the child, it is killed and waited for, so an early return or a failed
// ASSERT leaves no running child or zombie behind.
KyraxProcess::~KyraxProcess()
{
    if (!reaped && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
}

bool KyraxProcess::pump(std::chrono::milliseconds limit)
{
    // poll ignores a negative fd, so a stream already closed is skipped.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int open = (outFd >= 0) + (errFd >= 0);
    if (open == 0)
        return false;
    // A timeout or a poll error, EINTR included, reports the streams as still open, so the caller
    // retries until its deadline.
    if (poll(fds, 2, static_cast<int>(limit.count())) <= 0)
        return true;
    char buffer[4096];
    std::pair<int*, std::string*> streams[2] = {{&outFd, &result.out}, {&errFd, &result.err}};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        // There is one read of up to 4096 bytes per stream per call. Zero or an error other than
        // EINTR closes that stream and sets its fd to -1 through streams[i].first; EINTR keeps it
        // open for the next call.
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            streams[i].second->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // A terminal's master reports EIO once the program is gone.
            close(*streams[i].first);
            *streams[i].first = -1;
        }
    }
    return outFd >= 0 || errFd >= 0;
}

// ready is tested before any reading, so a condition already met returns at once. With a limit of
// 250 ms, the pumps wait up to 100, 100 and about 50 ms. When time runs out or both streams close,
// ready is tested once more on what was gathered.
bool KyraxProcess::waitFor(const std::function<bool(const std::string&, const std::string&)>& ready,
                           std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready(result.out, result.err)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(std::min(left, std::chrono::milliseconds(100))))
            return ready(result.out, result.err);
    }
    return true;
}

void KyraxProcess::interrupt()
{
    // Checking reaped keeps the signal from reaching a pid that the system may have reused after
    // waitpid.
    if (!reaped && pid > 0)
        kill(pid, SIGINT);
}

void KyraxProcess::sendSignal(int number)
{
    if (!reaped && pid > 0)
        kill(pid, number);
}

// One deadline covers both phases: output is drained until both streams close, then waitpid runs
// with WNOHANG every 10 ms. At the deadline the child is killed, waited for with blocking, and
// marked timedOut.
Finished KyraxProcess::finish(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!pump(std::min(left, std::chrono::milliseconds(100))))
            break;
    }
    int status = 0;
    // The pipes close when the program ends; give it the rest of the time to
    // be reaped.
    while (!reaped) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            reaped = true;
            break;
        }
        // A poll on zero descriptors serves as a 10 ms sleep.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    // A child ended by a signal, including the SIGKILL at the deadline, gets exitCode -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// finish has reaped the child by the time `process` is destroyed, so its destructor only closes
// descriptors still open.
Finished runKyrax(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  std::chrono::milliseconds limit, Channels channels)
{
    KyraxProcess process(args, env, channels);
    return process.finish(limit);
}

} // namespace KyraxCliTest
