#!/usr/bin/env bash
# Cross-builds ZU Delay for 64-bit Windows on this Debian machine, in build-windows/ (or
# $ZU_WINDOWS_BUILD_DIR): the VST3 bundle, the Standalone app, zu-render.exe and the factory
# presets (written through the built bundle under Wine), and the zip for Windows users,
# build-windows/ZU-Delay-VERSION-windows-x64.zip. Arguments, when given, go to the build in place
# of that (e.g. --target zu-render); ZU_WINDOWS_TESTS=ON configures the tests too
# (scripts/test-windows.sh builds and runs them). Installs what it needs from Debian: the
# MinGW-w64 compilers, zlib for MinGW, Wine, and the source packages of libpng and libjpeg, which
# the build compiles for Windows.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_BUILD="${ZU_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
PACKAGES=(cmake ninja-build pkg-config patch juce-modules-source fonts-inter dpkg-dev
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          libz-mingw-w64-dev wine wine64 googletest)
SOURCE_PACKAGES=(libpng1.6 libjpeg-turbo)

as_root() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# `apt-get source` needs deb-src entries; a machine without them gets one for each Debian archive
# it installs from, the standard way: a file of its own beside the system's lists.
ensure_source_entries() {
    apt-get source --print-uris "${SOURCE_PACKAGES[0]}" >/dev/null 2>&1 && return 0
    echo "Adding deb-src entries for the archives in /etc/apt/sources.list.d/*.sources and sources.list"
    local list=/etc/apt/sources.list.d/zu-delay-deb-src.sources
    local stanzas
    stanzas="$(awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/(^|\n)Enabled: *no/ {
                   sub(/Types:[^\n]*/, "Types: deb-src"); print }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
    if [ -n "$stanzas" ]; then
        printf '%s' "$stanzas" | as_root tee "$list" >/dev/null
    fi
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            as_root tee /etc/apt/sources.list.d/zu-delay-deb-src.list >/dev/null
    fi
    as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# Debian's source packages, unpacked (with Debian's patches) under build-windows/sources, once.
fetch_sources() {
    local folder="$WINDOWS_BUILD/sources"
    mkdir -p "$folder"
    for package in "${SOURCE_PACKAGES[@]}"; do
        if ! compgen -G "$folder/$package-*/CMakeLists.txt" >/dev/null; then
            echo "Fetching Debian's source of $package"
            (cd "$folder" && apt-get source -qq "$package" >"$package.log" 2>&1) || {
                cat "$folder/$package.log" >&2
                exit 1
            }
        fi
        compgen -G "$folder/$package-*/CMakeLists.txt" >/dev/null || {
            echo "apt-get source $package gave no unpacked source in $folder" >&2
            exit 1
        }
    done
}

source_of() { compgen -G "$WINDOWS_BUILD/sources/$1-*/CMakeLists.txt" | head -1 | xargs dirname; }

install_packages
ensure_source_entries
fetch_sources

# The build runs its preset writer under Wine, in a prefix of the build tree's own.
source "$ROOT/scripts/wine-env.sh"
start_wine
trap stop_wine EXIT

cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/WindowsToolchain.cmake" -DZU_BUILD_TESTS="${ZU_WINDOWS_TESTS:-OFF}" \
    -DZU_LIBPNG_SOURCE="$(source_of libpng1.6)" -DZU_LIBJPEG_SOURCE="$(source_of libjpeg-turbo)" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "$WINDOWS_BUILD" -j"${ZU_JOBS:-2}" "$@"
else
    cmake --build "$WINDOWS_BUILD" -j"${ZU_JOBS:-2}"
    cmake --build "$WINDOWS_BUILD" --target windows_zip
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD/CMakeCache.txt")"
    echo "The Windows download: $WINDOWS_BUILD/ZU-Delay-$version-windows-x64.zip"
fi
