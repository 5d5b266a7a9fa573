# Shared by the scripts in this folder: Debian packages, configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZU_BUILD_DIR:-$ROOT/build}"
PACKAGES=(cmake ninja-build g++ pkg-config patch juce-modules-source libgtest-dev libbenchmark-dev
          lv2-dev sordi lilv-utils liblilv-dev fonts-inter xvfb xauth)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing ${missing[*]}"
    # A fresh desktop often runs its automatic updates at first boot: wait for the package
    # manager's locks (up to ten minutes) rather than fail at once. The package lists' lock is
    # not covered by that option on every apt, so the update is tried again until it gets it.
    local wait=(-o DPkg::Lock::Timeout=600)
    local tries=0
    until $sudo apt-get "${wait[@]}" update -qq; do
        tries=$(( tries + 1 ))
        [ "$tries" -lt 60 ] || return 1
        echo "The package manager is busy; trying again in 10 s"
        sleep 10
    done
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq "${missing[@]}" >/dev/null
}

# Configures and builds one tree: build_tree DIR [cmake arguments...] [-- targets...]
build_tree() {
    local dir="$1"; shift
    local args=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
    [ $# -gt 0 ] && shift && targets=("$@")
    cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j"${ZU_JOBS:-2}" --target "${targets[@]}"
    else
        cmake --build "$dir" -j"${ZU_JOBS:-2}"
    fi
}

build_all() {
    build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
}

# Where the build put the plug-in (build/artefacts.sh, which the build writes): artefact NAME, for
# NAME ZU_VST3_BUNDLE, ZU_LV2_BUNDLE or ZU_STANDALONE_APP.
artefact() {
    (source "$BUILD/artefacts.sh" && echo "${!1}")
}

bundle_path() { artefact ZU_VST3_BUNDLE; }
lv2_bundle_path() { artefact ZU_LV2_BUNDLE; }
