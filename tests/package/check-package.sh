#!/bin/sh
# Checks of what the Debian package holds. Writes only into a temporary folder it removes;
# installs nothing. Exits 77 (CTest's skip) with a message when a tool it needs is missing.
#   check-package.sh desktop FILE.desktop        desktop-file-validate
#   check-package.sh metainfo FILE.metainfo.xml  appstreamcli validate --no-net
#   check-package.sh deb BUILD_DIR PACKAGE_VERSION PROGRAM_VERSION
#       makes the .deb with cpack from the configured and built BUILD_DIR into the temporary
#       folder, unpacks it with dpkg-deb -x, checks its files and computed dependencies, runs
#       brindlewick-cli --version and starts brindlewick offscreen for two seconds.
set -eu

skip() { echo "SKIPPED: $1" >&2; exit 77; }
fail() { echo "FAIL: $1" >&2; exit 1; }
need() { for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"; done; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/brindlewick-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# Whatever the tools and the program store goes to the temporary folder, not the user's own.
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_DATA_HOME="$tmp/data"

mode=${1:-}
case "$mode" in
desktop)
    need desktop-file-validate
    desktop-file-validate "$2" || fail "desktop-file-validate rejects $2"
    echo "desktop entry valid: $2"
    exit 0 ;;
metainfo)
    need appstreamcli
    appstreamcli validate --no-net "$2" || fail "appstreamcli rejects $2"
    exit 0 ;;
deb) ;;
*) echo "usage: $0 desktop FILE | metainfo FILE | deb BUILD_DIR PACKAGE_VERSION PROGRAM_VERSION" >&2
   exit 2 ;;
esac

build=$2 package_version=$3 program_version=$4
need cmake cpack dpkg-deb dpkg-shlibdeps timeout
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

# The package, from the installed files of the build tree. The suite has built the tree
# already: cmake --install stages the files (stripped, as CPACK_STRIP_FILES does) without a
# build, and cpack packs that folder; cpack's own install would first build the preinstall
# target, racing the other tests over the tree.
if ! DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr --strip >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "cmake --install failed"
fi
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" \
        -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$tmp/stage;." \
        >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack could not make the package"
fi
set -- "$tmp"/out/brindlewick_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no brindlewick_*.deb"
deb=$1
echo "package: $(basename "$deb")"
[ "$(basename "$deb")" = "brindlewick_${package_version}_$(dpkg --print-architecture).deb" ] ||
    fail "file name $(basename "$deb") does not carry version $package_version"

info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brindlewick ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$package_version" ] || fail "Version is $(field Version), not $package_version"
[ "$(field Section)" = web ] || fail "Section is $(field Section)"
[ "$(field Maintainer)" = "Brindlewick developers <brindlewick@example.org>" ] ||
    fail "Maintainer is $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for lib in libcurl4 libqt5widgets5 libqt5core5a libgumbo1 libc6; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$lib\b" ||
        { printf '%s\n' "$info" >&2; fail "Depends lacks the computed $lib"; }
done
echo "Depends: $depends"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for file in \
    usr/bin/brindlewick \
    usr/bin/brindlewick-cli \
    usr/share/applications/brindlewick.desktop \
    usr/share/icons/hicolor/48x48/apps/brindlewick.png \
    usr/share/icons/hicolor/128x128/apps/brindlewick.png \
    usr/share/icons/hicolor/256x256/apps/brindlewick.png \
    usr/share/metainfo/org.example.Brindlewick.metainfo.xml \
    usr/share/doc/brindlewick/screenshot.png \
    usr/share/doc/brindlewick/screenshot-fields.png \
    usr/share/doc/brindlewick/copyright \
    usr/share/doc/brindlewick/changelog.gz \
    usr/share/man/man1/brindlewick.1.gz \
    usr/share/man/man1/brindlewick-cli.1.gz
do
    [ -s "$root/$file" ] || fail "the package lacks /$file"
done
for exe in brindlewick brindlewick-cli; do
    [ -x "$root/usr/bin/$exe" ] || fail "/usr/bin/$exe is not executable"
done
# Each icon is a PNG of its folder's size (the width and height of the IHDR chunk).
for size in 48 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/brindlewick.png"
    dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
for page in brindlewick brindlewick-cli; do
    gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "$page.1.gz is no manual page"
done
echo "all files in place"

# The packaged programs themselves.
version=$("$root/usr/bin/brindlewick-cli" --version) || fail "brindlewick-cli --version failed"
printf '%s\n' "$version" | grep -qF "$program_version" ||
    fail "brindlewick-cli --version says '$version', not $program_version"
echo "brindlewick-cli --version: $version"

status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/brindlewick" >"$tmp/window.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
    cat "$tmp/window.log" >&2
    fail "brindlewick ended with status $status within two seconds (expected to be still running)"
fi
echo "brindlewick ran offscreen for two seconds"
echo "package checks passed"
