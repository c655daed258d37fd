// The folders that replacements write into, each opened and looked at once for a run over
// many files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/below.h"
#include "platform/entries.h"
#include "platform/fileio.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "platform/permissions.h"

namespace lineshift::platform {

// Each kept folder and root descriptor belongs to the cache, so all of them are closed here.
FolderCache::~FolderCache() {
    for (const Folder& folder : m_folders) ::close(folder.fd);
    for (const Root& root : m_roots) ::close(root.fd);
}

const FolderCache::Folder* FolderCache::Enter(std::string_view text, int& error) {
    // A folder is found only by the exact text the target used, so "subs" and "./subs" are kept as
    // two entries.
    auto kept = std::find_if(m_folders.begin(), m_folders.end(),
                             [&](const Folder& folder) { return folder.text == text; });
    if (kept != m_folders.end()) {
        // The hit moves to the front and the entries before it shift back by one. For example, a
        // hit at index 3 goes to index 0, and entries 0 to 2 become 1 to 3. This keeps the order
        // most recently used first.
        std::rotate(m_folders.begin(), kept, kept + 1);
        return &m_folders.front();
    }
    Folder folder;
    folder.text = text;
    // A relative text is joined to the current folder, so "subs" under "/work" becomes
    // "/work/subs".
    folder.absolute = text.front() == '/' ? folder.text : CurrentFolder() + "/" + folder.text;
    folder.fd = ::open(folder.absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) {
        error = errno;
        return nullptr;
    }
    return Keep(std::move(folder), error);
}

int FolderCache::EnterBelow(const std::string& root, std::string_view relative,
                            const std::string& text, bool make, std::string& rootReal,
                            std::string& failedPath) {
    // Roots are found by the caller's exact text and are never evicted, so each root is opened
    // once for the cache's life.
    auto known =
        std::find_if(m_roots.begin(), m_roots.end(), [&](const Root& r) { return r.text == root; });
    if (known == m_roots.end()) {
        // The root is taken as the caller named it, links and all; only below it must
        // nothing lead elsewhere.
        Root added{root, {}, ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
        if (added.fd < 0) {
            failedPath = root;
            return errno;
        }
        added.real = DescriptorPath(added.fd);
        // When the descriptor gives no path, the root's text is resolved instead.
        if (added.real.empty()) added.real = ResolvedPath(root);
        known = m_roots.insert(m_roots.end(), std::move(added));
    }
    rootReal = known->real;
    auto kept = std::find_if(m_folders.begin(), m_folders.end(), [&](const Folder& folder) {
        // A kept folder matches only when it was opened below the same resolved root, so the same
        // text below another root is opened again.
        return folder.text == text && folder.below == known->real;
    });
    if (kept != m_folders.end()) {
        std::rotate(m_folders.begin(), kept, kept + 1);
        return 0;
    }
    Folder folder;
    folder.text = text;
    folder.absolute = text.front() == '/' ? text : CurrentFolder() + "/" + text;
    folder.below = known->real;
    int error = 0;
    std::string failedName;
    folder.fd = OpenFolderBelow(known->fd, known->real, relative, make, error, failedName);
    if (folder.fd < 0) {
        // With no failing component named, the root itself is reported; otherwise it is the root
        // joined to that component.
        failedPath = failedName.empty() ? root : WithTrailingSeparator(root) + failedName;
        return error;
    }
    // A folder kept under the same name by an ordinary Enter goes: this one is the checked.
    m_folders.erase(std::remove_if(m_folders.begin(), m_folders.end(),
                                   [&](const Folder& f) {
                                       // Any entry with this text is closed and dropped, including
                                       // one kept below a different root.
                                       if (f.text != text) return false;
                                       ::close(f.fd);
                                       return true;
                                   }),
                    m_folders.end());
    if (!Keep(std::move(folder), error)) {
        failedPath = text;
        return error;
    }
    return 0;
}

// Keep owns `folder.fd` from the call on: the descriptor is closed when fstat fails.
const FolderCache::Folder* FolderCache::Keep(Folder folder, int& error) {
    struct stat st {};
    if (::fstat(folder.fd, &st) != 0) {
        error = errno;
        ::close(folder.fd);
        return nullptr;
    }
    folder.uid = st.st_uid;
    folder.gid = st.st_gid;
    folder.mode = st.st_mode;
    // The default ACL is looked up by the absolute path, not by the descriptor.
    folder.defaultAcl = HasDefaultAcl(folder.absolute);
    if (!m_knowsProcess) {
        m_processUid = ::geteuid();
        m_processGid = ::getegid();
        m_knowsProcess = true;
    }
    // At kKept (8) entries, the least recently used one is closed before the new one goes to the
    // front.
    if (m_folders.size() == kKept) {
        ::close(m_folders.back().fd);
        m_folders.pop_back();
    }
    m_folders.insert(m_folders.begin(), std::move(folder));
    return &m_folders.front();
}

}  // namespace lineshift::platform
