/*
 * Answers questions about single entries through stat, lstat, readlink and readdir, and resolves
 * paths with std::filesystem. Fill copies the facts that both look-ups share. LinkDestination
 * steps through a chain with LookAtEntry and ends with ResolvedPath.
 */
#include "platform/entries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace lineshift::platform {
namespace {

void Fill(const struct stat& st, EntryFacts& facts) {
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.folder = S_ISDIR(st.st_mode);
    facts.regular = S_ISREG(st.st_mode);
    facts.link = S_ISLNK(st.st_mode);
}

}  // namespace

int LookAt(const std::string& path, EntryFacts& facts) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    Fill(st, facts);
    return 0;
}

int LookAtEntry(const std::string& path, EntryFacts& facts) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    Fill(st, facts);
    return 0;
}

std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    // weakly_canonical reports a failure in ec instead of throwing; any failure yields empty.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::string() : resolved.string();
}

std::string LinkDestination(std::string path) {
    // At most 40 links are read; a longer or circular chain yields empty.
    for (int links = 0; links < 40; ++links) {
        EntryFacts facts;
        // A missing entry also ends the chain, so a dangling link's target is resolved as written.
        if (LookAtEntry(path, facts) != 0 || !facts.link) return ResolvedPath(path);
        std::error_code ec;
        const std::filesystem::path text = std::filesystem::read_symlink(path, ec);
        if (ec) return {};
        // Relative link text counts from the folder that holds the link.
        path = text.is_absolute() ? text.string() : FolderOf(path) + '/' + text.string();
    }
    return {};
}

std::optional<std::set<std::string>> ReadFolderNames(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::set<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) names.emplace(entry->d_name);
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) return std::nullopt;
    return names;
}

std::string ProgramFilePath() {
    std::string path(4096, '\0');
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
    // A result that fills the buffer may be cut short, so it counts as not told.
    if (size <= 0 || static_cast<size_t>(size) >= path.size()) return {};
    path.resize(static_cast<size_t>(size));
    return path;
}

}  // namespace lineshift::platform
