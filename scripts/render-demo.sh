#!/usr/bin/env bash
# Builds everything, installs the VST3 bundle into ~/.vst3 and renders the demo phrase through
# the installed bundle. Arguments go to the renderer (see zu-render --help).
source "$(dirname "$0")/common.sh"

install_packages
build_all

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ZU Delay.vst3"
cp -r "$(bundle_path)" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/ZU Delay.vst3"

if [ $# -eq 0 ]; then
    set -- --out zu-delay-demo.wav
fi
"$BUILD/zu-render" --plugin "$HOME/.vst3/ZU Delay.vst3" "$@"
