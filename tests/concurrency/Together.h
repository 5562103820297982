// Runs a scenario's parts on threads of their own, released at the same
// moment so that they meet inside the library, and waits for them with a
// deadline: a part that hangs fails the program instead of stalling it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace KyraxTest {

inline void runTogether(const std::vector<std::function<void()>>& parts,
                        std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::mutex lock;
    std::condition_variable changed;
    int ready = 0;
    int finished = 0;
    bool go = false;
    std::vector<std::thread> threads;
    for (const std::function<void()>& part : parts)
        threads.emplace_back([&, part] {
            {
                std::unique_lock l(lock);
                ++ready;
                changed.notify_all();
                changed.wait(l, [&] { return go; });
            }
            part();
            std::lock_guard l(lock);
            ++finished;
            changed.notify_all();
        });
    std::unique_lock l(lock);
    changed.wait(l, [&] { return ready == int(parts.size()); });
    go = true;
    changed.notify_all();
    if (!changed.wait_for(l, limit, [&] { return finished == int(parts.size()); })) {
        // The parts still use the network; the program cannot go on safely.
        std::fprintf(stderr, "%d of %zu threads still running after %lld ms: an operation hangs\n",
                     int(parts.size()) - finished, parts.size(), static_cast<long long>(limit.count()));
        std::abort();
    }
    l.unlock();
    for (std::thread& t : threads)
        t.join();
}

// Repeats `body` until `stop` is set; each part of a scenario that keeps
// calling into the library while another changes it.
inline void untilStopped(const std::atomic<bool>& stop, const std::function<void()>& body)
{
    while (!stop)
        body();
}

} // namespace KyraxTest
