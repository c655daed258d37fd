// Replaces one file with the given bytes through FileReplacement and prints the outcome:
// "ok", or "create ERRNO" / "write ERRNO". Tests run it as another user than themselves.
// Without arguments it exits with status 2. With LINESHIFT_PROBE_FOLDER_CACHE=1 in the
// environment, the folder is taken through a FolderCache, as a run over many files takes it;
// with LINESHIFT_PROBE_NAMED_TEMPORARY=1, the new contents go to a named temporary file, as
// on a file system without unnamed files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fileio.h"

int main(int argc, char** argv) {
    using lineshift::platform::WriteStatus;
    if (argc != 3) return 2;
    lineshift::platform::FolderCache cache;
    lineshift::platform::FileReplacement replacement;
    const char* cached = std::getenv("LINESHIFT_PROBE_FOLDER_CACHE");
    if (cached && std::strcmp(cached, "1") == 0) replacement.SetFolderCache(&cache);
    const char* named = std::getenv("LINESHIFT_PROBE_NAMED_TEMPORARY");
    if (named && std::strcmp(named, "1") == 0) {
        lineshift::platform::testing::UseNamedTemporaryFiles(true);
    }
    WriteStatus status = replacement.Begin(argv[1]);
    if (status == WriteStatus::Ok) status = replacement.Write(argv[2]);
    if (status == WriteStatus::Ok) status = replacement.Commit();
    switch (status) {
        case WriteStatus::Ok:
            std::printf("ok\n");
            return 0;
        case WriteStatus::CreateFailed:
            std::printf("create %d\n", replacement.ErrorNumber());
            return 1;
        case WriteStatus::WriteFailed:
            std::printf("write %d\n", replacement.ErrorNumber());
            return 1;
    }
    return 1;
}
