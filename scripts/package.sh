#!/usr/bin/env bash
# Builds the Debian package and the portable archive into build/packages/:
#   lineshift_VERSION_ARCH.deb            sudo apt install ./build/packages/lineshift_*.deb
#   python3-lineshift_VERSION_ARCH.deb    the Python module, when pybind11-dev is present
#   lineshift-VERSION-portable-ARCH.tar.gz   unpack anywhere; settings stay beside the program
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINESHIFT_GUI=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -B build/packages
rm -rf build/packages/_CPack_Packages
echo "Packages:"
ls -1 build/packages/*.deb build/packages/*.tar.gz
