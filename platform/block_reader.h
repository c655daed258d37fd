#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lineshift::platform {

// Shortens `block` to the bytes in front of its first NUL. Returns true when it held one: the
// text ends there and nothing behind it is read.
bool CutAtNul(std::string_view& block);

// What a caller has learned of a regular file by its path (stat), passed on so that Open need
// not ask again.
struct KnownFile {
    std::string path;
    std::uint64_t device = 0;  // 0: not known (only the inode is compared)
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // A file a walk listed (ListTree): it is read only while it is still the regular file the
    // walk saw. Open takes `opened` (the file, or for a listed link the file it led to)
    // without following a link and without waiting for a pipe's writer, and fails with
    // kChangedSinceListed when the file it opened is not a regular file with this device and
    // inode: something was put in its place after it was listed.
    bool listed = false;
    std::string opened{};  // empty: `path`
};

// Reads a file in blocks of a fixed size into a buffer the caller keeps from file to file.
// The text ends at the end of the file or at its first NUL, whichever comes first; nothing
// behind a NUL is read, so a device that never ends (/dev/zero) ends at once. Pipes and
// devices work as well as regular files.
class BlockReader {
public:
    BlockReader() = default;
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    ~BlockReader();

    // Opens `path` for reading. False when it cannot be opened or is a folder; ErrorNumber()
    // then tells why.
    bool Open(const std::string& path);
    // The same for a regular file that `known` describes: its facts are taken as they are.
    // Should the path name another file by now (a folder put in its place), reading it fails
    // as it would have. A listed file is checked instead (see KnownFile::listed).
    bool Open(const KnownFile& known);

    // Reads the next block, at most `blockSize` bytes, into `buffer`, which grows to what the
    // file needs (a regular file's size, up to `blockSize`) and is never shrunk, and points
    // `block` at the bytes read. False at the end of the text and on a failure
    // (Failed()).
    bool Next(std::string& buffer, size_t blockSize, std::string_view& block);
    // True once Next has handed over the text's last block: the file's end was seen in the
    // same read (a regular file read to the size it had when it was opened, or a NUL cut),
    // or the end or a failure came since. A pipe's last block is known only by the empty
    // read after it.
    bool AtEnd() const { return m_ended; }

    // With false, a NUL is read like any byte: a caller that decodes the text (UTF-16 has
    // NUL bytes) ends it at a decoded NUL itself.
    void SetCutAtNul(bool cut) { m_cutAtNul = cut; }

    // True when `path` names the open file itself (links and doubled separators resolved).
    bool IsFile(const std::string& path) const;
    // The open file's device and inode, for such checks against a state learned elsewhere.
    std::uint64_t Device() const { return m_device; }
    std::uint64_t Inode() const { return m_inode; }

    bool Failed() const { return m_error != 0; }
    // The system's error number of the failure, 0 when there was none.
    int ErrorNumber() const { return m_error; }

private:
    void Close();
    bool OpenListed(const KnownFile& known);

    int m_fd = -1;
    int m_error = 0;
    bool m_ended = false;
    bool m_regular = false;
    bool m_cutAtNul = true;
    std::uint64_t m_size = 0;  // of a regular file when it was opened
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_read = 0;
};

}  // namespace lineshift::platform
