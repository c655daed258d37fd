#include "platform/hidden_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor.h"

namespace lineshift::platform {
namespace {

// A slot of the table moves Free -> Filling (its owner writes the name) -> Creating (the name
// may be created at any moment) -> Named (it exists) -> Free. A signal handler moves a
// Creating slot of its own thread, or a Named one, to Taken and removes the name; it waits
// for another thread's Creating slot to leave that state. An owner that finds the process
// ending, or its slot taken, stops for good, so no name appears after the handler's pass.
enum SlotState : int { kFree, kFilling, kCreating, kNamed, kTaken };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<pid_t> thread{0};
    std::atomic<int> folder{-1};
    std::atomic<const char*> name{nullptr};
};

// More slots than the workers a run may start (at most 9999) and the settings writer.
constexpr int kSlots = 10240;
Slot g_slots[kSlots];
std::atomic<bool> g_ending{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

pid_t ThisThread() {
    return ::gettid();
}

// The ids of the process and of the calling thread, asked of the system once (and again in a
// child after fork), not once for every hidden name. Not for the signal handler: it asks the
// system itself.
thread_local pid_t t_thread = 0;

pid_t ProcessId() {
    static std::atomic<pid_t> pid{0};
    static const bool forgetInChild = ::pthread_atfork(nullptr, nullptr, [] {
                                          pid.store(0);
                                          t_thread = 0;
                                      }) == 0;
    (void)forgetInChild;
    pid_t known = pid.load(std::memory_order_relaxed);
    if (known == 0) {
        known = ::getpid();
        pid.store(known, std::memory_order_relaxed);
    }
    return known;
}

// The process is ending by a signal: this thread waits for it.
[[noreturn]] void StopForGood() {
    sigset_t none;
    sigemptyset(&none);
    for (;;) ::sigsuspend(&none);
}

extern "C" void RemoveNamesAndEnd(int signal) {
    g_ending.store(true);
    const pid_t self = ThisThread();
    for (Slot& slot : g_slots) {
        for (;;) {
            int state = slot.state.load();
            if (state == kFree || state == kFilling || state == kTaken) break;
            // Another thread's create call is under way: it ends in a moment.
            if (state == kCreating && slot.thread.load() != self) continue;
            if (slot.state.compare_exchange_strong(state, kTaken)) {
                ::unlinkat(slot.folder.load(), slot.name.load(), 0);
                break;
            }
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    StopForGood();  // the signal ends every thread; this one waits for it
}

constexpr char kPrefix[] = ".lineshift-";

// Whether `name` is a hidden name ".lineshift-PID-N".
bool IsHiddenName(const char* name) {
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
    const char* p = name + sizeof kPrefix - 1;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == digits || *p != '-') return false;
    const char* counter = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    return p != counter && *p == '\0';
}

// Removes the hidden name `name` from the folder open as `dir` when nobody holds its file's
// lock; see RemoveLeftovers.
void RemoveIfLeftover(int dir, const char* name, uid_t user) {
    // Looked at before it is opened, so a pipe or a device is never opened, nor a link followed.
    struct stat named {};
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(named.st_mode) || named.st_uid != user) return;
    Fd file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return;
    struct stat held {};
    if (::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != user) return;
    // Held by a writer (EWOULDBLOCK), or a file system without locks (ENOLCK, EOPNOTSUPP,
    // EINVAL), where nothing tells a live name from a leftover: the name stays.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    // The name may have been renamed over, or removed and made again, since it was opened.
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        return;
    }
    ::unlinkat(dir, name, 0);
}  // the lock goes with the descriptor, once the name is gone

}  // namespace

void RemoveTemporaryFilesOnSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction action {};
    action.sa_handler = RemoveNamesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : kEnding) sigaddset(&action.sa_mask, signal);
    for (int signal : kEnding) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void HiddenName::Claim(int folder) {
    Release();
    static std::atomic<unsigned> counter{0};
    char* const end = m_name.data() + m_name.size() - 1;  // room for the NUL
    char* at = std::copy_n(kPrefix, sizeof kPrefix - 1, m_name.data());
    at = std::to_chars(at, end, ProcessId()).ptr;
    *at++ = '-';
    at = std::to_chars(at, end, counter.fetch_add(1)).ptr;
    *at = '\0';
    while (m_slot < 0) {
        for (int i = 0; i < kSlots && m_slot < 0; ++i) {
            int expected = kFree;
            if (g_slots[i].state.load(std::memory_order_relaxed) == kFree &&
                g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
                m_slot = i;
            }
        }
        if (m_slot < 0) ::sched_yield();  // more names than slots: wait for one to go
    }
    Slot& slot = g_slots[m_slot];
    if (t_thread == 0) t_thread = ThisThread();
    slot.thread.store(t_thread);
    slot.folder.store(folder);
    slot.name.store(m_name.data());
    slot.state.store(kCreating);
    if (g_ending.load()) {
        // The handler has passed or waits for this slot: give it up and never create the name.
        slot.state.store(kFree);
        m_slot = -1;
        StopForGood();
    }
}

void HiddenName::Created(bool exists) {
    if (m_slot < 0) return;
    int expected = kCreating;
    if (g_slots[m_slot].state.compare_exchange_strong(expected, exists ? kNamed : kFree)) {
        if (!exists) m_slot = -1;
        return;
    }
    StopForGood();  // taken by the handler of a signal in this very thread's create call
}

void HiddenName::Release() {
    if (m_slot < 0) return;
    int expected = kNamed;
    if (!g_slots[m_slot].state.compare_exchange_strong(expected, kFree)) {
        if (expected == kCreating &&
            g_slots[m_slot].state.compare_exchange_strong(expected, kFree)) {
            m_slot = -1;
            return;
        }
        StopForGood();
    }
    m_slot = -1;
}

void LockInUse(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return;  // no locks on this file system: the name is never removed
    }
}

void RemoveLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (IsHiddenName(entry->d_name)) RemoveIfLeftover(::dirfd(dir), entry->d_name, user);
    }
    ::closedir(dir);
}

}  // namespace lineshift::platform
