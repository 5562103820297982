#include "ControlConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kyraxsim::detail {

namespace {

// Longer than any command line needs to arrive and its reply to be taken,
// short enough that a forgotten client does not hold a descriptor for long.
constexpr auto ConnectionLifetime = std::chrono::seconds(5);
constexpr std::size_t MaxLineLength = 4096;

}  // namespace

ControlConnection::ControlConnection(int fd, Clock::time_point now) : fd_(fd), deadline_(now + ConnectionLifetime) {}

ControlConnection::ControlConnection(ControlConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      deadline_(other.deadline_),
      line_(std::move(other.line_)),
      reply_(std::move(other.reply_)),
      sent_(other.sent_),
      replying_(other.replying_)
{
}

ControlConnection& ControlConnection::operator=(ControlConnection&& other) noexcept
{
    if (this != &other) {
        closeNow();
        fd_ = std::exchange(other.fd_, -1);
        deadline_ = other.deadline_;
        line_ = std::move(other.line_);
        reply_ = std::move(other.reply_);
        sent_ = other.sent_;
        replying_ = other.replying_;
    }
    return *this;
}

ControlConnection::~ControlConnection()
{
    closeNow();
}

short ControlConnection::events() const
{
    return replying_ ? POLLOUT : POLLIN;
}

void ControlConnection::onReadable(const Handler& handler)
{
    if (replying_ || fd_ < 0) {
        return;
    }
    char buffer[512];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeNow();
        }
        return;
    }
    // A client that closes its side without a newline still gets its command
    // carried out, as with a line typed into a pipe without its end.
    bool complete = n == 0;
    for (ssize_t i = 0; i < n && !complete; ++i) {
        if (buffer[i] == '\n' || line_.size() >= MaxLineLength) {
            complete = true;
        } else {
            line_.push_back(buffer[i]);
        }
    }
    if (!complete && line_.size() < MaxLineLength) {
        return;
    }
    if (n == 0 && line_.empty()) {
        closeNow();
        return;
    }
    reply_ = handler ? handler(line_) : std::string("error: no control handler\n");
    replying_ = true;
    onWritable();
}

void ControlConnection::onWritable()
{
    if (!replying_ || fd_ < 0) {
        return;
    }
    while (sent_ < reply_.size()) {
        const ssize_t n = ::send(fd_, reply_.data() + sent_, reply_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (n <= 0) {
            break;
        }
        sent_ += static_cast<std::size_t>(n);
    }
    closeNow();
}

void ControlConnection::expireIfDue(Clock::time_point now)
{
    if (now >= deadline_) {
        closeNow();
    }
}

void ControlConnection::closeNow()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace kyraxsim::detail
