// Replaces one file with the given bytes through FileReplacement and prints the outcome:
// "ok", or "create ERRNO" / "write ERRNO". Tests run it as another user than themselves.
// Without arguments it exits with status 2.
#include <cstdio>
#include <string>

#include "platform/fileio.h"

int main(int argc, char** argv) {
    using lineshift::platform::WriteStatus;
    if (argc != 3) return 2;
    lineshift::platform::FileReplacement replacement;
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
