#pragma once

#include <array>
#include <string>

// The hidden names (".lineshift-PID-N") that stand in folders while new contents are written,
// kept in a table that a signal handler can read, so that a signal which ends the process
// removes every one of them first. The process that writes behind a hidden name holds an
// exclusive flock on that file for as long as the name exists; that lock, not the PID, tells
// a later run whether the name is still in use, since a PID means nothing to a process in
// another PID namespace (containers that share a folder). The PID and the counter only keep
// the names of different writers apart.
namespace lineshift::platform {

// Removes the hidden names in use when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process,
// then lets the signal end it as it would have (the exit status stays the signal's); a signal
// the process ignores stays ignored. SIGXFSZ is ignored, so a write past the file-size limit
// fails like any other write. Called once at the start of each program.
void RemoveTemporaryFilesOnSignals();

// A hidden name ".lineshift-PID-N" in a folder, entered in the table before the name exists.
// Creating the name, and giving it up, each happen between two calls of this class, so a
// signal handler either sees a name it must remove or knows that none will appear.
class HiddenName {
public:
    HiddenName() = default;
    HiddenName(const HiddenName&) = delete;
    HiddenName& operator=(const HiddenName&) = delete;
    ~HiddenName() { Release(); }

    // Chooses a fresh name in the folder open as `folder` and enters it; the name may be
    // created from now on. The descriptor stays open until Release. When a signal is ending
    // the process, never returns: the name is never created.
    void Claim(int folder);
    // The name now exists (true) or could not be created (false).
    void Created(bool exists);
    // The name no longer exists: it was removed or renamed. When a signal handler holds it,
    // the process is ending: never returns, so the handler keeps what it reads.
    void Release();

    bool Empty() const { return m_slot < 0; }
    const char* Name() const { return m_name.data(); }

private:
    int m_slot = -1;
    // ".lineshift-", a process id, "-", a count and the NUL: made in place, with no
    // allocation for each file.
    std::array<char, 40> m_name{};
};

// Marks the file open as `fd` as in use: takes an exclusive flock on it, waiting while a
// clean-up holds it. Taken before the file gets a hidden name, and held until the name is gone
// (the lock goes with the last descriptor of that open file). On a file system without locks
// nothing is taken, and RemoveLeftovers never removes a hidden name there.
void LockInUse(int fd);

// Removes from `folder` the hidden names left by writers of this user that were killed before
// they could remove them: regular files named ".lineshift-PID-N", owned by the effective user,
// whose lock nobody holds. A name whose lock is held (a live run, in whatever PID namespace),
// or whose lock cannot be taken at all, stays; a symbolic link is never followed. The lock is
// held until the name is removed, so a writer never finds its name gone under it.
void RemoveLeftovers(const std::string& folder);

}  // namespace lineshift::platform
