#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lineshift needs,
# skipping the ones already present. lintian checks the Debian packages and Chromium reads
# the generated pages, in the tests only. Pass --bench to add the benchmark peers and
# liburing-dev, which the io_uring trial in bench/ needs.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache clang-format clang-tidy shellcheck zlib1g-dev wget
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
    xvfb xauth xdotool x11-utils imagemagick
    fonts-arphic-uming python3-xlib
    librsvg2-bin desktop-file-utils appstream
    clang libclang-rt-14-dev acl
    python3-dev pybind11-dev python3-pytest python3-dask python3-distributed
    lintian chromium
)
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(hyperfine time strace html2text python3-html2text lynx w3m pandoc txt2html
        python3.11-doc liburing-dev python3-readability python3-html-text)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# warcio.js, the independent WARC library the WARC tests write and read archives with, pinned
# in tests/warc/node/package-lock.json; only where node and npm are installed (the tests say
# they skip otherwise).
install_node_modules() {
    if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
        (cd "$(dirname "$0")/../tests/warc/node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
            echo "deps.sh: npm ci in tests/warc/node failed; the warcio tests will skip" >&2
    fi
}

if [[ ${#missing[@]} -eq 0 ]]; then
    install_node_modules
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "Please run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
install_node_modules
