// The whole-file calls: a settings or caption file read in one go, a file replaced with
// given bytes through one FileReplacement.
#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/descriptor.h"

namespace lineshift::platform {

LoadStatus ReadRegularFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) return LoadStatus::Missing;
    // Without O_NONBLOCK a pipe put there after the check would block the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return errno == ENOENT || errno == ENXIO ? LoadStatus::Missing : LoadStatus::Unreadable;
    }
    if (::fstat(fd.get(), &st) != 0) return LoadStatus::Unreadable;
    if (!S_ISREG(st.st_mode)) return LoadStatus::Missing;
    return ReadRest(fd.get(), static_cast<size_t>(st.st_size), bytes) ? LoadStatus::Ok
                                                                      : LoadStatus::Unreadable;
}

WriteStatus ReplaceFile(const std::string& target, std::string_view bytes) {
    FileReplacement replacement;
    WriteStatus status = replacement.Begin(target);
    if (status == WriteStatus::Ok) status = replacement.Write(bytes);
    if (status == WriteStatus::Ok) status = replacement.Commit();
    return status;
}

}  // namespace lineshift::platform
