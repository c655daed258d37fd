// The folders that replacements write into, each opened and looked at once for a run over
// many files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fileio.h"
#include "platform/folders.h"
#include "platform/permissions.h"

namespace lineshift::platform {

FolderCache::~FolderCache() {
    for (const Folder& folder : m_folders) ::close(folder.fd);
}

const FolderCache::Folder* FolderCache::Enter(const std::string& text, int& error) {
    auto kept = std::find_if(m_folders.begin(), m_folders.end(),
                             [&](const Folder& folder) { return folder.text == text; });
    if (kept != m_folders.end()) {
        std::rotate(m_folders.begin(), kept, kept + 1);
        return &m_folders.front();
    }
    Folder folder;
    folder.text = text;
    folder.absolute = text.front() == '/' ? text : CurrentFolder() + "/" + text;
    folder.fd = ::open(folder.absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(folder.fd, &st) != 0) {
        error = errno;
        ::close(folder.fd);
        return nullptr;
    }
    folder.uid = st.st_uid;
    folder.gid = st.st_gid;
    folder.mode = st.st_mode;
    folder.defaultAcl = HasDefaultAcl(folder.absolute);
    if (!m_knowsProcess) {
        m_processUid = ::geteuid();
        m_processGid = ::getegid();
        m_knowsProcess = true;
    }
    if (m_folders.size() == kKept) {
        ::close(m_folders.back().fd);
        m_folders.pop_back();
    }
    m_folders.insert(m_folders.begin(), std::move(folder));
    return &m_folders.front();
}

}  // namespace lineshift::platform
