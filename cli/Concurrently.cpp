/*
 * Runs each item on its own thread and joins them all. A single item runs on the caller. When
 * std::thread cannot start a thread it throws system_error, and that item then runs on the caller
 * before the next thread starts.
 */
#include "Concurrently.h"

#include <system_error>
#include <thread>
#include <vector>

namespace kyrax {

void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 1) {
        work(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            work(i);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace kyrax
