#pragma once

#include <string>
#include <string_view>

// Thin wrappers over the POSIX file services the conversion core uses. Paths are byte
// strings handed to the system unchanged; nothing is decoded or re-encoded.
namespace lineshift::platform {

// Makes `path` the process's current directory. Returns false when that is impossible.
bool SetCurrentDir(const std::string& path);

// Reads the whole file into `bytes` with as few system calls as possible. OpenFailed when the
// file cannot be opened or is a folder; ReadFailed when reading fails part way.
enum class ReadStatus { Ok, OpenFailed, ReadFailed };
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);

enum class WriteStatus { Ok, CreateFailed, WriteFailed };

// New contents for a file, written piece by piece and put in place of the file only by
// Commit, so an earlier file survives any failure intact. Every file the program writes goes
// through this class. Destroying an uncommitted replacement abandons it: nothing is left.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Starts new contents for `target`. CreateFailed when they cannot be created there.
    WriteStatus Begin(const std::string& target);
    // Appends `bytes`. WriteFailed when they cannot be written; the replacement is then
    // abandoned.
    WriteStatus Write(std::string_view bytes);
    // Puts the contents written so far in place of the target.
    WriteStatus Commit();
    // Drops the contents written so far; the target stays as it was.
    void Abandon();

    // The system's error number of the last failure, 0 when there was none.
    int ErrorNumber() const { return m_error; }

private:
    WriteStatus Fail(WriteStatus status, int error);

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    int m_error = 0;
};

// Replaces `target` with `bytes` through one FileReplacement.
WriteStatus ReplaceFile(const std::string& target, std::string_view bytes);

// True when both paths exist and name the same file (links and doubled separators
// resolved by the system).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace lineshift::platform
