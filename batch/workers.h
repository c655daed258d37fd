#pragma once

#include <functional>

namespace lineshift::batch {

// Runs `work` on the calling thread and on up to `count` - 1 more threads. A thread is
// started only while `pending()` says that work is left, so short files done faster than
// threads start need fewer of them. Worker threads get small stacks, and no more are
// started than fit in a quarter of the process's address-space limit, so the rest of it is
// left for the files. When a thread cannot be started (no memory, a process limit), no more
// are tried: the threads that run share the work, so the results are the same, only later.
// Returns once every thread has finished.
void RunWorkers(unsigned count, const std::function<void()>& work,
                const std::function<bool()>& pending);

}  // namespace lineshift::batch
