# Shared by the scripts in this folder: Debian packages, configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZU_BUILD_DIR:-$ROOT/build}"
PACKAGES=(cmake ninja-build g++ pkg-config juce-modules-source libgtest-dev libbenchmark-dev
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
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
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

bundle_path() {
    echo "$BUILD/ZUDelay_artefacts/Release/VST3/ZU Delay.vst3"
}

lv2_bundle_path() {
    echo "$BUILD/ZUDelay_artefacts/Release/LV2/ZU Delay.lv2"
}
