// lineshift-cli with every file replacement going through a named temporary file, as on a
// file system without unnamed files, for the tests of that path. The command line's own main
// is compiled into this program as LineshiftCliMain (tests/cli/CMakeLists.txt).
#include "platform/fileio.h"

int LineshiftCliMain(int argc, char** argv);

int main(int argc, char** argv) {
    lineshift::platform::testing::UseNamedTemporaryFiles(true);
    return LineshiftCliMain(argc, argv);
}
