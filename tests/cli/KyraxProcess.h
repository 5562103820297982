// Runs the kyrax program as a child process with its output captured, every
// wait bounded by a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace KyraxCliTest {

// Where the program's standard output and error go.
enum class Channels {
    Pipes,          // each to its own pipe, as in a script
    TerminalStderr, // standard error on a pseudo-terminal, as in an interactive shell
    SharedTerminal, // both on one pseudo-terminal, in the order the user sees them (all read as `out`)
    FullStdout,     // standard output to /dev/full, where every write fails
};

struct Finished {
    int exitCode = -1;      // -1 when the program did not exit normally
    bool timedOut = false;  // killed at the deadline
    std::string out;
    std::string err;
};

class KyraxProcess {
public:
    // env: variables set (or, with an empty value, removed) for the child.
    explicit KyraxProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                          Channels channels = Channels::Pipes);
    ~KyraxProcess();
    KyraxProcess(const KyraxProcess&) = delete;
    KyraxProcess& operator=(const KyraxProcess&) = delete;

    // Collects output until `ready` holds for (out, err) or `limit` passes;
    // returns whether it held.
    bool waitFor(const std::function<bool(const std::string& out, const std::string& err)>& ready,
                 std::chrono::milliseconds limit);
    // Sends SIGINT, as Ctrl-C does.
    void interrupt();
    // Sends any signal, SIGKILL for an end the program cannot tidy up after.
    void sendSignal(int number);
    // Collects the rest of the output and the exit status; kills the program
    // when it has not finished within `limit`.
    Finished finish(std::chrono::milliseconds limit);

private:
    // Reads what is available within `limit`; false once both pipes closed.
    bool pump(std::chrono::milliseconds limit);

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    Finished result;
    bool reaped = false;
};

// Runs to the end (at most `limit`).
Finished runKyrax(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(120), Channels channels = Channels::Pipes);

} // namespace KyraxCliTest
