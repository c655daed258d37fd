#pragma once

#include <string>

// The hidden names (".lineshift-PID-N") that stand in folders while new contents are written,
// kept in a table that a signal handler can read, so that a signal which ends the process
// removes every one of them first.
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
    const char* Name() const { return m_name.c_str(); }

private:
    int m_slot = -1;
    std::string m_name;
};

// Removes from `folder` the hidden names left by processes of this user that no longer run on
// this machine (killed before they could remove them): regular files named
// ".lineshift-PID-N" owned by the effective user, whose PID names no process.
void RemoveLeftovers(const std::string& folder);

}  // namespace lineshift::platform
