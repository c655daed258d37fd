#include "batch/workers.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lineshift::batch {
namespace {

// A worker converts without recursion and keeps its buffers on the heap; the default stack
// (8 MiB) would make a few hundred threads take gigabytes of address space. The sanitizers
// make every frame larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackSize = 4u << 20;
#else
constexpr size_t kStackSize = 512u << 10;
#endif

// The most threads whose stacks fit in a quarter of the address-space limit.
unsigned ThreadBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ~0u;
    const rlim_t threads = limit.rlim_cur / 4 / (kStackSize + (64u << 10));
    return static_cast<unsigned>(std::min<rlim_t>(threads, ~0u));
}

void* Start(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

void RunWorkers(unsigned count, const std::function<void()>& work,
                const std::function<bool()>& pending) {
    std::vector<pthread_t> threads;
    pthread_attr_t attributes;
    const bool sized = ::pthread_attr_init(&attributes) == 0;
    if (sized) ::pthread_attr_setstacksize(&attributes, kStackSize);
    try {
        const unsigned extra = std::min(count > 0 ? count - 1 : 0, ThreadBudget());
        threads.reserve(extra);
        for (unsigned i = 0; i < extra && pending(); ++i) {
            pthread_t thread;
            if (::pthread_create(&thread, sized ? &attributes : nullptr, Start,
                                 const_cast<std::function<void()>*>(&work)) != 0) {
                break;
            }
            threads.push_back(thread);
        }
    } catch (...) {
        // No room to note more threads: go on with those started so far.
    }
    if (sized) ::pthread_attr_destroy(&attributes);
    work();
    for (pthread_t thread : threads) ::pthread_join(thread, nullptr);
}

}  // namespace lineshift::batch
