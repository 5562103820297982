// The network processor of each simulated Ethernet interface module: the UDP
// configuration protocol on port 30718 of the controller's own address
// (discovery, address mode, the setup, extended and second records, and the
// writes and reset records that change what it reports afterwards). Served
// from a thread of its own, apart from the module bus.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kyraxsim::detail {

struct ConfigurationEndpoint {
    std::string address;   // the controller's IPv4 address
    std::string identity;  // the controller's identify identity
};

class ConfigurationService {
public:
    ConfigurationService();
    ~ConfigurationService();  // stops
    ConfigurationService(const ConfigurationService&) = delete;
    ConfigurationService& operator=(const ConfigurationService&) = delete;

    // Answers on port 30718 of each endpoint's address. An endpoint on
    // 127.0.0.1 or 0.0.0.0 is left out: the host's own tools talk from there.
    // One whose port cannot be bound answers nothing; the rest go on.
    // Broadcasts to port 30718 reach every module.
    void start(const std::vector<ConfigurationEndpoint>& endpoints, std::uint16_t port = 30718);
    void stop();

    struct Module;

private:
    void serve();

    std::vector<std::unique_ptr<Module>> modules_;
    // Bound to 255.255.255.255: broadcasts (discovery, the reset record)
    // reach every module through it, and each answers from its own address.
    int broadcastFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    int wakeFd_ = -1;
};

}  // namespace kyraxsim::detail
