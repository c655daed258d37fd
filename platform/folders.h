#pragma once

#include <string>
#include <string_view>
#include <vector>

// Folder services of the window's file list, plain POSIX. Paths are byte strings handed to
// the system unchanged. Failures come back as the system's error number (errno), 0 meaning
// success.
namespace lineshift::platform {

// Makes `path` the process's current directory. An empty path fails with ENOENT.
int SetCurrentDir(const std::string& path);

// The process's current directory; "." when it cannot be told.
std::string CurrentFolder();

// True when `path` names a folder (following links).
bool IsFolder(const std::string& path);

// 0 when `path` names an existing entry (following links), else the error of looking it up.
int EntryError(const std::string& path);

// The names of the regular files in the current directory that are not hidden (do not start
// with "."), following links; folders, sockets, devices and pipes are left out. Unordered.
int ListVisibleFiles(std::vector<std::string>& names);

// The file list's input/output error codes. The numbers are the ones users see in messages, so
// they never change. An error without a code of its own keeps the system's error number, so a
// code travels as an int.
enum class IoErrorCode : int {
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    ReadBeyondEnd = 100,
    DiskFull = 101,
    InvalidNumericInput = 106,
};

// Maps a system error (errno) met on a path onto an IoErrorCode: a missing entry whose parent
// folder exists is FileNotFound, a missing or non-folder part of the path PathNotFound; any
// error without a code keeps its own number.
int IoErrorCodeOf(int errnoValue, bool parentExists);

// IoErrorCodeOf for an operation on `path` that failed with `errnoValue`; the parent is the
// folder part of `path` without its trailing separators.
int IoErrorCodeFor(std::string_view path, int errnoValue);

}  // namespace lineshift::platform
