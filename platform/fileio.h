#pragma once

#include <string>
#include <string_view>

// Thin wrappers over the POSIX file services the conversion core uses. Paths are byte
// strings handed to the system unchanged; nothing is decoded or re-encoded.
namespace lineshift::platform {

// Makes `path` the process's current directory. Returns false when that is impossible.
bool SetCurrentDir(const std::string& path);

// Reads the whole file into `bytes` with as few system calls as possible.
// Returns false when the file cannot be opened (or is not a readable regular file).
enum class ReadStatus { Ok, OpenFailed, ReadFailed };
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);

// Writes `bytes` to a temporary file beside `target` and renames it over `target` once
// every byte is written, so an earlier target survives any failure intact.
enum class WriteStatus { Ok, CreateFailed, WriteFailed };
WriteStatus ReplaceFile(const std::string& target, std::string_view bytes);

// True when both paths exist and name the same file (links and doubled separators
// resolved by the system).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace lineshift::platform
