/*
 * Keeps one MQTT link to a broker on a worker thread using the mosquitto client library,
 * publishing messages from a shared MessageQueue at QoS 1 with at most settings.window of them
 * unacknowledged. open starts the thread and waits for the first link attempt; if it fails, open
 * throws. After any later loss, the worker retries with doubling delays and puts the
 * unacknowledged messages back at the front of the queue. keepRetained and send may be called from
 * other threads: they add under the lock or push to the queue, then wake the worker through an
 * eventfd. close sets a flush deadline, wakes and joins the worker, which says goodbye once
 * everything is acknowledged or the deadline passes, and then reports what stayed unsent.
 */
#include "BrokerLink.h"

#include "Payloads.h"

#include "../Failure.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kyrax {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseClientLibrary()
{
    // call_once runs mosquitto_lib_init once per process, however many links are made.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The void pointer is the userdata given to mosquitto_new, which is the link itself.
BrokerLink* linkOf(void* object)
{
    return static_cast<BrokerLink*>(object);
}

// These callbacks fire inside the client library's loop calls, which this file makes only on the
// worker thread, so the fields they set are not locked.
void connected(struct mosquitto*, void* object, int code)
{
    linkOf(object)->onConnect(code);
}

void published(struct mosquitto*, void* object, int mid)
{
    linkOf(object)->onPublish(mid);
}

void logged(struct mosquitto*, void* object, int level, const char* text)
{
    linkOf(object)->onLog(level, text);
}

// The broker's refusal in words that say what to do.
std::string refusalText(int code)
{
    // The codes are the MQTT 3.1.1 CONNACK return codes; 4 (bad user name or password) and 5 (not
    // authorised) get the same advice.
    switch (code) {
    case 1:
        return "refused: the broker does not speak MQTT 3.1.1";
    case 2:
        return "refused the client identifier";
    case 3:
        return "refused: the broker is unavailable for now";
    case 4:
    case 5:
        return "not authorised: wrong user name or password (check --username and --password-file, or whether this "
               "user may connect)";
    default:
        return std::string("refused: ") + mosquitto_connack_string(code);
    }
}

// The client library connects with a blocking call, which for a host that
// drops the packets waits for the system's connect timeout (minutes). A
// connection of our own, given up at the limit, tells first whether the
// broker's port answers at all. Empty when it does; otherwise why not.
std::string portAnswers(const BrokerAddress& address, std::chrono::milliseconds limit)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
    if (lookup != 0)
        return std::string("the host name cannot be resolved: ") + ::gai_strerror(lookup);
    const auto deadline = Clock::now() + limit;
    // Holds the last candidate's failure, since only the final reason is returned when no address
    // answers.
    std::string reason = "no address to connect to";
    for (const addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS and poll can bound the wait instead of the
        // system's connect timeout.
        const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                candidate->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        // 0 for an immediate connection, otherwise the errno of this attempt.
        int error = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            // All candidates share one deadline; ceil keeps a remainder such as 0.3 ms as 1 ms
            // rather than 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd watched{fd, POLLOUT, 0};
            // poll returns 0 on timeout; once writable, SO_ERROR holds the connect result.
            if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) {
                error = ETIMEDOUT;
            } else {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        ::close(fd);
        if (error == 0) {
            ::freeaddrinfo(found);
            return {};
        }
        // Whole seconds, truncated: a 2500 ms limit reads "2 s".
        reason = error == ETIMEDOUT ? "no answer from the host within " + std::to_string(limit.count() / 1000) + " s"
                                    : std::strerror(error);
    }
    ::freeaddrinfo(found);
    return reason;
}

std::string seconds(std::chrono::milliseconds delay)
{
    // Rounds to tenths: 1250 ms gives 13 tenths, "1.3 s"; 2000 ms gives "2 s" with no decimal.
    const auto tenths = (delay.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

} // namespace

BrokerLink::BrokerLink(BrokerLinkSettings settings, MessageQueue& queue)
    : settings(std::move(settings)), queue(queue)
{
    initialiseClientLibrary();
    // A counter that wake adds to and service drains; its only use is to end the worker's poll
    // early.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        throw CommandFailure(std::string("cannot make the broker link's wake-up: ") + std::strerror(errno));
}

BrokerLink::~BrokerLink()
{
    // A zero flush limit makes the close due at once, so the worker stops without waiting for the
    // queue.
    if (worker.joinable())
        close(std::chrono::milliseconds(0));
    // After the join, so the worker no longer uses the client.
    dropClient();
    ::close(wakeFd);
}

void BrokerLink::onConnect(int code)
{
    connackCode = code;
}

void BrokerLink::onPublish(int mid)
{
    // A mid not in the window is ignored; only queued messages count as acknowledged, not
    // retained, farewell or dropped reports.
    const auto it = std::find_if(inFlight.begin(), inFlight.end(), [mid](const InFlight& m) { return m.mid == mid; });
    if (it == inFlight.end())
        return;
    if (it->kind == Kind::Queued)
        acknowledgedCount.fetch_add(1);
    inFlight.erase(it);
}

void BrokerLink::onLog(int level, const char* text)
{
    // The last error-level log text is added to failure texts in brackets; makeClient clears it
    // for each new client.
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr)
        lastLogError = text;
}

void BrokerLink::notice(const std::string& text)
{
    const std::lock_guard<std::mutex> guard(lock);
    // Added on the worker thread, taken by the caller's thread, hence the lock.
    notices.push_back("broker " + name() + ": " + text);
}

std::vector<std::string> BrokerLink::takeNotices()
{
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    // The swap leaves the list empty for the next notices.
    taken.swap(notices);
    return taken;
}

void BrokerLink::wake()
{
    const std::uint64_t one = 1;
    // A failed write is ignored; the worker still wakes within the one-second poll bound in
    // service.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void BrokerLink::keepRetained(OutgoingMessage message)
{
    // Retained messages stay in the list for good, so each new link sends all of them again.
    message.retain = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        retained.push_back(std::move(message));
    }
    wake();
}

void BrokerLink::send(OutgoingMessage message)
{
    // The queue is used without the link's lock.
    queue.push(std::move(message));
    wake();
}

std::string BrokerLink::failureText(int rc) const
{
    std::string text;
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        // Relies on errno still holding the failing call's value; makeLink clears errno before
        // connecting.
        text = std::strerror(errno);
        break;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        text = "TLS failure (check --cafile, --cert and --key, and that the broker's certificate names the host "
               "given with --broker)";
        break;
    case MOSQ_ERR_CONN_LOST:
        text = "the connection was lost";
        break;
    default:
        text = mosquitto_strerror(rc);
        break;
    }
    if (!lastLogError.empty())
        text += " [" + lastLogError + "]";
    return text;
}

void BrokerLink::dropClient()
{
    if (client != nullptr) {
        mosquitto_destroy(client);
        client = nullptr;
    }
    linked = false;
}

void BrokerLink::makeClient()
{
    dropClient();
    lastLogError.clear();
    connackCode = -1;
    // Clean session, with the link as the userdata the callbacks receive.
    client = mosquitto_new(settings.clientId.c_str(), true, this);
    if (client == nullptr)
        throw CommandFailure("cannot make an MQTT client: " + std::string(std::strerror(errno)));
    mosquitto_connect_callback_set(client, connected);
    mosquitto_publish_callback_set(client, published);
    mosquitto_log_callback_set(client, logged);
    // The tool keeps its own window of unacknowledged messages; the client
    // library is not to hold back any of them.
    mosquitto_int_option(client, MOSQ_OPT_SEND_MAXIMUM, 0);
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    static const char offline[] = "offline";
    // The broker publishes a retained "offline" at QoS 1 on the status topic if the link drops
    // without a disconnect.
    mosquitto_will_set(client, settings.statusTopic.c_str(), static_cast<int>(sizeof offline - 1), offline, 1, true);
    const BrokerSecurity& security = settings.security;
    if (!security.username.empty())
        mosquitto_username_pw_set(client, security.username.c_str(),
                                  security.passwordFile.empty() ? nullptr : settings.password.c_str());
    if (security.tls()) {
        const int rc = mosquitto_tls_set(client, security.cafile.c_str(), nullptr,
                                         security.cert.empty() ? nullptr : security.cert.c_str(),
                                         security.key.empty() ? nullptr : security.key.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            throw CommandFailure("broker " + name() + ": the TLS files cannot be used: " + mosquitto_strerror(rc) +
                                 " (check that --cafile, --cert and --key name readable PEM files)");
    }
}

bool BrokerLink::service(std::chrono::milliseconds limit)
{
    // A negative socket means the client is not connected.
    const int socket = mosquitto_socket(client);
    if (socket < 0) {
        lastFailure = "the connection was lost";
        return false;
    }
    // The client library's keep-alive and retries want a call now and then.
    const auto wait = std::min<std::chrono::milliseconds::rep>(limit.count(), 1000);
    // POLLOUT only while the library has data waiting to go out, so the poll does not spin on a
    // writable socket.
    pollfd watched[2] = {{socket, static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait, 0)));
    // EINTR counts as nothing ready; the write and misc steps below still run.
    if (ready < 0 && errno != EINTR) {
        lastFailure = std::strerror(errno);
        return false;
    }
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // Drained so the eventfd stops reading as ready; its count is not used.
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &count, sizeof count);
    }
    int rc = MOSQ_ERR_SUCCESS;
    // POLLHUP and POLLERR also lead to a read, so the library sees the error and reports it.
    if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        rc = mosquitto_loop_read(client, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client))
        rc = mosquitto_loop_write(client, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(client);
    if (rc != MOSQ_ERR_SUCCESS) {
        lastFailure = failureText(rc);
        return false;
    }
    return true;
}

bool BrokerLink::makeLink(std::string& failure)
{
    const BrokerAddress& address = settings.address;
    // The bounded probe comes first, so an unreachable host fails within contactLimit.
    failure = portAnswers(address, settings.contactLimit);
    if (!failure.empty()) {
        // portAnswers returns text, so the refusal is recognised by comparing with strerror's
        // text.
        if (failure == std::strerror(ECONNREFUSED))
            failure += " (is the broker running, and listening on this port?)";
        return false;
    }
    makeClient();
    // Cleared so failureText and the check below see only the errno set by mosquitto_connect.
    errno = 0;
    const int rc = mosquitto_connect(client, address.host.c_str(), address.port, settings.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        failure = failureText(rc);
        if (rc == MOSQ_ERR_ERRNO && errno == ECONNREFUSED)
            failure += " (is the broker running, and listening on this port?)";
        dropClient();
        return false;
    }
    const auto deadline = Clock::now() + settings.contactLimit;
    // makeClient set connackCode to -1; onConnect sets it from within service once the CONNACK
    // arrives.
    while (connackCode < 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            failure = "no answer within " + seconds(settings.contactLimit) +
                      " (is this an MQTT broker, and does it expect TLS on this port?)";
            dropClient();
            return false;
        }
        if (!service(left)) {
            // A non-zero CONNACK followed by a dropped connection is reported as the refusal
            // rather than the transport error.
            failure = connackCode > 0 ? refusalText(connackCode) : lastFailure;
            dropClient();
            return false;
        }
    }
    if (connackCode != 0) {
        failure = refusalText(connackCode);
        dropClient();
        return false;
    }
    linked = true;
    everLinked = true;
    // Every retained message is sent again on each new link.
    retainedSent = 0;
    return true;
}

bool BrokerLink::publish(Kind kind, OutgoingMessage& message, std::uint64_t droppedCount)
{
    int mid = 0;
    // QoS 1, so each message stays in the window until the broker's PUBACK reaches onPublish.
    const int rc = mosquitto_publish(client, &mid, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.data(), 1, message.retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        lastFailure = failureText(rc);
        return false;
    }
    // The message moves into the window only on success; on failure the caller still holds it,
    // which publishWaiting relies on.
    inFlight.push_back({mid, kind, std::move(message), droppedCount});
    return true;
}

bool BrokerLink::publishWaiting()
{
    std::vector<OutgoingMessage> toRetain;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Only the messages added since the last call are copied, then published outside the lock;
        // a failure here is covered because a new link resets retainedSent to 0.
        toRetain.assign(retained.begin() + static_cast<std::ptrdiff_t>(retainedSent), retained.end());
        retainedSent = retained.size();
    }
    for (OutgoingMessage& message : toRetain)
        if (!publish(Kind::Retained, message))
            return false;

    const std::uint64_t dropped = queue.dropped();
    // For example, 15 dropped in all with 10 reported gives a report of 5 new and 15 in total.
    if (dropped > droppedReported) {
        const std::uint64_t count = dropped - droppedReported;
        OutgoingMessage report{settings.droppedTopic, droppedPayload(WallClock::now(), count, dropped), false};
        if (!publish(Kind::DroppedReport, report, count))
            return false;
        droppedReported = dropped;
    }

    // With a window of 100 and 30 in flight, up to 70 are taken; the loop repeats while the queue
    // still has messages and the window has room.
    while (inFlight.size() < settings.window) {
        std::vector<OutgoingMessage> batch = queue.take(settings.window - inFlight.size());
        if (batch.empty())
            break;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!publish(Kind::Queued, batch[i])) {
                // Not sent: back to the front, behind the unacknowledged ones
                // that the broken link puts back next.
                queue.putBack({std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i)),
                               std::make_move_iterator(batch.end())});
                return false;
            }
        }
    }
    return true;
}

void BrokerLink::linkLost()
{
    // What the broker never acknowledged is sent again on the next link,
    // ahead of what was queued since; a dropped count not acknowledged is
    // reported again; retained messages are all sent again anyway.
    std::vector<OutgoingMessage> unacknowledged;
    for (InFlight& message : inFlight) {
        if (message.kind == Kind::Queued)
            unacknowledged.push_back(std::move(message.message));
        else if (message.kind == Kind::DroppedReport)
            droppedReported -= message.droppedCount;
    }
    inFlight.clear();
    queue.putBack(std::move(unacknowledged));
    dropClient();
}

bool BrokerLink::closingDue() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return closing && Clock::now() >= closeDeadline;
}

void BrokerLink::waitBeforeRetry(std::chrono::milliseconds delay)
{
    // Cut short by a close whose deadline comes first.
    std::unique_lock<std::mutex> guard(lock);
    const auto until = Clock::now() + delay;
    while (true) {
        // A close whose deadline comes first shortens the wait.
        const auto end = closing ? std::min(until, closeDeadline) : until;
        if (Clock::now() >= end)
            return;
        const bool wasClosing = closing;
        // Wakes early when closing changes, so a close that arrives during the wait sets a new
        // end.
        changed.wait_until(guard, end, [&] { return closing != wasClosing; });
    }
}

void BrokerLink::sayGoodbye()
{
    // "offline" said by the tool itself, acknowledged, before a disconnect
    // that keeps the broker from sending the last will.
    static const auto farewellLimit = std::chrono::seconds(2);
    const auto deadline = Clock::now() + farewellLimit;
    OutgoingMessage farewell{settings.statusTopic, "offline", true};
    if (publish(Kind::Farewell, farewell)) {
        // Serviced until the window is empty, which needs the farewell's PUBACK and any others
        // still in flight, or until two seconds pass.
        while (!inFlight.empty() && Clock::now() < deadline)
            if (!service(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())))
                return;
    }
    if (mosquitto_disconnect(client) != MOSQ_ERR_SUCCESS)
        return;
    // Pushes out the DISCONNECT packet within the same two-second limit.
    while (mosquitto_want_write(client) && Clock::now() < deadline)
        if (mosquitto_loop_write(client, 1) != MOSQ_ERR_SUCCESS)
            break;
}

void BrokerLink::finishFirstContact(const std::string& failure)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        firstContactDone = true;
        firstContactFailure = failure;
    }
    changed.notify_all();
}

void BrokerLink::run()
{
    // Delays double up to longestRetry: with 1 s and 30 s, the waits are 1, 2, 4, 8, 16, 30, 30
    // seconds.
    auto retry = settings.firstRetry;
    while (true) {
        if (!linked) {
            if (closingDue())
                break;
            std::string failure;
            bool made = false;
            try {
                made = makeLink(failure);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            if (!made) {
                // A failure before any link ends the worker; open receives the reason and throws.
                if (!everLinked) {
                    finishFirstContact(failure.empty() ? "the link could not be made" : failure);
                    return;
                }
                notice(failure + "; trying again in " + seconds(retry));
                waitBeforeRetry(retry);
                retry = std::min(retry * 2, settings.longestRetry);
                continue;
            }
            if (relinking)
                notice("connected again; sending the " + std::to_string(queue.size()) + " waiting messages");
            relinking = false;
            retry = settings.firstRetry;
            // Signalled on each new link; open waits only for the first.
            finishFirstContact({});
        }
        bool working = publishWaiting();
        if (working) {
            bool allSent = false;
            {
                const std::lock_guard<std::mutex> guard(lock);
                // Everything is sent only when closing has begun and every retained message has
                // been published.
                allSent = closing && retainedSent == retained.size();
            }
            // Stops when closing with nothing in flight or queued, or once the close deadline has
            // passed.
            if ((allSent && inFlight.empty() && queue.size() == 0) || closingDue()) {
                sayGoodbye();
                break;
            }
            working = service(std::chrono::milliseconds(200));
        }
        if (!working) {
            notice(lastFailure + "; readings wait in the queue (up to " + std::to_string(queue.capacity()) +
                   ") while the link is made again");
            // The unacknowledged messages go back to the queue before the next link is tried.
            linkLost();
            relinking = true;
        }
    }
    // Whatever was never acknowledged counts as unsent.
    std::vector<OutgoingMessage> unacknowledged;
    for (InFlight& message : inFlight)
        if (message.kind == Kind::Queued)
            unacknowledged.push_back(std::move(message.message));
    inFlight.clear();
    // Put back so the unsent count in close includes them.
    queue.putBack(std::move(unacknowledged));
    dropClient();
}

void BrokerLink::open()
{
    // The worker starts first; open then blocks until its first link attempt ends.
    worker = std::thread([this] { run(); });
    std::unique_lock<std::mutex> guard(lock);
    // makeLink bounds each step; this wait only outlasts them.
    const auto limit = settings.contactLimit * 2 + std::chrono::seconds(5);
    const bool answered = changed.wait_for(guard, limit, [&] { return firstContactDone; });
    const std::string failure = answered ? firstContactFailure : "no link within " + seconds(
        std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    guard.unlock();
    if (failure.empty())
        return;
    // Stops the worker, which either already returned after its failure or is still trying and is
    // told to stop.
    close(std::chrono::milliseconds(0));
    throw CommandFailure("broker " + name() + ": " + failure);
}

BrokerLink::Outcome BrokerLink::close(std::chrono::milliseconds flushLimit)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        closing = true;
        // A zero flush limit makes closingDue true at once.
        closeDeadline = Clock::now() + flushLimit;
    }
    changed.notify_all();
    // Ends a poll in service so the worker sees the close promptly.
    wake();
    if (worker.joinable())
        worker.join();
    Outcome outcome;
    // Read after the join, so it counts the messages the worker put back.
    outcome.unsent = queue.size();
    outcome.dropped = queue.dropped();
    return outcome;
}

} // namespace kyrax
