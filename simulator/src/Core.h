// Shared state behind a Simulator and its handles, and the service thread that
// moves bytes between the host connections and the controller models.
#pragma once

#include "ConfigurationService.h"
#include "ControlConnection.h"
#include "Controller.h"
#include "OwnedPath.h"
#include "UsbBridge.h"
#include "kyraxsim/Simulator.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kyraxsim::detail {

struct ControllerRuntime {
    ControllerRuntime(const ControllerSpec& spec, Clock::time_point start) : model(spec, start) {}

    ControllerModel model;  // guarded by Core::mutex
    UsbBridge bridge;       // USB controllers; guarded by Core::mutex

    // Endpoints, fixed once start() returns.
    std::string ipAddress;
    int port = 0;
    std::string unixPath;
    std::string slavePath;
    std::string linkPath;
    // Files made at unixPath and linkPath, removed at stop if still ours.
    OwnedPath unixFile;
    OwnedPath linkFile;

    // Service thread only (and start/stop while it is not running).
    int listenFd = -1;
    int ptyMaster = -1;
    int ptySlaveHold = -1;

    std::atomic<int> connections{0};

    // Whether the listener is open, for callers waiting until a change of
    // refuseConnections has taken effect; guarded by Core::mutex.
    bool listening = false;
};

// One host connection (or the pseudo-terminal, which is always "connected").
struct Channel {
    int fd = -1;
    std::size_t controller = 0;
    bool pty = false;
    Bytes in;
    Clock::time_point lastInput{};
    Bytes out;
    std::optional<Exchange> waitingNotify;
    Clock::time_point notifyDeadline{};
    std::optional<Delivery> scheduled;
    Clock::time_point due{};
    bool closeAfterFlush = false;
    bool closed = false;
    // While set, the connection carries a dynamic stream instead of answers.
    std::unique_ptr<DynamicStream> stream;
};

struct Core {
    Core(Bench benchIn, SimulatorOptions optionsIn);
    ~Core();

    void start();
    void stop();
    void wake();
    bool onServiceThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    Bench bench;
    SimulatorOptions options;
    Clock::time_point startTime;

    mutable std::mutex mutex;
    mutable std::condition_variable traceChanged;
    mutable std::condition_variable listenersChanged;
    std::vector<std::unique_ptr<ControllerRuntime>> controllers;

    std::atomic<bool> running{false};
    std::function<std::string(const std::string&)> controlHandler;

private:
    void openTransports();
    void closeTransports();
    void serve();
    void syncListeners();
    void acceptOn(std::size_t controller);
    void readChannel(Channel& ch);
    void flushChannel(Channel& ch);
    void closeChannel(Channel& ch);
    void process(Channel& ch, Clock::time_point now);
    void send(Channel& ch, const Delivery& d);
    // Requests of the simulated USB bridge protocol on a USB controller's
    // connection (UsbBridge.h).
    void processBridge(Channel& ch, Clock::time_point now);
    void acceptControlClient(Clock::time_point now);
    // Dynamic streams (StreamService.cpp). startStream runs under the lock;
    // serveStream returns true once the stream has ended and all its packets
    // are with the connection, so that commands are answered again.
    void startStream(Channel& ch, const DynamicStart& start, Clock::time_point now);
    bool serveStream(Channel& ch, Clock::time_point now);
    void abandonStream(Channel& ch);
    std::optional<std::chrono::microseconds> nextTimeout(Clock::time_point now) const;

    std::thread thread_;
    ConfigurationService configuration_;
    std::atomic<bool> stopRequested_{false};
    int wakeFd_ = -1;
    int controlFd_ = -1;
    OwnedPath controlFile_;
    std::vector<Channel> channels_;
    std::vector<ControlConnection> controlClients_;
};

}  // namespace kyraxsim::detail
