#!/usr/bin/env bash
# Builds the Debian package and the portable archive into build/packages/:
#   lineshift_VERSION_ARCH.deb            sudo apt install ./build/packages/lineshift_*.deb
#   python3-lineshift_VERSION_ARCH.deb    the Python module, when pybind11-dev is present
#   lineshift-VERSION-portable-ARCH.tar.gz   unpack anywhere; settings stay beside the program
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# The programs are built with the flags a Debian package build uses, hardening included
# (fortify, stack protector, relro, immediate binding). Fortify goes to level 3 (GCC 12 and
# glibc 2.36 have it), which also checks the buffers whose size is known only at run time.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=${cxxflags/-D_FORTIFY_SOURCE=2/-D_FORTIFY_SOURCE=3}
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINESHIFT_GUI=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -B build/packages
rm -rf build/packages/_CPack_Packages
echo "Packages:"
ls -1 build/packages/*.deb build/packages/*.tar.gz
