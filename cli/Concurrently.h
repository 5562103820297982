// Independent work on several networks at once: one thread per item, all
// joined before the call returns.
#pragma once

#include <cstddef>
#include <functional>

namespace kyrax {

// Runs work(0) ... work(count - 1), each on its own thread (a single item on
// the calling thread), and returns once all have ended. `work` must not
// throw. Should a thread fail to start, its item runs on the calling thread.
void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace kyrax
