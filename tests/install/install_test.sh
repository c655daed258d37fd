#!/usr/bin/env bash
# Installs a built tree into a staging folder and packs it with CPack, then checks what a user
# gets: the installed layout, the desktop entry and metadata (validated), the Debian packages
# (their contents, and lintian with no error or warning), and the window started from the
# installed tree and from the unpacked portable archive, as an ordinary user, with the
# settings each keeps where it should.
#   tests/install/install_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
id=org.example.Lineshift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The ordinary user may not be able to read the checkout or the build folder (a clone in
# root's home, mode 700): what it runs from there is copied into the work folder, and it works
# from there.
cd "$work" || exit 1
tools=$work/tools
mkdir -p "$tools"
install -m 644 "$source_dir/tests/gui/close_window.py" "$tools/"
passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports the result
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok - $name"
        passed=$((passed + 1))
    else
        echo "FAILED - $name"
        sed 's/^/    /' "$work/out"
        failed=$((failed + 1))
    fi
}

# Runs a command as an ordinary user when the tests run as root.
as_user() {
    if [[ $(id -u) -eq 0 ]]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}
export -f as_user
# A folder that only the ordinary user (or the caller) may write in.
user_folder() {
    mkdir -p "$1"
    [[ $(id -u) -eq 0 ]] && chown 65534:65534 "$1"
    return 0
}

# Starts the window under Xvfb with an empty user's home and configuration folder, opens
# Help > About with the keyboard, expects the about box titled "$2", closes both windows and
# expects exit status 0.
run_window() {  # run_window PROGRAM ABOUT_TITLE USER_HOME
    local program=$1 about=$2 home=$3
    as_user mkdir -m 700 -p "$home/runtime"
    as_user env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
        LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 800x600x24" bash -c '
        "$1" & pid=$!
        fail() { echo "$1"; kill -9 "$pid" 2>/dev/null; exit 1; }
        wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
        [[ -n $wid ]] || fail "no window appeared"
        xdotool windowfocus --sync "$wid" key --delay 50 alt+h Return
        box=$(timeout 10 xdotool search --sync --onlyvisible --name "^$2\$" | head -n1)
        [[ -n $box ]] || fail "no about box titled \"$2\"; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"
        /usr/bin/python3 "$3/close_window.py" "$box"
        # The main window takes no close request while the modal box is up.
        for _ in $(seq 100); do
            xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1 || break
            sleep 0.05
        done
        /usr/bin/python3 "$3/close_window.py" "$wid"
        timeout 10 tail --pid="$pid" -f /dev/null || fail "still running after close"
        wait "$pid"
    ' _ "$program" "$about" "$tools"
}

# --- The installed tree --------------------------------------------------------------------
stage=$work/stage
check "cmake --install into a staging folder" cmake --install "$build" --prefix "$stage/usr"
expected=(
    usr/bin/lineshift
    usr/bin/lineshift-cli
    usr/share/lineshift/language/English.ini
    usr/share/lineshift/language/Russian.ini
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    "usr/share/icons/hicolor/48x48/apps/$id.png"
    "usr/share/icons/hicolor/256x256/apps/$id.png"
    usr/share/man/man1/lineshift.1.gz
    usr/share/doc/lineshift/README.md
    usr/share/doc/lineshift/copyright
    usr/share/doc/lineshift/changelog.gz
    usr/share/man/man1/lineshift-cli.1.gz
    usr/share/bash-completion/completions/lineshift-cli
)
# The Python module, when built, and its package python3-lineshift.
python_dir=usr/lib/python3/dist-packages/lineshift
python_files=()
if [[ -d $build/python/lineshift ]]; then
    module=$(cd "$build/python/lineshift" && ls _core.*.so)
    python_files=("$python_dir"/{__init__.py,dask.py,warc.py,_core.pyi,py.typed,"$module"}
        usr/share/doc/python3-lineshift/{copyright,changelog.gz})
    expected+=("${python_files[@]}")
fi
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
check "the installed files are exactly the expected ones" diff "$work/expected" "$work/installed"
check "the PNG icons have their sizes" bash -c '
    [[ $(identify -format "%wx%h" "$1/48x48/apps/$2.png") == 48x48 ]] &&
    [[ $(identify -format "%wx%h" "$1/256x256/apps/$2.png") == 256x256 ]]' \
    _ "$stage/usr/share/icons/hicolor" "$id"
check "desktop-file-validate" desktop-file-validate "$stage/usr/share/applications/$id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"
check "lineshift-cli --version names the licence" \
    grep -q "License MIT" <("$stage/usr/bin/lineshift-cli" --version)
# --help and --version answer without a display and open no window.
no_display() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }
export -f no_display
export work
check "lineshift --version and --help print and exit 0 without a display" bash -c '
    version=$(no_display "$1" --version) && [[ $version == "lineshift (Lineshift) "* ]] &&
    help=$(no_display "$1" --help) && [[ $help == "usage: lineshift "* ]] ||
    { echo "version: $version"; echo "help: $help"; exit 1; }' _ "$stage/usr/bin/lineshift"

home=$work/installed-user
user_folder "$home"
check "the installed window starts in English and exits 0" \
    run_window "$stage/usr/bin/lineshift" "About the program" "$home"
check "the installed window keeps its settings in XDG_CONFIG_HOME" \
    grep -qx $'Language=English\r' "$home/config/lineshift/lineshift.ini"
check "the installed window writes nothing beside the program" \
    diff <(printf '%s\n' lineshift lineshift-cli) <(ls -A "$stage/usr/bin")

# --- The packages --------------------------------------------------------------------------
packages=$work/packages
check "cpack builds the packages" cpack --config "$build/CPackConfig.cmake" -B "$packages"
deb=$(ls "$packages"/lineshift_*.deb 2>/dev/null | head -n1)
archive=$(ls "$packages"/lineshift-*-portable-*.tar.gz 2>/dev/null | head -n1)
dpkg-deb --contents "$deb" 2>/dev/null | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort \
    >"$work/deb-files"
check "the Debian package holds the installed files" \
    diff <(grep -v -e "^$python_dir/" -e "^usr/share/doc/python3-lineshift/" "$work/installed") "$work/deb-files"
if [[ ${#python_files[@]} -gt 0 ]]; then
    python_deb=$(ls "$packages"/python3-lineshift_*.deb 2>/dev/null | head -n1)
    check "python3-lineshift holds the module" diff \
        <(printf '%s\n' "${python_files[@]}" | sort) \
        <(dpkg-deb --contents "$python_deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
    check "python3-lineshift depends on python3" bash -c '
        [[ $(dpkg-deb --field "$1" Depends) == *"python3 (>= 3."* ]]' _ "$python_deb"
    check "the installed module converts for an ordinary user" \
        as_user env -i PYTHONPATH="$stage/${python_dir%/lineshift}" /usr/bin/python3 -c \
        'import lineshift; assert lineshift.to_text(b"<p>x</p>") == b"x\r\n"'
fi
# Every Debian package made here passes lintian with neither an error nor a warning.
for package in "$packages"/*.deb; do
    check "lintian $(basename "$package")" bash -c '
        command -v lintian >/dev/null || { echo "lintian is missing: scripts/deps.sh installs it"; exit 1; }
        lintian --fail-on error,warning "$1"' _ "$package"
done
check "the Debian package depends on Qt 6 and the font" bash -c '
    depends=$(dpkg-deb --field "$1" Depends)
    for p in libqt6widgets6 libqt6gui6 fonts-arphic-uming; do
        [[ $depends == *"$p"* ]] || { echo "no $p in: $depends"; exit 1; }
    done' _ "$deb"

# --- The portable archive ------------------------------------------------------------------
# Unpacked into a folder whose name needs quoting in a desktop entry.
unpacked="$work/my apps"
user_folder "$unpacked"
check "the portable archive unpacks into one folder" \
    as_user tar -xzf "$archive" -C "$unpacked" --no-same-owner
portable=$(ls -d "$unpacked"/lineshift-*/ 2>/dev/null | head -n1)
portable=${portable%/}
check "the portable folder holds the programs, languages, icon and documents" bash -c '
    cd "$1" && diff <(printf "%s\n" LICENSE README.md install-desktop-entry.sh \
        language/English.ini language/Russian.ini lineshift lineshift.bin lineshift-cli \
        lineshift.svg man/lineshift.1 man/lineshift-cli.1 | sort) \
        <(find . -type f | sed "s|^\./||" | sort)' _ "$portable"
check "the portable README is its own and gives the apt line" \
    grep -q "^    sudo apt install libqt6widgets6 " "$portable/README.md"
check "the portable lineshift --version and --help exit 0 without a display" bash -c '
    no_display "$1/lineshift" --version | grep -q "^lineshift (Lineshift) " &&
    no_display "$1/lineshift" --help | grep -q "^usage: lineshift "' _ "$portable"
# The start script, given a program that needs a library the system lacks, names the library
# and the command that installs what the program needs, instead of starting it.
check "the portable start check names a missing library and the apt line" bash -c '
    copy=$2/start-check && mkdir -p "$copy/lib" && cp "$1/lineshift" "$copy/" &&
    echo "int gone(void) { return 0; }" | cc -shared -fPIC -x c - -o "$copy/lib/libgone.so" &&
    echo "int gone(void); int main(void) { return gone(); }" |
        cc -x c - -o "$copy/lineshift.bin" -L"$copy/lib" -lgone &&
    rm "$copy/lib/libgone.so" &&
    { no_display "$copy/lineshift" >"$copy/out" 2>&1; status=$?; } ;
    cat "$copy/out"
    [[ $status -ne 0 ]] && grep -q "libgone.so" "$copy/out" &&
        grep -q "^    sudo apt install libqt6widgets6 " "$copy/out"' _ "$portable" "$work"
home=$work/portable-user
user_folder "$home"
check "the portable window starts in English and exits 0" \
    run_window "$portable/lineshift" "About the program" "$home"
check "the portable window keeps its settings beside the program" \
    grep -qx $'Language=English\r' "$portable/lineshift.ini"
check "the portable window writes nothing to XDG_CONFIG_HOME" \
    test ! -e "$home/config/lineshift"
entry=$home/data/applications/$id.desktop
check "install-desktop-entry.sh adds a valid menu entry" bash -c '
    as_user env HOME="$1" XDG_DATA_HOME="$1/data" "$2/install-desktop-entry.sh" &&
        desktop-file-validate "$3" &&
        grep -Fqx "Exec=\"$2/lineshift\"" "$3" && grep -Fqx "Icon=$2/lineshift.svg" "$3"' \
    _ "$home" "$portable" "$entry"
check "install-desktop-entry.sh --remove takes it away" bash -c '
    as_user env HOME="$1" XDG_DATA_HOME="$1/data" "$2/install-desktop-entry.sh" --remove &&
        test ! -e "$3"' \
    _ "$home" "$portable" "$entry"

echo "install: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
