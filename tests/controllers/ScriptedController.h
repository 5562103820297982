// A tiny controller peer for byte-level tests: it reads the host's requests
// from a descriptor (pty master or socket), records them, and writes back
// what the test's answer function returns for each. It understands only the
// request framing, nothing of the modules.
#pragma once

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KyraxTest {

using Bytes = std::vector<unsigned char>;

class ScriptedController {
public:
    using Answer = std::function<Bytes(const Bytes& request)>;
    // True for a request after whose answer the peer hangs up.
    using HangUp = std::function<bool(const Bytes& request)>;

    // Serves the connected descriptor `fd` (pty master or socket).
    ScriptedController(int fd, Answer answer, HangUp hangUp = {})
        : client(fd), answer(std::move(answer)), hangUp(std::move(hangUp)), worker([this] { run(); })
    {
    }
    // Accepts connections on the listening socket and serves them one after
    // the other; every answer gets `trailer` appended.
    ScriptedController(int listeningFd, Answer answer, Bytes trailer)
        : listener(listeningFd), answer(std::move(answer)), trailer(std::move(trailer)), worker([this] { run(); })
    {
    }
    ~ScriptedController()
    {
        stop = true;
        worker.join();
        if (client >= 0)
            ::close(client);
        if (listener >= 0)
            ::close(listener);
    }

    std::vector<Bytes> Requests()
    {
        std::lock_guard lock(m);
        return requests;
    }
    int Connections() const { return connections; }
    // Waits up to `limit` until the peer has hung up `count` times.
    bool WaitForHangUps(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m);
        return hungUp.wait_for(lock, limit, [&] { return hangUps >= count; });
    }

    // Bytes of one request at the start of `b`, or 0 when more must arrive.
    static std::size_t FrameLength(const Bytes& b)
    {
        if (b.empty())
            return 0;
        std::size_t need = 0;
        switch (b[0]) {
        case 'I': case 'B': case 0x0A: need = 3; break;
        case 0x10: need = 1; break;
        case 0x00: case 0x0E: need = b.size() >= 2 ? 2 + b[1] : 2; break;
        case 0x02: need = b.size() >= 3 ? 3 + b[2] : 3; break;
        case 0x20: need = b.size() >= 4 ? 4 + b[3] : 4; break;
        default: need = 1; break;
        }
        return b.size() >= need ? need : 0;
    }

    // Writes to the peer without a broken-pipe signal, socket or not.
    static void Send(int fd, const Bytes& bytes)
    {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
            [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), bytes.size());
        }
    }

private:
    bool acceptClient()
    {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            return false;
        client = ::accept(listener, nullptr, nullptr);
        if (client >= 0)
            ++connections;
        return client >= 0;
    }

    void run()
    {
        Bytes pending;
        while (!stop) {
            if (client < 0) {
                if (listener < 0 || !acceptClient())
                    continue;
                pending.clear();
            }
            pollfd entry{client, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            unsigned char chunk[512];
            const ssize_t n = ::read(client, chunk, sizeof chunk);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                ::close(client);
                client = -1;
                if (listener < 0)
                    return;
                continue;
            }
            pending.insert(pending.end(), chunk, chunk + n);
            while (std::size_t length = FrameLength(pending)) {
                const Bytes request(pending.begin(), pending.begin() + long(length));
                pending.erase(pending.begin(), pending.begin() + long(length));
                {
                    std::lock_guard lock(m);
                    requests.push_back(request);
                }
                Bytes reply = answer(request);
                if (!reply.empty() && client >= 0) {
                    reply.insert(reply.end(), trailer.begin(), trailer.end());
                    Send(client, reply);
                }
                if (hangUp && hangUp(request)) {
                    ::shutdown(client, SHUT_RDWR);
                    std::lock_guard lock(m);
                    ++hangUps;
                    hungUp.notify_all();
                }
            }
        }
    }

    int listener = -1;
    std::atomic<int> client{-1};
    Answer answer;
    HangUp hangUp;
    Bytes trailer;
    std::mutex m;
    std::condition_variable hungUp;
    int hangUps = 0;
    std::vector<Bytes> requests;
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread worker;
};

// Controller answers, without any trailer.
inline Bytes GetInfoAnswer(const std::string& type, unsigned version, const std::string& firstText)
{
    Bytes a{0, 0, 0};
    a.insert(a.end(), type.begin(), type.end());
    a.push_back((unsigned char)(version & 0xFF));
    a.push_back((unsigned char)(version >> 8));
    a.push_back(0);
    a.push_back(0);
    std::string text = firstText;
    text.resize(16, ' ');
    a.insert(a.end(), text.begin(), text.end());
    const std::string second(16, ' ');
    a.insert(a.end(), second.begin(), second.end());
    return a; // 43 bytes
}

inline Bytes IdentifyAnswer(const std::string& identity)
{
    Bytes a{0, 0, 0};
    std::string texts = identity;
    texts.resize(10, ' ');
    texts += "CONTROLLER  V2.00";
    a.insert(a.end(), texts.begin(), texts.end());
    a.resize(32, 0);
    return a;
}

} // namespace KyraxTest
