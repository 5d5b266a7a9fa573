#!/usr/bin/env bash
# Builds everything, installs the VST3 bundle and its factory presets into ~/.vst3 and the LV2
# bundle (with its presets) into ~/.lv2, and renders the demo phrase through the installed VST3
# bundle. Arguments go to the renderer (see zu-render --help).
source "$(dirname "$0")/common.sh"

install_packages
build_all

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ZU Delay.vst3"
cp -r "$(bundle_path)" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/ZU Delay.vst3"

# Where VST3 hosts on Linux look for a user's presets of this plug-in.
presets="$HOME/.vst3/presets/Velmora Audio/ZU Delay"
mkdir -p "$presets"
cp "$BUILD"/presets/vst3/*.vstpreset "$presets/"
echo "Installed the factory presets in $presets"

mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/ZU Delay.lv2"
cp -r "$(lv2_bundle_path)" "$HOME/.lv2/"
echo "Installed $HOME/.lv2/ZU Delay.lv2"

if [ $# -eq 0 ]; then
    set -- --out zu-delay-demo.wav
fi
"$BUILD/zu-render" --plugin "$HOME/.vst3/ZU Delay.vst3" "$@"
