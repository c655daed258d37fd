/*
 * Wraps POSIX folder calls for the file list: changing and reading the current directory, testing
 * whether a path is a folder or exists, listing the visible regular files of the current
 * directory, and mapping errno values onto IoErrorCode numbers. Failures return errno, with 0
 * meaning success.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path.h"

namespace lineshift::platform {

int SetCurrentDir(const std::string& path) {
    if (path.empty()) return ENOENT;
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // A buffer that is too small fails with ERANGE and is doubled (4096, 8192, …) until the path
    // fits; any other error gives ".".
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return {buffer.data()};
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int EntryError(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

int ListVisibleFiles(std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(".");
    if (!dir) return errno;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        bool regular = entry->d_type == DT_REG;
        // A file system may leave d_type unknown, and a link reports its own type, so stat follows
        // it to learn the target's type.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            regular = ::stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return 0;
}

int IoErrorCodeOf(int errnoValue, bool parentExists) {
    IoErrorCode code{};
    switch (errnoValue) {
        case ENOENT:
            code = parentExists ? IoErrorCode::FileNotFound : IoErrorCode::PathNotFound;
            break;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            code = IoErrorCode::PathNotFound;
            break;
        case EACCES:
        case EPERM:
            code = IoErrorCode::AccessDenied;
            break;
        case EMFILE:
        case ENFILE:
            code = IoErrorCode::TooManyOpenFiles;
            break;
        case ENOSPC:
            code = IoErrorCode::DiskFull;
            break;
        // Unmapped errors return their own errno unchanged.
        default:
            return errnoValue;
    }
    return static_cast<int>(code);
}

int IoErrorCodeFor(std::string_view path, int errnoValue) {
    // Whether the parent folder exists tells FileNotFound apart from PathNotFound when the error
    // is ENOENT.
    return IoErrorCodeOf(errnoValue, IsFolder(FolderOf(WithoutTrailingSeparators(path))));
}

}  // namespace lineshift::platform
