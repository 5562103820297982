/*
 * Simulates the UDP configuration side of each Ethernet interface module. start binds one
 * nonblocking datagram socket per usable endpoint, plus one on the broadcast address, and one
 * thread running serve polls them all. Each received datagram goes through Module::answer. A query
 * gets a reply built from the module's stored configuration; a write replaces that configuration,
 * so later queries report what was last written. stop wakes the thread through an eventfd and
 * joins it before closing any descriptor, so the thread never touches a closed socket.
 */
#include "ConfigurationService.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace kyraxsim::detail {

namespace {

using Datagram = std::vector<std::uint8_t>;

// Codes in byte 3 of the datagrams.
constexpr std::uint8_t Discover = 0xF6, DiscoverAnswer = 0xF7;
constexpr std::uint8_t ModeQuery = 0xF8, ModeAnswer = 0xF9;
// Query and answer codes come in pairs and writes have codes of their own; the second record's
// write is recognized by its mark in byte 2, not by byte 3.
constexpr std::uint8_t SetupQuery = 0xE0, SetupAnswer = 0xD0;
constexpr std::uint8_t ExtendedQuery = 0xE7, ExtendedAnswer = 0xE8, ExtendedWrite = 0xC7;
constexpr std::uint8_t SecondQuery = 0xE3, SecondAnswer = 0xE4, SecondWriteMark = 0xC3;
constexpr std::uint8_t SetupWriteDhcp = 0xC0, SetupWriteStatic = 0xFD;

// The setup answer is built at 128 bytes, an extended write is kept only at exactly 130 bytes, and
// the second record starts as 64 zero bytes.
constexpr std::size_t SetupRecordLength = 128;
constexpr std::size_t ExtendedRecordLength = 130;
constexpr std::size_t SecondRecordLength = 64;
// The product digit a discovery answer carries for an Ethernet interface module.
constexpr std::uint8_t ProductDigit = '5';

}  // namespace

// One simulated module: its socket, the address it was bound to, and the configuration that
// queries report and writes replace. By default it uses automatic addressing and holds zeroed
// records.
struct ConfigurationService::Module {
    int fd = -1;
    std::array<std::uint8_t, 4> own{};  // the address it answers on
    std::string identity;

    // Its stored configuration.
    bool automatic = true;
    std::array<std::uint8_t, 4> staticAddress{};
    std::uint8_t hostBits = 0;
    std::array<std::uint8_t, 4> gateway{};
    Datagram extended = Datagram(ExtendedRecordLength, 0);
    Datagram second = Datagram(SecondRecordLength, 0);

    // Every answer starts this way: a zeroed datagram of the given length with byte 1 set to 0x01
    // and the answer code in byte 3.
    Datagram header(std::uint8_t code, std::size_t length) const
    {
        Datagram answer(length, 0);
        answer[1] = 0x01;
        answer[3] = code;
        return answer;
    }

    Datagram discoveryAnswer() const
    {
        // 30 bytes: a letter and the product digit at bytes 8 and 9, the MAC at bytes 24 to 29,
        // and every other byte zero.
        Datagram answer = header(DiscoverAnswer, 30);
        answer[8] = 'X';
        answer[9] = ProductDigit;
        // A made-up MAC, distinct for each loopback address.
        const std::uint8_t mac[6] = {0x00, 0x20, 0x4A, own[1], own[2], own[3]};
        std::memcpy(&answer[24], mac, 6);
        return answer;
    }

    Datagram setupAnswer() const
    {
        Datagram answer = header(SetupAnswer, SetupRecordLength);
        // In automatic mode the address, host-bit and gateway fields stay zero; byte 22 is set in
        // either mode.
        if (!automatic) {
            std::memcpy(&answer[4], staticAddress.data(), 4);
            answer[10] = hostBits;
            std::memcpy(&answer[16], gateway.data(), 4);
        }
        answer[22] = 2;
        return answer;
    }

    // Bytes 117 to 123 of a written record, when not all zero, name the
    // identities it is meant for ('?' or 0 matches any character); byte 116
    // leads the pattern and is not compared.
    bool meantForMe(const Datagram& record) const
    {
        // A record too short to hold the pattern applies to every module.
        if (record.size() < 124)
            return true;
        // If bytes 116 to 123 are all zero there is no pattern, and the record applies to every
        // module.
        bool any = false;
        for (std::size_t i = 116; i < 124; ++i)
            any = any || record[i] != 0;
        if (!any)
            return true;
        // Pattern byte i is compared with identity position i - 117. For example, the bytes
        // 'A','B','?',0,0,0,0 match any identity that begins with "AB". A named position past the
        // identity's end fails the match.
        for (std::size_t i = 117; i < 124; ++i) {
            const std::size_t at = i - 117;
            const char wanted = static_cast<char>(record[i]);
            if (wanted == '?' || wanted == 0)
                continue;
            if (at >= identity.size() || identity[at] != wanted)
                return false;
        }
        return true;
    }

    void takeSetup(const Datagram& record)
    {
        // A record shorter than 23 bytes, or one meant for other identities, is ignored; the
        // length check keeps the fields read below inside the record.
        if (record.size() < 23 || !meantForMe(record))
            return;
        const bool noAddress = record[4] == 0 && record[5] == 0 && record[6] == 0 && record[7] == 0;
        // The DHCP write code, or a static write whose address bytes 4 to 7 are all zero, returns
        // the module to automatic mode and clears the stored static fields.
        if (record[3] == SetupWriteDhcp || noAddress) {
            automatic = true;
            staticAddress = {};
            hostBits = 0;
            gateway = {};
            return;
        }
        // Otherwise the module turns static, with the address from bytes 4 to 7, host bits from
        // byte 10 and the gateway from bytes 16 to 19. These are the same offsets at which
        // setupAnswer reports them.
        automatic = false;
        std::memcpy(staticAddress.data(), &record[4], 4);
        hostBits = record[10];
        std::memcpy(gateway.data(), &record[16], 4);
    }

    // The answer to one datagram; empty when none is due.
    Datagram answer(const Datagram& in)
    {
        // A datagram of fewer than four bytes carries no code and gets no answer.
        if (in.size() < 4)
            return {};
        const std::uint8_t code = in[3];
        // A query is exactly the four bytes 00 01 00 code. A longer datagram carrying a query code
        // falls through to the write handling below and changes nothing, unless byte 2 holds the
        // second-record write mark.
        if (in.size() == 4 && in[0] == 0x00 && in[1] == 0x01 && in[2] == 0x00) {
            switch (code) {
            case Discover: return discoveryAnswer();
            case ModeQuery: {
                Datagram mode = header(ModeAnswer, 8);
                // Byte 4 reports the address mode: 0 for automatic, 1 for static.
                mode[4] = automatic ? 0 : 1;
                return mode;
            }
            case SetupQuery: return setupAnswer();
            case ExtendedQuery: {
                // The stored record comes back at its stored length with only bytes 1 and 3
                // replaced, so every other byte a write put there is returned as written.
                Datagram record = extended;
                record[1] = 0x01;
                record[3] = ExtendedAnswer;
                return record;
            }
            case SecondQuery: {
                Datagram record = second;
                record[1] = 0x01;
                record[3] = SecondAnswer;
                return record;
            }
            default: return {};
            }
        }
        // Writes: kept, never answered.
        if (in.size() >= 3 && in[2] == SecondWriteMark)
            second = in;
        else if (code == ExtendedWrite && in.size() == ExtendedRecordLength)
            extended = in;
        else if (code == SetupWriteDhcp || code == SetupWriteStatic)
            takeSetup(in);
        // Anything else, including an extended write of the wrong length, leaves the module
        // unchanged.
        return {};
    }
};

ConfigurationService::ConfigurationService() = default;

ConfigurationService::~ConfigurationService()
{
    // The serving thread uses this object, so it must be joined and the sockets released before
    // the members go away.
    stop();
}

void ConfigurationService::start(const std::vector<ConfigurationEndpoint>& endpoints, std::uint16_t port)
{
    // A second start first tears down the previous set of sockets and the thread, so the ports are
    // free to bind again.
    stop();
    for (const ConfigurationEndpoint& endpoint : endpoints) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        // An address that does not parse as dotted IPv4 is skipped.
        if (inet_pton(AF_INET, endpoint.address.c_str(), &addr.sin_addr) != 1)
            continue;
        const std::uint32_t host = ntohl(addr.sin_addr.s_addr);
        if (host == 0x7F000001 || host == 0)
            continue;
        // Nonblocking, so that receiveAll can drain the socket until recvfrom fails.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        // A host tool binds 0.0.0.0:30718 with address reuse to apply a
        // configuration; so does this socket, so that both may hold the port.
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A failed bind drops only this endpoint.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            continue;
        }
        auto module = std::make_unique<Module>();
        module->fd = fd;
        module->own = {static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
                       static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
        module->identity = endpoint.identity;
        modules_.push_back(std::move(module));
    }
    // If no module was bound, no broadcast socket, eventfd or thread is created, and stop later
    // has nothing to join.
    if (modules_.empty())
        return;
    broadcastFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in broadcast{};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(port);
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const int one = 1;
    // If reuse or bind fails, the broadcast socket is dropped and the modules still answer
    // datagrams sent to them directly.
    if (broadcastFd_ >= 0 && (setsockopt(broadcastFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                              bind(broadcastFd_, reinterpret_cast<sockaddr*>(&broadcast), sizeof broadcast) != 0)) {
        close(broadcastFd_);
        broadcastFd_ = -1;
    }
    // The eventfd serves only to wake the blocking poll in serve when stop is called.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Reset before the thread starts, because a previous stop left it true.
    stopRequested_ = false;
    thread_ = std::thread([this] { serve(); });
}

void ConfigurationService::stop()
{
    // Only a started service has a thread. Setting the flag and writing the eventfd make the
    // endless poll return so the loop can end.
    if (thread_.joinable()) {
        stopRequested_ = true;
        const std::uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // The descriptors are closed only after the join, so the serving thread never polls or reads a
    // closed one.
    for (auto& module : modules_)
        close(module->fd);
    modules_.clear();
    if (broadcastFd_ >= 0) {
        close(broadcastFd_);
        broadcastFd_ = -1;
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

namespace {

// Every datagram waiting on `fd`, each handed to `take` with its sender. A
// datagram longer than any record is cut and then matches nothing.
template <typename Take>
void receiveAll(int fd, Take take)
{
    // Runs until recvfrom fails, which on these nonblocking sockets includes having nothing left
    // to read, so one wakeup empties the queue.
    for (;;) {
        // A fresh 2048-byte buffer is used for each datagram; resize trims it to the length
        // recvfrom returned.
        Datagram in(2048);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            return;
        in.resize(static_cast<std::size_t>(got));
        take(in, from);
    }
}

// An empty answer means no reply. Otherwise the reply leaves from this module's socket, so the
// sender sees the module's own address.
void answerFrom(int fd, const Datagram& out, const sockaddr_in& to)
{
    if (!out.empty())
        sendto(fd, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

void ConfigurationService::serve()
{
    // Slots 0 to n-1 follow modules_, slot n is the broadcast socket and slot n+1 the eventfd. The
    // list is built once, so modules_ must not change while the thread runs.
    std::vector<pollfd> fds;
    for (const auto& module : modules_)
        fds.push_back({module->fd, POLLIN, 0});
    fds.push_back({broadcastFd_, POLLIN, 0});  // a negative descriptor is passed over by poll
    fds.push_back({wakeFd_, POLLIN, 0});
    const std::size_t broadcastSlot = modules_.size();
    // The flag is checked after every wakeup. The eventfd is never read, so once stop writes it
    // every later poll returns at once.
    while (!stopRequested_) {
        // An interrupted poll is retried; any other failure ends the thread, and the modules
        // answer nothing from then on.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Module& module = *modules_[i];
            receiveAll(module.fd,
                       [&](const Datagram& in, const sockaddr_in& from) { answerFrom(module.fd, module.answer(in), from); });
        }
        // Each module answers a broadcast in turn, from its own socket. A discovery therefore gets
        // one answer per module address, and a broadcast write reaches every module whose pattern
        // admits it.
        if (fds[broadcastSlot].revents & POLLIN)
            receiveAll(broadcastFd_, [&](const Datagram& in, const sockaddr_in& from) {
                for (auto& module : modules_)
                    answerFrom(module->fd, module->answer(in), from);
            });
    }
}

}  // namespace kyraxsim::detail
