#include "platform/folders.h"

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"

namespace lineshift::platform {

int SetCurrentDir(const std::string& path) {
    if (path.empty()) return ENOENT;
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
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
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            regular = ::stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return 0;
}

int IoErrorCode(int errnoValue, bool parentExists) {
    switch (errnoValue) {
        case ENOENT:
            return parentExists ? 2 : 3;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case EMFILE:
        case ENFILE:
            return 4;
        case ENOSPC:
            return 101;
        default:
            return errnoValue;
    }
}

int IoErrorCodeFor(std::string_view path, int errnoValue) {
    return IoErrorCode(errnoValue, IsFolder(FolderOf(WithoutTrailingSeparators(path))));
}

}  // namespace lineshift::platform
