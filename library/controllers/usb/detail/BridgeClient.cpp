/*
 * Speaks the simulated bridge protocol over a Unix stream socket and presents it through the
 * FtdiDriver and FtdiDevice interfaces. A request is framed as one request byte, a 4-byte
 * little-endian payload length and the payload. An answer is a 4-byte status, a 4-byte length and
 * that many bytes. SimulatedFtdiDriver lists devices on a throwaway connection and opens each
 * interface on a connection of its own, which SimulatedFtdiDevice then owns for every call until
 * Close. Each exchange runs against a deadline: the socket is non-blocking and waiting happens in
 * poll.
 */
#include "usb/detail/BridgeClient.h"

#include "detail/PollWait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace KyraxLibrary::usb::detail {

namespace {

using Clock = std::chrono::steady_clock;
// Longest answer a bridge may send: a read of the largest count a request
// can ask for, with room to spare. Anything longer is not a bridge.
constexpr std::uint32_t AnswerLimit = 1u << 20;
// Deadline for requests that carry no time limit of their own: listing, open, close, setup and
// status calls.
constexpr std::chrono::milliseconds ControlCallLimit{2000};

// Appends the value least significant byte first: 0x01020304 gives 04 03 02 01.
void putWord(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((unsigned char)(value >> shift & 0xFF));
}

// Reads four bytes in the order putWord writes them; the caller makes sure four bytes are there.
std::uint32_t word(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

Clock::time_point controlDeadline() { return Clock::now() + ControlCallLimit; }

// One open interface of a simulated bridge: every call is one exchange on the
// interface's own connection.
class SimulatedFtdiDevice : public FtdiDevice {
public:
    explicit SimulatedFtdiDevice(std::unique_ptr<BridgeClient> client) : client(std::move(client)) {}
    ~SimulatedFtdiDevice() override { Close(); }

    // The payload is the raw bytes. The bridge answers with a 4-byte count, which is clamped to
    // count so a bridge cannot claim more than was sent. The deadline is the write limit from
    // SetTimeouts plus BridgeAnswerMargin; before SetTimeouts that limit is 0, leaving only the
    // margin.
    FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        *written = 0;
        std::vector<unsigned char> answer;
        const FtStatus status = call(bridge::Write, std::vector<unsigned char>(bytes, bytes + count), answer,
                                     Clock::now() + std::chrono::milliseconds(writeLimit) + BridgeAnswerMargin);
        if (status != FtOk)
            return status;
        if (answer.size() != 4)
            return FtIoError;
        *written = std::min(word(answer.data()), count);
        return FtOk;
    }

    // The request carries the count and the read limit, 8 bytes in all. The answer is the data
    // itself and may be shorter than count after a timeout; an answer longer than count is refused
    // because it would overrun buffer. Example: count 64 with a 100 ms limit waits up to 100 +
    // 2000 ms.
    FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        *received = 0;
        std::vector<unsigned char> request;
        putWord(request, count);
        putWord(request, readLimit);
        std::vector<unsigned char> answer;
        const FtStatus status = call(bridge::Read, request, answer,
                                     Clock::now() + std::chrono::milliseconds(readLimit) + BridgeAnswerMargin);
        if (status != FtOk)
            return status;
        if (answer.size() > count)
            return FtIoError;
        std::copy(answer.begin(), answer.end(), buffer);
        *received = std::uint32_t(answer.size());
        return FtOk;
    }

    FtStatus ResetDevice() override { return simple(bridge::Reset, {}); }
    FtStatus SetBitMode(unsigned char mask, unsigned char mode) override
    {
        return simple(bridge::SetBitMode, {mask, mode});
    }
    // The local limits change only when the bridge accepts them, so Read and Write deadlines
    // follow the limits the bridge actually uses.
    FtStatus SetTimeouts(std::uint32_t readTime, std::uint32_t writeTime) override
    {
        std::vector<unsigned char> request;
        putWord(request, readTime);
        putWord(request, writeTime);
        const FtStatus status = simple(bridge::SetTimeouts, request);
        if (status == FtOk) {
            readLimit = readTime;
            writeLimit = writeTime;
        }
        return status;
    }
    // The 16-bit flow value goes low byte first, then xon and xoff.
    FtStatus SetFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff) override
    {
        return simple(bridge::SetFlowControl, {(unsigned char)(flow & 0xFF), (unsigned char)(flow >> 8), xon, xoff});
    }
    FtStatus SetBaudRate(std::uint32_t baud) override
    {
        std::vector<unsigned char> request;
        putWord(request, baud);
        return simple(bridge::SetBaudRate, request);
    }
    FtStatus SetDataCharacteristics(unsigned char bits, unsigned char stopBits, unsigned char parity) override
    {
        return simple(bridge::SetDataCharacteristics, {bits, stopBits, parity});
    }
    FtStatus SetChars(unsigned char eventChar, unsigned char eventEnable, unsigned char errorChar,
                      unsigned char errorEnable) override
    {
        return simple(bridge::SetChars, {eventChar, eventEnable, errorChar, errorEnable});
    }
    FtStatus Purge(std::uint32_t mask) override
    {
        std::vector<unsigned char> request;
        putWord(request, mask);
        return simple(bridge::Purge, request);
    }
    // Outputs are zeroed first so they hold 0 on every failure. The answer must be exactly three
    // words, read in the order receive queue, transmit queue, events.
    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) override
    {
        *rxBytes = *txBytes = *events = 0;
        std::vector<unsigned char> answer;
        const FtStatus status = call(bridge::GetStatus, {}, answer, controlDeadline());
        if (status != FtOk)
            return status;
        if (answer.size() != 12)
            return FtIoError;
        *rxBytes = word(answer.data());
        *txBytes = word(answer.data() + 4);
        *events = word(answer.data() + 8);
        return FtOk;
    }
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override
    {
        *rxBytes = 0;
        std::vector<unsigned char> answer;
        const FtStatus status = call(bridge::GetQueueStatus, {}, answer, controlDeadline());
        if (status != FtOk)
            return status;
        if (answer.size() != 4)
            return FtIoError;
        *rxBytes = word(answer.data());
        return FtOk;
    }
    // The bridge's answer is ignored and the connection is dropped regardless, so the first Close
    // returns FtOk. A second Close, or any call after it, gives FtInvalidHandle. The destructor
    // calls this too.
    FtStatus Close() override
    {
        if (!client)
            return FtInvalidHandle;
        std::vector<unsigned char> answer;
        // A bridge that is gone has nothing left to release.
        client->Exchange(bridge::Close, {}, answer, controlDeadline());
        client.reset();
        return FtOk;
    }

private:
    // Every request passes through here, so calls made after Close fail without touching a socket.
    FtStatus call(unsigned char request, const std::vector<unsigned char>& payload,
                  std::vector<unsigned char>& answer, Clock::time_point deadline)
    {
        if (!client)
            return FtInvalidHandle;
        return client->Exchange(request, payload, answer, deadline);
    }
    FtStatus simple(unsigned char request, const std::vector<unsigned char>& payload)
    {
        std::vector<unsigned char> answer;
        return call(request, payload, answer, controlDeadline());
    }

    std::unique_ptr<BridgeClient> client;
    std::uint32_t readLimit = 0;
    std::uint32_t writeLimit = 0;
};

} // namespace

BridgeClient::BridgeClient(std::string socketPath) : path(std::move(socketPath)) {}

BridgeClient::~BridgeClient() { Disconnect(); }

// Reuses an open descriptor, so repeated Exchanges share one connection until a failure
// disconnects it.
bool BridgeClient::Connect()
{
    if (fd >= 0)
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero; the zeroed address supplies it when the path is
    // shorter than the field.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A Unix socket connects at once or not at all.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !KyraxLibrary::detail::MakeNonBlocking(fd)) {
        // Closing here leaves fd at -1, so the next Connect starts over.
        Disconnect();
        return false;
    }
    return true;
}

void BridgeClient::Disconnect()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Loops because a non-blocking send may take only part of the frame. EINTR retries at once, and
// EAGAIN waits for writability until the deadline. A zero return, any other error or a missed
// deadline gives false. MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool BridgeClient::sendAll(const std::vector<unsigned char>& bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            KyraxLibrary::detail::WaitForDescriptor(fd, POLLOUT, deadline) == KyraxLibrary::detail::eWaitResult::Ready)
            continue;
        return false;
    }
    return true;
}

// Same loop for reading exactly count bytes; recv returning 0 means the bridge closed the
// connection, which counts as failure.
bool BridgeClient::receive(unsigned char* buffer, std::size_t count, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::recv(fd, buffer + done, count - done, 0);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            KyraxLibrary::detail::WaitForDescriptor(fd, POLLIN, deadline) == KyraxLibrary::detail::eWaitResult::Ready)
            continue;
        return false;
    }
    return true;
}

// Example: a Read request for 64 bytes with a 100 ms limit sends 13 bytes: the request byte, the
// length 8, then the two words. Any transport failure or oversized length drops the connection, so
// the next Exchange reconnects instead of reading the rest of a half-consumed answer. The return
// value is the bridge's own first header word, and the answer is kept even when that status is not
// FtOk.
FtStatus BridgeClient::Exchange(unsigned char request, const std::vector<unsigned char>& payload,
                                std::vector<unsigned char>& answer, Clock::time_point deadline)
{
    answer.clear();
    if (!Connect())
        return FtIoError;
    std::vector<unsigned char> frame{request};
    putWord(frame, std::uint32_t(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    unsigned char header[8];
    if (!sendAll(frame, deadline) || !receive(header, sizeof header, deadline)) {
        Disconnect();
        return FtIoError;
    }
    const std::uint32_t length = word(header + 4);
    // Checked before resize, so a corrupt length cannot make the client allocate or wait for an
    // answer of gigabytes.
    if (length > AnswerLimit) {
        Disconnect();
        return FtIoError;
    }
    answer.resize(length);
    if (length > 0 && !receive(answer.data(), length, deadline)) {
        Disconnect();
        answer.clear();
        return FtIoError;
    }
    return word(header);
}

SimulatedFtdiDriver::SimulatedFtdiDriver(std::string socketPath) : path(std::move(socketPath)) {}

// The list is cleared before asking, so a failed listing leaves no stale entries for
// GetDeviceInfoDetail. The answer is a 4-byte entry count followed by 96-byte entries: two entries
// make 4 + 192 = 196 bytes, and any other size is refused.
FtStatus SimulatedFtdiDriver::CreateDeviceInfoList(std::uint32_t* count)
{
    *count = 0;
    listed.clear();
    BridgeClient client(path);
    std::vector<unsigned char> answer;
    const FtStatus status = client.Exchange(bridge::List, {}, answer, controlDeadline());
    if (status != FtOk)
        return status;
    if (answer.size() < 4)
        return FtIoError;
    const std::uint32_t entries = word(answer.data());
    if (answer.size() != 4 + std::size_t(entries) * bridge::ListEntrySize)
        return FtIoError;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entry layout: flags, type, id and location as words at offsets 0, 4, 8 and 12, then a
        // 16-byte serial number at 16 and a 64-byte description at 32.
        const unsigned char* entry = answer.data() + 4 + std::size_t(i) * bridge::ListEntrySize;
        FtdiDeviceInfo info;
        info.Flags = word(entry);
        info.Type = word(entry + 4);
        info.Id = word(entry + 8);
        info.LocId = word(entry + 12);
        std::memcpy(info.SerialNumber.data(), entry + 16, 16);
        std::memcpy(info.Description.data(), entry + 32, 64);
        // Bit 0 of the flags marks an interface that is already open.
        info.Opened = (info.Flags & 1) != 0;
        listed.push_back(info);
    }
    *count = entries;
    return FtOk;
}

FtStatus SimulatedFtdiDriver::GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info)
{
    if (index >= listed.size())
        return FtDeviceNotFound;
    *info = listed[index];
    return FtOk;
}

// The client that sends Open becomes the device's own connection, so later requests on it belong
// to this interface. On failure the client and its connection are dropped here. The index is the
// bridge's own and is not checked against the last listing.
FtStatus SimulatedFtdiDriver::Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device)
{
    auto client = std::make_unique<BridgeClient>(path);
    std::vector<unsigned char> request;
    putWord(request, index);
    std::vector<unsigned char> answer;
    const FtStatus status = client->Exchange(bridge::Open, request, answer, controlDeadline());
    if (status != FtOk)
        return status;
    *device = std::make_unique<SimulatedFtdiDevice>(std::move(client));
    return FtOk;
}

} // namespace KyraxLibrary::usb::detail
