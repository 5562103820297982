// A real mosquitto broker for a test: its own scratch directory, a free port
// on 127.0.0.1, and optionally TLS (a CA, a server certificate and key made
// here with openssl) and a password file (made with mosquitto_passwd). It can
// be stopped and started again on the same port, its persistent sessions
// kept, and is always stopped and waited for at the end.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace KyraxPublishTest {

struct BrokerSetup {
    bool tls = false;
    // A user the broker knows; anonymous clients are then refused.
    std::string username;
    std::string password;
};

class MosquittoBroker {
public:
    explicit MosquittoBroker(BrokerSetup setup = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return listenPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(listenPort); }
    // A file in the broker's scratch directory (the CA certificate, ...).
    std::string path(const std::string& name) const { return directory + "/" + name; }
    // Writes a file into the scratch directory and returns its path.
    std::string writeFile(const std::string& name, const std::string& contents) const;

    // SIGTERM, so sessions and messages are saved, and waits for the end.
    void stop();
    // Starts again on the same port; throws when it does not accept
    // connections in time.
    void start();

private:
    void makeCertificates() const;
    void writeConfiguration() const;
    bool launch();

    BrokerSetup setup;
    std::string directory;
    int listenPort = 0;
    pid_t pid = -1;
};

// Whether the tools these tests need (mosquitto, openssl, mosquitto_passwd)
// are installed; the reason when not.
std::string missingBrokerTools();

} // namespace KyraxPublishTest
