#!/usr/bin/env bash
# Builds the release artefacts into build/packages/:
#   quorvane_<version>_amd64.deb, quorvane-cli_<version>_amd64.deb,
#   quorvane-devsim_<version>_amd64.deb      the Debian packages (CPack)
#   quorvane-<version>-windows-x64.zip       quorvane.exe, quorvane-cli.exe, README.txt and
#                                            driver\quorvane-usb.inf
# The version is the project's (project(... VERSION ...) in CMakeLists.txt).
#   scripts/package.sh            all of them
#   scripts/package.sh deb        the Debian packages only
#   scripts/package.sh windows    the Windows zip only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-all}
case $what in all | deb | windows) ;; *) echo "usage: $0 [all|deb|windows]" >&2; exit 2 ;; esac

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}

bash scripts/install-deps.sh

version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
out=$root/build/packages
mkdir -p "$out"

debian_packages() {
  local changelog
  changelog=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
  [ "$changelog" = "$version" ] ||
    fail "packaging/debian/changelog's last entry is $changelog, the project is $version: add an entry"

  # Debian's build flags with every hardening option (stack protector, fortified functions,
  # read-only relocations, immediate binding); CMake does not read CPPFLAGS by itself.
  local flags
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
  flags="$flags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  local ldflags
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  cmake --preset package -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
  cmake --build --preset package

  rm -f "$out"/*.deb
  (cd build/package && cpack -G DEB >/dev/null) || fail "cpack"
  mv build/package/*.deb "$out/"
  for deb in "$out"/*.deb; do
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
  done
}

# The driver information file for Windows 7 and 8.1, in a folder of its own (Device Manager is
# pointed at the folder), with the CR LF line ends of an .inf.
windows_driver() {  # stage
  mkdir -p "$1/driver"
  sed 's/$/\r/' packaging/windows/quorvane-usb.inf >"$1/driver/quorvane-usb.inf"
}

windows_zip() {
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw --target quorvane_win32 quorvane-cli
  local mingw=$root/build/mingw
  local stage
  stage=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$stage'" RETURN
  cp "$mingw/src/apps/win32/quorvane.exe" "$mingw/src/apps/cli/quorvane-cli.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage"/*.exe
  # UTF-8 with a byte-order mark and CR LF line ends, so that Notepad shows the Cyrillic.
  {
    printf '\xef\xbb\xbf'
    sed -e "s/@QV_VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt
  } >"$stage/README.txt"
  windows_driver "$stage"
  local zip=$out/quorvane-$version-windows-x64.zip
  rm -f "$zip"
  (cd "$stage" && cmake -E tar cf "$zip" --format=zip quorvane.exe quorvane-cli.exe README.txt \
    driver/quorvane-usb.inf)
  echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
}

if [ "$what" != windows ]; then debian_packages; fi
if [ "$what" != deb ]; then windows_zip; fi
