// The kyrax-sim program: a bench file, the control client, the settings file
// and a clean stop on SIGTERM.
#include "RawClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

// posix_spawn is given the test's own environment through this variable.
extern char** environ;

using namespace std::chrono_literals;

namespace {

// output is the read end of one pipe that carries the child's stdout and stderr together.
struct Process {
    pid_t pid = -1;
    int output = -1;  // stdout and stderr
};

Process spawn(const std::vector<std::string>& args)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child after exec. The dup2 actions below put
    // copies on descriptors 1 and 2, and dup2 leaves those copies without the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    Process p;
    // posix_spawn does not search PATH, so args[0] must be a usable path to the program.
    const int rc = posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end. Otherwise the read end never reports end-of-file once
    // the child exits.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    p.output = pipeFds[0];
    return p;
}

// Reads output until `marker` has appeared, the pipe closed, or the timeout passed.
std::string readUntil(int fd, const std::string& marker, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is fixed once, and each poll waits only for the time left. The loop ends on the
    // marker, a timeout, a poll error, or end-of-file. The text read so far is returned either
    // way, and it may extend past the marker.
    while (out.find(marker) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Waits (bounded) for the process to end; its exit status, or -1 if it did not.
int waitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    // A pidfd becomes readable when the process exits, so this poll waits no longer than needed,
    // at most the timeout.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(timeout.count()));
        close(pidfd);
    }
    int status = 0;
    // A process still running at this point is killed and then reaped, so no zombie is left, and
    // -1 is returned. A process ended by a signal also gives -1.
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Result {
    int exitCode;
    std::string output;
};

Result run(const std::vector<std::string>& args)
{
    Process p = spawn(args);
    // The marker is a single NUL character, which the program's text output is not expected to
    // hold. So reading in effect goes on until the pipe closes or 10 s pass.
    std::string out = readUntil(p.output, std::string(1, '\0'), 10s);  // until the pipe closes
    close(p.output);
    return {waitExit(p.pid, 10s), out};
}

std::string tempPath(const std::string& name)
{
    // The test process id in the name keeps temporary files from colliding between test runs that
    // happen at the same time.
    return "/tmp/kyraxsim-program-" + std::to_string(getpid()) + "-" + name;
}

}  // namespace

TEST(Program, ServesABenchFileAndTakesControlCommands)
{
    const std::string benchFile = tempPath("bench.json");
    const std::string control = tempPath("control.sock");
    const std::string settings = tempPath("settings.xml");
    const std::string link = tempPath("tty");
    // The eth controller asks for port 0, and its real port is later read from the banner. The ser
    // controller's link path is later expected in the settings file and removed on shutdown.
    std::ofstream(benchFile) << R"({"controllers": [
        {"name": "eth", "kind": "ethernet", "port": 0, "identity": "ETHTEST001",
         "modules": [{"identity": "PROBE00001", "address": 1, "reading": {"center": 42}}]},
        {"name": "ser", "kind": "rs232", "link": ")" << link << R"("}]})";

    Process sim = spawn({KYRAX_SIM_PROGRAM, "--bench", benchFile, "--control", control, "--write-settings", settings});
    const std::string banner = readUntil(sim.output, "settings written", 10s);
    ASSERT_NE(banner.find("settings written"), std::string::npos) << banner;
    const auto at = banner.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    const int port = std::stoi(banner.substr(at + 10));

    rawclient::Connection c = rawclient::Connection::tcp("127.0.0.1", port);
    ASSERT_TRUE(c.ok());
    // The frame is 0x02, reply length 5, payload length 2, then 'L' and address 1. The answer is
    // status 0, length 5, 'L', the reading 42 as a 32-bit little-endian number, then CR LF.
    EXPECT_EQ(c.exchange({0x02, 5, 2, 'L', 1}, 9), (rawclient::Bytes{0, 5, 'L', 42, 0, 0, 0, '\r', '\n'}));

    Result list = run({KYRAX_SIM_PROGRAM, "ctl", "--control", control, "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.output.find("PROBE00001 DP address 1"), std::string::npos) << list.output;

    EXPECT_EQ(run({KYRAX_SIM_PROGRAM, "ctl", "--control", control, "drop", "eth", "1"}).exitCode, 0);
    c.send({'I', 0, 0});
    // The "drop eth 1" command sent through the control socket swallows exactly this identify
    // answer.
    EXPECT_TRUE(c.read(1, 300ms).empty());

    // A negative number is an argument, not an option.
    EXPECT_EQ(run({KYRAX_SIM_PROGRAM, "ctl", "--control", control, "reading", "eth", "0", "constant", "-2"}).exitCode,
              0);
    // The constant reading -2 comes back as the 32-bit two's complement FE FF FF FF, low byte
    // first.
    EXPECT_EQ(c.exchange({0x02, 5, 2, 'L', 1}, 9), (rawclient::Bytes{0, 5, 'L', 0xFE, 0xFF, 0xFF, 0xFF, '\r', '\n'}));

    Result refused = run({KYRAX_SIM_PROGRAM, "ctl", "--control", control, "drop", "nosuch", "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("no controller named 'nosuch'"), std::string::npos) << refused.output;
    // An unknown controller name gives exit code 1. An unreachable control socket gives exit code
    // 2.
    EXPECT_EQ(run({KYRAX_SIM_PROGRAM, "ctl", "--control", tempPath("absent.sock"), "list"}).exitCode, 2);

    std::ifstream settingsIn(settings);
    const std::string xml((std::istreambuf_iterator<char>(settingsIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<comport>" + link + "</comport>"), std::string::npos) << xml;

    kill(sim.pid, SIGTERM);
    // SIGTERM must end the program with exit code 0. It also has to remove both the control socket
    // and the serial link it created.
    EXPECT_EQ(waitExit(sim.pid, 10s), 0);
    close(sim.output);
    EXPECT_NE(access(control.c_str(), F_OK), 0);
    EXPECT_NE(access(link.c_str(), F_OK), 0);
    unlink(benchFile.c_str());
    unlink(settings.c_str());
}

TEST(Program, ABadBenchFileIsReportedAndRefused)
{
    const std::string benchFile = tempPath("bad.json");
    // "canbus" is not an accepted controller kind. The program must exit with code 1 and name both
    // the file and the rule it broke.
    std::ofstream(benchFile) << R"({"controllers": [{"name": "x", "kind": "canbus"}]})";
    const Result r = run({KYRAX_SIM_PROGRAM, "--bench", benchFile, "--control", tempPath("bad.sock")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(benchFile), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("kind must be"), std::string::npos) << r.output;
    unlink(benchFile.c_str());
}

TEST(Program, TheSettingsFileGoesIntoNewDirectoriesAndAFailedWriteSaysWhy)
{
    const std::string benchFile = tempPath("settings-bench.json");
    std::ofstream(benchFile) << R"({"controllers": [{"name": "eth", "port": 0}]})";
    const std::string home = tempPath("home");
    // Neither the home directory nor the settings directory exists yet, so the program must create
    // the whole path.
    const std::string settingsDir = home + "/.MarventisMetrology";
    const std::string settings = settingsDir + "/kyraxlibrarysettings.xml";

    Process sim = spawn({KYRAX_SIM_PROGRAM, "--bench", benchFile, "--control", tempPath("settings.sock"),
                         "--write-settings", settings});
    const std::string banner = readUntil(sim.output, "settings written", 10s);
    EXPECT_NE(banner.find("settings written to " + settings), std::string::npos) << banner;
    kill(sim.pid, SIGTERM);
    EXPECT_EQ(waitExit(sim.pid, 10s), 0);
    close(sim.output);
    struct stat st {};
    ASSERT_EQ(stat(settingsDir.c_str(), &st), 0) << "the settings directory was not created";
    // Only the permission bits are compared: the created settings directory must be readable by
    // its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream in(settings);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<networkname>eth</networkname>"), std::string::npos) << xml;

    // A plain file where a directory should be: the reason is named.
    const std::string blocker = tempPath("not-a-directory");
    std::ofstream(blocker) << "x";
    const Result failed = run({KYRAX_SIM_PROGRAM, "--bench", benchFile, "--control", tempPath("settings2.sock"),
                               "--write-settings", blocker + "/settings.xml"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("cannot write settings file " + blocker + "/settings.xml: Not a directory"),
              std::string::npos)
        << failed.output;

    // Removal goes innermost first, because rmdir only deletes empty directories.
    unlink(settings.c_str());
    rmdir(settingsDir.c_str());
    rmdir(home.c_str());
    unlink(blocker.c_str());
    unlink(benchFile.c_str());
}
