// Transports and the service loop: TCP and Unix listeners, the pseudo-terminal,
// the control socket and its clients, all served from one thread with poll().
#include "Core.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace kyraxsim::detail {

namespace {

// A request whose bytes stop arriving is dropped after this long, so that a
// host that gave up half-way does not block the next request.
constexpr auto PartialRequestTimeout = std::chrono::milliseconds(1000);

// Control clients served at once; a script firing commands in a loop needs
// one or two, and each holds a descriptor.
constexpr std::size_t MaxControlClients = 16;

// Numbers the default Unix socket paths, so every controller without a given path gets a distinct
// name; being atomic, concurrent increments never hand out the same number.
std::atomic<int> unixSocketCounter{0};

// Reads errno at the moment of the call, so callers take the text before a close that could change
// it.
std::string errorText()
{
    return std::strerror(errno);
}

// Keeps whatever flags the descriptor already has and adds O_NONBLOCK.
void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A port of 0 lets the kernel pick one; the port actually bound is read back with getsockname into
// boundPort. SO_REUSEADDR lets a restarted simulator bind while old connections on the port
// linger. A failed bind or listen closes the socket before throwing.
int openTcpListener(const std::string& ip, int port, int& boundPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        throw std::runtime_error("'" + ip + "' is not a dotted IPv4 address");
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot create a TCP socket: " + errorText());
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        const std::string why = errorText();
        close(fd);
        throw std::runtime_error("cannot listen on " + ip + ":" + std::to_string(port) + ": " + why +
                                 " (is another simulator serving it?)");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

// The master is put in raw mode so bytes pass with no line editing or echo, and made non-blocking
// for the poll loop. The link, if asked for, is made last, pointing at the slave name. If makeLink
// throws, master and hold are already stored in rt, so closeTransports closes them.
void openPty(ControllerRuntime& rt)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        const std::string why = errorText();
        if (master >= 0) {
            close(master);
        }
        throw std::runtime_error("cannot open a pseudo-terminal: " + why);
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        throw std::runtime_error("cannot name the pseudo-terminal: " + errorText());
    }
    termios tio{};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
    setNonBlocking(master);
    // Holding the slave open keeps the master from reporting a hang-up while
    // no host has the port open.
    const int hold = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (hold < 0) {
        close(master);
        throw std::runtime_error(std::string("cannot open ") + name + ": " + errorText());
    }
    rt.ptyMaster = master;
    rt.ptySlaveHold = hold;
    rt.slavePath = name;
    if (!rt.linkPath.empty()) {
        makeLink(name, rt.linkPath, rt.linkFile);
    }
}

// Rounds up, so a poll timed with this value never wakes before the deadline; a deadline already
// past gives 0.
std::chrono::microseconds timeUntil(Clock::time_point now, Clock::time_point then)
{
    if (then <= now) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::ceil<std::chrono::microseconds>(then - now);
}

}  // namespace

// One runtime per controller spec, in bench order; a position in controllers is the controller
// number that channels refer to.
Core::Core(Bench benchIn, SimulatorOptions optionsIn)
    : bench(std::move(benchIn)), options(std::move(optionsIn)), startTime(Clock::now())
{
    for (const ControllerSpec& spec : bench.controllers) {
        auto rt = std::make_unique<ControllerRuntime>(spec, startTime);
        rt->ipAddress = spec.address;
        rt->linkPath = spec.link;
        controllers.push_back(std::move(rt));
    }
}

Core::~Core()
{
    // Stopping here joins the service thread before the members it uses are destroyed.
    stop();
}

// Writing 1 to the eventfd makes it readable, which ends the ppoll in serve; serve reads the
// counter back. Does nothing while no eventfd is open.
void Core::wake()
{
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
    }
}

// A second start while running does nothing. If any transport fails to open, everything opened so
// far is closed and the exception rethrown, with running still false. Only Ethernet controllers
// are passed to the configuration service, each by address and identity.
void Core::start()
{
    if (running) {
        return;
    }
    try {
        openTransports();
    } catch (...) {
        closeTransports();
        throw;
    }
    stopRequested_ = false;
    running = true;
    thread_ = std::thread([this] { serve(); });
    std::vector<ConfigurationEndpoint> ethernet;
    for (const auto& rt : controllers)
        if (rt->model.spec().kind == ControllerKind::Ethernet)
            ethernet.push_back({rt->ipAddress, rt->model.spec().identity});
    configuration_.start(ethernet);
}

// The stop flag is set before the wake-up, so the woken loop sees it and exits; the thread is
// joined before closeTransports, so descriptors are never closed under a running loop.
void Core::stop()
{
    if (!running) {
        return;
    }
    configuration_.stop();
    stopRequested_ = true;
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    closeTransports();
    running = false;
}

// RS232 controllers get a pseudo-terminal with one channel for good, marked pty; USB controllers
// and wireless controllers with a socket path listen on a Unix socket; all others listen on TCP.
// Any failure is rethrown with the controller's name in front.
void Core::openTransports()
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        throw std::runtime_error("cannot create the service wake-up: " + errorText());
    }
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        ControllerRuntime& rt = *controllers[i];
        const ControllerSpec& spec = rt.model.spec();
        try {
            if (spec.kind == ControllerKind::RS232) {
                openPty(rt);
                Channel ch;
                ch.fd = rt.ptyMaster;
                ch.controller = i;
                ch.pty = true;
                channels_.push_back(std::move(ch));
            } else if ((spec.kind == ControllerKind::Wireless && spec.unixSocket) || spec.kind == ControllerKind::Usb) {
                // An empty or absent path gives a name from the process id and the counter, such
                // as /tmp/kyraxsim-1234-0.sock for the first one in process 1234.
                rt.unixPath = spec.unixSocket && !spec.unixSocket->empty()
                                  ? *spec.unixSocket
                                  : "/tmp/kyraxsim-" + std::to_string(getpid()) + "-" +
                                        std::to_string(unixSocketCounter++) + ".sock";
                rt.listenFd = openUnixListener(rt.unixPath, rt.unixFile);
            } else {
                rt.listenFd = openTcpListener(spec.address, spec.port, rt.port);
            }
            std::lock_guard lock(mutex);
            rt.listening = rt.listenFd >= 0;
        } catch (const std::exception& e) {
            throw std::runtime_error("controller '" + spec.name + "': " + e.what());
        }
    }
    if (!options.controlSocketPath.empty()) {
        try {
            controlFd_ = openUnixListener(options.controlSocketPath, controlFile_);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("control socket: ") + e.what());
        }
    }
}

void Core::closeTransports()
{
    // Pty channels share the pty master's descriptor, which is closed further down, so only socket
    // channels are closed here and counted off.
    for (Channel& ch : channels_) {
        abandonStream(ch);
        if (!ch.pty && ch.fd >= 0) {
            close(ch.fd);
            controllers[ch.controller]->connections--;
        }
    }
    channels_.clear();
    for (auto& rt : controllers) {
        {
            // The connections that held its interfaces are gone.
            std::lock_guard lock(mutex);
            rt->bridge = UsbBridge{};
        }
        if (rt->listenFd >= 0) {
            close(rt->listenFd);
            rt->listenFd = -1;
        }
        // The Unix socket file goes even if the listener was already closed by refusing
        // connections.
        rt->unixFile.remove();
        if (rt->ptyMaster >= 0) {
            close(rt->ptyMaster);
            close(rt->ptySlaveHold);
            rt->ptyMaster = rt->ptySlaveHold = -1;
            // The link is removed only together with a pseudo-terminal that was opened.
            rt->linkFile.remove();
        }
    }
    // Clearing the vector also drops every control client.
    controlClients_.clear();
    if (controlFd_ >= 0) {
        close(controlFd_);
        controlFd_ = -1;
    }
    controlFile_.remove();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

// Refusing connections closes the listener, so the kernel itself refuses
// them; allowing them again listens on the same port or path.
void Core::syncListeners()
{
    for (auto& rt : controllers) {
        const ControllerSpec& spec = rt->model.spec();
        if (spec.kind == ControllerKind::RS232) {
            // A pseudo-terminal has no listener to close or open.
            continue;
        }
        bool refuse = false;
        {
            std::lock_guard lock(mutex);
            refuse = rt->model.faults.refuseConnections;
        }
        if (refuse && rt->listenFd >= 0) {
            close(rt->listenFd);
            rt->listenFd = -1;
            rt->unixFile.remove();
        } else if (!refuse && rt->listenFd < 0) {
            try {
                if (!rt->unixPath.empty()) {
                    rt->listenFd = openUnixListener(rt->unixPath, rt->unixFile);
                } else {
                    int port = 0;
                    // rt->port holds the port bound at the first open, so a spec asking for port 0
                    // reopens on that same port; the newly bound port is discarded.
                    rt->listenFd = openTcpListener(rt->ipAddress, rt->port, port);
                }
            } catch (const std::exception&) {
                // Tried again at the next turn of the loop.
            }
        }
        std::lock_guard lock(mutex);
        // Updated and announced on every pass, whether or not anything changed.
        rt->listening = rt->listenFd >= 0;
    }
    listenersChanged.notify_all();
}

void Core::acceptOn(std::size_t controller)
{
    ControllerRuntime& rt = *controllers[controller];
    for (;;) {
        // The listener is non-blocking, so the loop accepts every waiting connection and ends when
        // accept4 fails, normally because the queue is empty.
        const int fd = accept4(rt.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (rt.unixPath.empty()) {
            const int one = 1;
            // Only TCP connections get TCP_NODELAY, so that short answers go out without waiting
            // to be combined.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        Channel ch;
        ch.fd = fd;
        ch.controller = controller;
        channels_.push_back(std::move(ch));
        rt.connections++;
    }
}

void Core::readChannel(Channel& ch)
{
    std::uint8_t buf[4096];
    for (;;) {
        // Reads until the descriptor has no more data; lastInput marks the latest byte, which the
        // partial-request timeout counts from.
        const ssize_t n = read(ch.fd, buf, sizeof buf);
        if (n > 0) {
            ch.in.insert(ch.in.end(), buf, buf + n);
            ch.lastInput = Clock::now();
            continue;
        }
        // End of input or a hard error closes a socket channel; a pty channel is never closed here
        // and simply stops reading until more arrives.
        if (n == 0 && !ch.pty) {
            closeChannel(ch);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR && !ch.pty) {
            closeChannel(ch);
        }
        return;
    }
}

void Core::flushChannel(Channel& ch)
{
    while (!ch.out.empty() && !ch.closed) {
        // MSG_NOSIGNAL makes a send to a peer that has gone return an error instead of raising
        // SIGPIPE; pty writes go through write.
        const ssize_t n = ch.pty ? write(ch.fd, ch.out.data(), ch.out.size())
                                 : ::send(ch.fd, ch.out.data(), ch.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial write removes just the bytes sent; the rest waits for the next POLLOUT.
            ch.out.erase(ch.out.begin(), ch.out.begin() + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (ch.pty) {
            ch.out.clear();  // nobody reads the line: the bytes are lost, as on a real wire
        } else {
            closeChannel(ch);
        }
        return;
    }
    if (ch.out.empty() && ch.closeAfterFlush) {
        // A pty line cannot be closed, so a close-after answer resets it instead: pending input is
        // dropped and the flag cleared.
        if (ch.pty) {
            ch.closeAfterFlush = false;
            ch.in.clear();
        } else {
            closeChannel(ch);
        }
    }
}

void Core::closeChannel(Channel& ch)
{
    // Socket channels are only marked closed here; serve erases them at the end of its pass, so
    // positions in channels_ stay valid while it walks them.
    if (ch.closed || ch.pty) {
        return;
    }
    abandonStream(ch);
    if (controllers[ch.controller]->model.spec().kind == ControllerKind::Usb) {
        std::lock_guard lock(mutex);
        // Interfaces held through this descriptor are released before it is closed, since
        // afterwards the same number may be handed to a new connection.
        controllers[ch.controller]->bridge.release(ch.fd, controllers[ch.controller]->model);
    }
    close(ch.fd);
    ch.closed = true;
    controllers[ch.controller]->connections--;
}

void Core::send(Channel& ch, const Delivery& d)
{
    {
        std::lock_guard lock(mutex);
        // The reply is traced as sent when it is queued, even if part of it is still waiting in
        // the output buffer.
        controllers[ch.controller]->model.record(TraceEntry::Direction::Sent, d.bytes, d.note);
    }
    traceChanged.notify_all();
    ch.out.insert(ch.out.end(), d.bytes.begin(), d.bytes.end());
    // Once any delivery asks for closing, the channel closes after its output drains; a later
    // delivery cannot cancel that.
    ch.closeAfterFlush = ch.closeAfterFlush || d.closeAfter;
    flushChannel(ch);
}

void Core::processBridge(Channel& ch, Clock::time_point now)
{
    ControllerRuntime& rt = *controllers[ch.controller];
    constexpr std::size_t Header = 5;  // opcode, 32-bit payload length
    while (!ch.closed && ch.in.size() >= Header) {
        // The length is little-endian in bytes 1 to 4. Example: 02 10 00 00 00 is opcode 2 with a
        // 16-byte payload, so the request is complete once 21 bytes have arrived.
        const std::uint32_t length = static_cast<std::uint32_t>(ch.in[1]) | static_cast<std::uint32_t>(ch.in[2]) << 8 |
                                     static_cast<std::uint32_t>(ch.in[3]) << 16 |
                                     static_cast<std::uint32_t>(ch.in[4]) << 24;
        // Over the limit, the connection is closed at once rather than waiting for that many
        // bytes.
        if (length > UsbBridge::PayloadLimit) {
            {
                std::lock_guard lock(mutex);
                rt.model.record(TraceEntry::Direction::Received, Bytes(ch.in.begin(), ch.in.begin() + Header),
                                "usb request too long, connection closed");
            }
            traceChanged.notify_all();
            closeChannel(ch);
            return;
        }
        if (ch.in.size() < Header + length) {
            break;
        }
        const std::uint8_t op = ch.in[0];
        const Bytes payload(ch.in.begin() + Header, ch.in.begin() + static_cast<std::ptrdiff_t>(Header + length));
        ch.in.erase(ch.in.begin(), ch.in.begin() + static_cast<std::ptrdiff_t>(Header + length));
        Bytes reply;
        {
            std::lock_guard lock(mutex);
            reply = rt.bridge.serve(ch.fd, op, payload, rt.model, now);
        }
        traceChanged.notify_all();
        ch.out.insert(ch.out.end(), reply.begin(), reply.end());
        flushChannel(ch);
    }
    // A partial request left with no new bytes for the timeout is discarded, so the next request
    // starts on a clean buffer.
    if (!ch.closed && !ch.in.empty() && now - ch.lastInput >= PartialRequestTimeout) {
        std::lock_guard lock(mutex);
        rt.model.record(TraceEntry::Direction::Received, ch.in, "incomplete usb request, discarded");
        ch.in.clear();
    }
}

void Core::process(Channel& ch, Clock::time_point now)
{
    ControllerModel& model = controllers[ch.controller]->model;
    if (model.spec().kind == ControllerKind::Usb) {
        processBridge(ch, now);
        return;
    }
    // One request at a time: while a stream runs, a reply is scheduled or a notify is awaited, new
    // input stays unparsed, so answers leave in request order. A channel waiting to close after
    // its output drains takes no more requests.
    while (!ch.closed && !ch.closeAfterFlush) {
        if (ch.stream) {
            if (!serveStream(ch, now)) {
                return;
            }
            continue;
        }
        if (ch.scheduled) {
            if (now < ch.due) {
                return;
            }
            const Delivery d = std::move(*ch.scheduled);
            ch.scheduled.reset();
            send(ch, d);
            continue;
        }
        if (ch.waitingNotify) {
            std::optional<Delivery> d;
            {
                std::lock_guard lock(mutex);
                // The second argument is true once the notify deadline has passed; with no
                // completed exchange yet, the channel waits for a later pass.
                auto done = model.completeNotify(*ch.waitingNotify, now >= ch.notifyDeadline);
                if (!done) {
                    return;
                }
                d = model.deliver(std::move(*done));
            }
            ch.waitingNotify.reset();
            // A dropped delivery sends nothing; it is only traced, and the next request can be
            // parsed.
            if (d->dropped) {
                std::lock_guard lock(mutex);
                model.record(TraceEntry::Direction::Sent, {}, d->note);
                continue;
            }
            ch.scheduled = std::move(*d);
            // The reply leaves after its delay, on this pass when the delay is zero, or later when
            // nextTimeout wakes the loop.
            ch.due = now + ch.scheduled->delay;
            continue;
        }
        if (ch.in.empty()) {
            return;
        }
        std::unique_lock lock(mutex);
        // Negative means the bytes cannot start a request, 0 means a request has begun but is not
        // complete, and a positive value is the length of a complete request.
        const long length = ControllerModel::requestLength(ch.in.data(), ch.in.size());
        if (length < 0) {
            // Skip to the next byte that can start a request.
            std::size_t skip = 1;
            // Example: if the first two bytes cannot start a request and the third can, or begins
            // an incomplete one, skip ends at 2 and both bytes are traced and dropped together.
            while (skip < ch.in.size() && ControllerModel::requestLength(&ch.in[skip], ch.in.size() - skip) < 0) {
                ++skip;
            }
            model.record(TraceEntry::Direction::Received, Bytes(ch.in.begin(), ch.in.begin() + skip),
                         "not a request, skipped");
            ch.in.erase(ch.in.begin(), ch.in.begin() + static_cast<std::ptrdiff_t>(skip));
            lock.unlock();
            traceChanged.notify_all();
            continue;
        }
        if (length == 0) {
            if (now - ch.lastInput >= PartialRequestTimeout) {
                model.record(TraceEntry::Direction::Received, ch.in, "incomplete request, discarded");
                ch.in.clear();
                lock.unlock();
                traceChanged.notify_all();
            }
            return;
        }
        const Bytes request(ch.in.begin(), ch.in.begin() + length);
        ch.in.erase(ch.in.begin(), ch.in.begin() + length);
        // The lock stays held from parsing through handling and tracing, and is let go before
        // traceChanged is notified and before any reply is sent through send.
        Exchange ex = model.handle(request, now);
        model.record(TraceEntry::Direction::Received, request, ex.note);
        if (ex.dynamicStart) {
            startStream(ch, *ex.dynamicStart, now);
            lock.unlock();
            traceChanged.notify_all();
            continue;
        }
        if (ex.awaitsNotify) {
            ch.waitingNotify = std::move(ex);
            ch.notifyDeadline = now + std::chrono::milliseconds(model.spec().notifyWaitMs);
            lock.unlock();
            traceChanged.notify_all();
            continue;
        }
        if (!ex.answers) {
            lock.unlock();
            traceChanged.notify_all();
            continue;
        }
        Delivery d = model.deliver(std::move(ex));
        if (d.dropped) {
            model.record(TraceEntry::Direction::Sent, {}, d.note);
            lock.unlock();
            traceChanged.notify_all();
            continue;
        }
        lock.unlock();
        traceChanged.notify_all();
        ch.due = now + d.delay;
        ch.scheduled = std::move(d);
    }
}

// The earliest moment any channel, control client or missing listener needs attention; none means
// serve may wait for descriptor events alone. A running stream counts only its next work time, and
// a channel counts its partial-input deadline only when nothing is scheduled or awaited.
std::optional<std::chrono::microseconds> Core::nextTimeout(Clock::time_point now) const
{
    std::optional<std::chrono::microseconds> timeout;
    auto consider = [&](Clock::time_point then) {
        const auto left = timeUntil(now, then);
        timeout = timeout ? std::min(*timeout, left) : left;
    };
    for (const Channel& ch : channels_) {
        if (ch.stream) {
            if (const auto work = ch.stream->nextWork()) {
                consider(*work);
            }
            continue;
        }
        if (ch.scheduled) {
            consider(ch.due);
        } else if (ch.waitingNotify) {
            consider(ch.notifyDeadline);
        } else if (!ch.in.empty()) {
            consider(ch.lastInput + PartialRequestTimeout);
        }
    }
    for (const ControlConnection& client : controlClients_) {
        consider(client.deadline());
    }
    // Listeners closed by a failed re-open are retried now and then.
    for (const auto& rt : controllers) {
        if (rt->listenFd < 0 && rt->model.spec().kind != ControllerKind::RS232) {
            consider(now + std::chrono::milliseconds(100));
        }
    }
    return timeout;
}

void Core::acceptControlClient(Clock::time_point now)
{
    const int fd = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        // One client per readable event; further waiting clients are accepted on later passes.
        controlClients_.emplace_back(fd, now);
    }
}

void Core::serve()
{
    // The poll set is rebuilt on every pass in a fixed order: the wake-up at 0, the control
    // listener at 1 if there is one, then control clients, controller listeners and channels, with
    // the start of each group remembered.
    std::vector<pollfd> fds;
    std::vector<std::size_t> listenerOf;  // controller index per listener entry
    while (!stopRequested_) {
        syncListeners();
        const Clock::time_point before = Clock::now();
        fds.clear();
        listenerOf.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        // Further control clients wait in the listen backlog while these are served.
        const bool acceptingControl = controlFd_ >= 0 && controlClients_.size() < MaxControlClients;
        if (controlFd_ >= 0) {
            // While the client limit is reached the control listener stays at index 1 but asks for
            // no events, keeping the later positions in place.
            fds.push_back({controlFd_, static_cast<short>(acceptingControl ? POLLIN : 0), 0});
        }
        const std::size_t firstControlClient = fds.size();
        for (const ControlConnection& client : controlClients_) {
            fds.push_back({client.fd(), client.events(), 0});
        }
        const std::size_t firstListener = fds.size();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            if (controllers[i]->listenFd >= 0) {
                fds.push_back({controllers[i]->listenFd, POLLIN, 0});
                listenerOf.push_back(i);
            }
        }
        const std::size_t firstChannel = fds.size();
        for (const Channel& ch : channels_) {
            // POLLOUT is asked for only while output is queued, so the loop does not wake for a
            // writable socket with nothing to send.
            fds.push_back({ch.fd, static_cast<short>(POLLIN | (ch.out.empty() ? 0 : POLLOUT)), 0});
        }
        // Microsecond waits: answers delayed by bus timing are due well
        // within a millisecond at the higher speeds.
        const auto timeout = nextTimeout(before);
        timespec wait{};
        if (timeout) {
            // Example: a timeout of 1500000 microseconds becomes 1 second and 500000000
            // nanoseconds.
            wait.tv_sec = static_cast<time_t>(timeout->count() / 1000000);
            wait.tv_nsec = static_cast<long>(timeout->count() % 1000000) * 1000;
        }
        const int ready = ppoll(fds.data(), fds.size(), timeout ? &wait : nullptr, nullptr);
        // A signal only repeats the pass; any other poll failure ends the service loop.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
        }
        // Counts are taken before handling, so entries added during this pass, which have no slot
        // in fds, are left for the next one.
        const std::size_t controlClientCount = controlClients_.size();
        for (std::size_t i = 0; i < controlClientCount; ++i) {
            const short ev = fds[firstControlClient + i].revents;
            if (ev & (POLLIN | POLLHUP | POLLERR)) {
                controlClients_[i].onReadable(controlHandler);
            }
            if (ev & POLLOUT) {
                controlClients_[i].onWritable();
            }
        }
        // Accepting after the clients' events have been handled keeps controlClients_ matching the
        // poll slots they were read from.
        if (acceptingControl && (fds[1].revents & POLLIN)) {
            acceptControlClient(Clock::now());
        }
        const std::size_t channelCount = channels_.size();
        for (std::size_t i = 0; i < channelCount; ++i) {
            const short ev = fds[firstChannel + i].revents;
            if (ev & (POLLIN | POLLHUP | POLLERR)) {
                readChannel(channels_[i]);
            }
            if ((ev & POLLOUT) && !channels_[i].closed) {
                flushChannel(channels_[i]);
            }
        }
        // New connections are accepted only after the channel events, so channels_ still matched
        // fds while those events were read.
        for (std::size_t k = 0; k < listenerOf.size(); ++k) {
            if (fds[firstListener + k].revents & POLLIN) {
                acceptOn(listenerOf[k]);
            }
        }
        const Clock::time_point now = Clock::now();
        for (Channel& ch : channels_) {
            process(ch, now);
        }
        for (ControlConnection& client : controlClients_) {
            client.expireIfDue(now);
        }
        // Finished control clients and closed channels are removed only here, after every step
        // that relies on their positions.
        controlClients_.erase(std::remove_if(controlClients_.begin(), controlClients_.end(),
                                             [](const ControlConnection& c) { return c.finished(); }),
                              controlClients_.end());
        for (auto it = channels_.begin(); it != channels_.end();) {
            it = it->closed ? channels_.erase(it) : it + 1;
        }
    }
}

}  // namespace kyraxsim::detail
