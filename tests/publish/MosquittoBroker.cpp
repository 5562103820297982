/*
 * Runs mosquitto as a child process for a test. The constructor makes a scratch directory under
 * /tmp, optionally makes TLS files with openssl and a password file with mosquitto_passwd, and
 * then up to five times picks a loopback port, writes mosquitto.conf and launches. launch forks
 * and execs the broker with all output sent to /dev/null, then polls until the port accepts, the
 * child exits or 10 seconds pass. stop sends SIGTERM, falls back to SIGKILL after 10 seconds and
 * reaps the child. start relaunches with the configuration already written, so the port stays the
 * same. pid is -1 whenever no child is known to be running.
 */
#include "MosquittoBroker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KyraxPublishTest {

namespace {

using Clock = std::chrono::steady_clock;

// Also one of the programs missingBrokerTools checks for.
constexpr const char* BrokerProgram = "/usr/sbin/mosquitto";

// A port nobody listens on right now: the kernel picks it for a socket that
// is closed again. Another process may still take it first; start() then
// tries another.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose at bind. getsockname then reads back the port it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The socket is closed before throwing, so no descriptor is left open.
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(std::string("cannot find a free port: ") + std::strerror(errno));
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A completed connect means something listens on that loopback port. The socket is closed
    // either way.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void run(const std::string& command)
{
    // The command runs through the shell with all output discarded. Any nonzero status throws with
    // the command text.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string userName()
{
    const passwd* entry = ::getpwuid(::getuid());
    // The configuration's user line names the current user, and falls back to "root" when there is
    // no password entry.
    return entry != nullptr ? entry->pw_name : "root";
}

} // namespace

std::string missingBrokerTools()
{
    // Returns the first program that is missing or not executable, and an empty string when all
    // three are present.
    for (const char* tool : {BrokerProgram, "/usr/bin/openssl", "/usr/bin/mosquitto_passwd"})
        if (::access(tool, X_OK) != 0)
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return {};
}

MosquittoBroker::MosquittoBroker(BrokerSetup setup) : setup(std::move(setup))
{
    char pattern[] = "/tmp/kyrax-broker-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern itself, which is why pattern is read afterwards.
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    directory = pattern;
    // Made before any launch, because a TLS configuration points the broker at these files.
    if (this->setup.tls)
        makeCertificates();
    if (!this->setup.username.empty())
        run("mosquitto_passwd -c -b '" + path("passwords") + "' '" + this->setup.username + "' '" +
            this->setup.password + "'");
    // Each attempt picks a new port and rewrites the configuration, because the port is written
    // into it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        listenPort = freePort();
        writeConfiguration();
        if (launch())
            return;
    }
    throw std::runtime_error("mosquitto did not start on a free port; see " + path("broker.log"));
}

MosquittoBroker::~MosquittoBroker()
{
    // Stops the broker (a no-op when none runs) before deleting the directory that holds its
    // files.
    stop();
    run("rm -rf '" + directory + "'");
}

std::string MosquittoBroker::writeFile(const std::string& name, const std::string& contents) const
{
    std::ofstream(path(name)) << contents;
    return path(name);
}

void MosquittoBroker::makeCertificates() const
{
    // The directory quoted once here for every shell command below.
    const std::string d = "'" + directory + "'";
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kyrax-test-ca -keyout " + d + "/ca.key -out " +
        d + "/ca.pem");
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
        "/server.csr");
    writeFile("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -extfile " + d + "/server.ext -out " + d + "/server.pem");
    // A second CA that signed nothing here: trusting it must fail.
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kyrax-other-ca -keyout " + d +
        "/other-ca.key -out " + d + "/other-ca.pem");
}

void MosquittoBroker::writeConfiguration() const
{
    std::string text = "user " + userName() + "\n" + "persistence true\n" + "persistence_location " + directory +
                       "/\n" + "log_dest file " + path("broker.log") + "\n" + "listener " +
                       std::to_string(listenPort) + " 127.0.0.1\n";
    if (setup.tls)
        text += "cafile " + path("ca.pem") + "\ncertfile " + path("server.pem") + "\nkeyfile " + path("server.key") +
                "\n";
    if (setup.username.empty())
        text += "allow_anonymous true\n";
    else
        text += "allow_anonymous false\npassword_file " + path("passwords") + "\n";
    writeFile("mosquitto.conf", text);
}

bool MosquittoBroker::launch()
{
    // In the child, pid is 0. It swaps its standard streams for /dev/null and becomes the broker.
    pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const std::string config = path("mosquitto.conf");
        ::execl(BrokerProgram, BrokerProgram, "-c", config.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _Exit leaves the child without running the parent's
        // destructors or atexit handlers.
        std::_Exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        int status = 0;
        // The child ended before accepting. It is reaped here, and false lets the constructor try
        // another port.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false; // most likely the port was taken meanwhile
        }
        // Tried every 20 ms until the deadline.
        if (accepts(listenPort))
            return true;
        ::poll(nullptr, 0, 20);
    }
    // Not listening after 10 seconds: the child is terminated and reaped before reporting failure.
    stop();
    return false;
}

void MosquittoBroker::stop()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // waitpid returns 0 while the child still runs. Once it returns anything else, the child has
    // been reaped or is gone.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 20);
    }
    // Marks that no broker runs, so a second stop() or the destructor does nothing.
    pid = -1;
}

void MosquittoBroker::start()
{
    // Does nothing while a broker already runs.
    if (pid > 0)
        return;
    // The old socket may linger a moment after the broker ended.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Retries every 100 ms with the same listenPort and configuration for up to 10 seconds.
    while (!launch()) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("mosquitto did not start again on port " + std::to_string(listenPort));
        ::poll(nullptr, 0, 100);
    }
}

} // namespace KyraxPublishTest
