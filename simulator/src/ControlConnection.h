// One client of the control socket, served a little at a time by the service
// loop: a line in, the reply out, then the connection is closed. Nothing here
// blocks, so a control client that types slowly, or never reads its reply,
// holds up neither the simulated buses nor the other control clients.
#pragma once

#include "ReadingGenerator.h"

#include <functional>
#include <string>

namespace kyraxsim::detail {

class ControlConnection {
public:
    using Handler = std::function<std::string(const std::string&)>;

    // Takes over fd, a non-blocking accepted connection.
    ControlConnection(int fd, Clock::time_point now);
    ControlConnection(ControlConnection&& other) noexcept;
    ControlConnection& operator=(ControlConnection&& other) noexcept;
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;
    ~ControlConnection();

    int fd() const { return fd_; }
    // POLLIN while the command line is being read, POLLOUT while the reply goes out.
    short events() const;
    // The connection is given up at this time, whatever its state.
    Clock::time_point deadline() const { return deadline_; }
    bool finished() const { return fd_ < 0; }

    void onReadable(const Handler& handler);
    void onWritable();
    void expireIfDue(Clock::time_point now);

private:
    void closeNow();

    int fd_ = -1;
    Clock::time_point deadline_;
    std::string line_;
    std::string reply_;
    std::size_t sent_ = 0;
    bool replying_ = false;
};

}  // namespace kyraxsim::detail
