#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hidden_names.h"

// The one way the program writes a file: FileReplacement puts new contents in place of a file
// only once they are complete, keeping the old file's owner, mode, attributes and ACL. Also
// the reading of settings and caption files. Paths are byte strings handed to the system
// unchanged; nothing is decoded or re-encoded.
namespace lineshift::platform {

// Reads a file that holds settings or captions. Only a regular file counts: a missing entry, a
// folder, a pipe or a device is Missing (opened without blocking, checked on the open file).
// Unreadable when the file is there but cannot be read, so it must not be written over.
enum class LoadStatus { Ok, Missing, Unreadable };
LoadStatus ReadRegularFile(const std::string& path, std::string& bytes);

enum class WriteStatus { Ok, CreateFailed, WriteFailed };

// What replacements learn about the folders that receive their files, kept from one
// replacement to the next: each folder's descriptor, its absolute path, its owner and mode,
// and whether it has a default ACL, for the few folders used last; and the process's user and
// group. Made for a run over many files that go to a few folders: what was learned at the
// first file of a folder stands for the later ones. One replacement at a time may use a
// cache, and it must be committed or abandoned before the next one begins.
class FolderCache {
public:
    FolderCache() = default;
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;
    ~FolderCache();

    // Opens the folder `relative` below the folder `root` as OpenFolderBelow does (making
    // missing folders with `make`) and keeps it as the folder `text` names, so that a
    // replacement whose target lies in `text` writes into this very folder, whatever is put
    // at its path later. `rootReal` receives the root's resolved path, for
    // FileReplacement::SetConfinement. Returns the system's error number (or kLeadsOutside)
    // with `failedPath` naming the folder that failed, 0 on success.
    int EnterBelow(const std::string& root, std::string_view relative, const std::string& text,
                   bool make, std::string& rootReal, std::string& failedPath);

private:
    friend class FileReplacement;
    struct Folder {
        std::string text;      // the folder as the target named it
        std::string absolute;  // the same, absolute
        std::string below;     // the resolved root it was opened below, if any
        int fd = -1;
        uid_t uid = 0;
        gid_t gid = 0;
        mode_t mode = 0;
        bool defaultAcl = false;
    };
    static constexpr size_t kKept = 8;

    // The facts of `folder` (the text of a target's folder), learned now unless kept. Null
    // with `error` set when it cannot be opened.
    const Folder* Enter(std::string_view folder, int& error);

    // Keeps the facts of the folder open as `fd` (owned from now on) under `folder`.
    const Folder* Keep(Folder folder, int& error);

    struct Root {
        std::string text;
        std::string real;
        int fd = -1;
    };

    std::vector<Folder> m_folders;  // the one used last first
    std::vector<Root> m_roots;      // the roots folders were opened below
    bool m_knowsProcess = false;
    uid_t m_processUid = 0;  // the process's effective user and group: the owner and group
    gid_t m_processGid = 0;  // of the files it creates
    // The room of a replacement's paths (target, folder, name) while no replacement borrows
    // it: see FileReplacement::SetFolderCache.
    std::string m_keptPath;
    std::string m_keptFolder;
    std::string m_keptName;
    std::string m_keptOldPath;
};

// New contents for a file, written piece by piece and put in place of the file only by
// Commit, so an earlier file survives any failure intact. Every file the program writes goes
// through this class. Destroying an uncommitted replacement abandons it: nothing is left.
//
// The contents are written to an unnamed file in the target's folder, which receives a hidden
// name only at Commit and is renamed over the target at once; where nothing stood at the
// target's name at Begin, the unnamed file is linked to that name itself, without a hidden
// name. Where the file system has no unnamed files, a hidden named file is used. The file behind
// a hidden name is locked (flock) from before the name appears until the name is gone, which
// tells a live hidden name from one a killed run left, whatever PID namespace the writer runs
// in; hidden names are removed when a signal ends the process, and those left by killed runs
// by the next run into the folder (see hidden_names.h). An existing target the process may
// not write is not replaced (CreateFailed). A symbolic link is followed: the file it points to is
// replaced (or created, when it is missing) and the link stays; a link in a sticky folder that
// everyone may write is followed only when it belongs to the process's user or the folder's owner
// (EACCES otherwise). The replacing file keeps the replaced one's extended attributes and ACL,
// owner, group and mode where the process may set them, and never grants more than the old file on
// the way; a new file is created as `touch` creates one: 0666 less the umask, or as the
// folder's default ACL says.
// Three cases are written in place, truncated and written, and so are not atomic: a file with
// more than one hard link (every name sees the new contents), a writable file in a folder the
// process may not write, and another user's writable file in a sticky folder such as /tmp.
// A pipe or a device is written in place too, never blocking on a pipe without a reader.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Makes Commit flush the contents and the folder to the disk before it returns, for files
    // that cannot be made again, such as the settings. Set before Begin. Conversion targets
    // are not flushed: they can be made again from their sources, and flushing each one made
    // a run over the 530-page corpus about 15 times slower on one worker.
    void SetDurable(bool durable) { m_durable = durable; }
    // Makes Begin refuse (CreateFailed, EINVAL) a target that is not a regular file, such as
    // a pipe or a device, for files that must hold what was written, such as the settings.
    void SetRegularOnly(bool regularOnly) { m_regularOnly = regularOnly; }

    // Makes Begin take the folder from `cache` (not owned, outlives the replacement) instead
    // of opening it for each file. Set before Begin. The replacement also borrows the room
    // for its paths from the cache while it lives, so that file after file needs none anew.
    void SetFolderCache(FolderCache* cache);

    // Makes the replacement write only inside the folder `rootReal` (absolute, links
    // resolved; not owned, outlives the replacement): the folder that receives the contents
    // (the target's, or that of the file a link at the target leads to) and a file written in
    // place are checked by their descriptors, and Begin fails with kLeadsOutside when they lie
    // outside it. Null: anywhere. Set before Look.
    void SetConfinement(const std::string* rootReal) { m_root = rootReal; }

    // Learns what stands at `target`, its links followed, without creating anything yet, so
    // that a caller may check it first (TargetIs); Begin then goes on with the same target.
    // CreateFailed when the target cannot be looked at.
    WriteStatus Look(const std::string& target);
    // True when the file that receives the contents exists and is the file with this device
    // and inode. Valid after Look or Begin.
    bool TargetIs(dev_t device, ino_t inode) const;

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
    enum class Mode { Idle, Unnamed, Named, InPlace };

    WriteStatus Fail(WriteStatus status, int error);
    WriteStatus OpenInPlace();
    int OpenFolder();
    void CloseFolder();
    int CreateUnnamed();
    int CreateNamed();
    bool HiddenNameHeld() const;
    int LinkAsTarget();
    int NameAndRename();
    mode_t CreationMode(bool unnamed) const;
    gid_t CreatedGroup() const;
    bool CreatedAsOld() const;

    Mode m_mode = Mode::Idle;
    bool m_durable = false;
    bool m_regularOnly = false;
    std::string m_folder;   // folder of the file that receives the contents, absolute
    std::string m_name;     // that file's name in the folder
    std::string m_oldPath;  // the replaced file, by m_folder and m_name, at Commit
    HiddenName m_hidden;    // the hidden name in the folder, while one exists
    FolderCache* m_cache = nullptr;
    const std::string* m_root = nullptr;
    int m_dirFd = -1;
    bool m_ownsDirFd = false;
    uid_t m_folderUid = 0;
    gid_t m_folderGid = 0;
    mode_t m_folderMode = 0;
    bool m_folderDefaultAcl = false;
    bool m_looked = false;  // Look has learned the target's state for Begin
    std::string m_path;     // the target, links followed
    struct stat m_st {};    // its state, when m_existed
    int m_fd = -1;
    bool m_existed = false;    // the file that receives the contents existed at Begin
    bool m_regular = true;     // it is a regular file (or will be one)
    bool m_truncated = false;  // in place: the old contents are already cut off
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    mode_t m_fileMode = 0;
    int m_error = 0;
};

// Replaces `target` with `bytes` through one FileReplacement.
WriteStatus ReplaceFile(const std::string& target, std::string_view bytes);

namespace testing {

// Makes every later FileReplacement of the process use a named temporary file instead of an
// unnamed one, as on a file system without unnamed files. Only tests call it, to reach the
// path such file systems take.
void UseNamedTemporaryFiles(bool named);

}  // namespace testing

}  // namespace lineshift::platform
