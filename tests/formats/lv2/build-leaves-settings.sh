#!/usr/bin/env bash
# The LV2 build step writes the bundle's Turtle with a program of its own. Run it with a
# temporary home: it must write the three files and leave the family's settings untouched.
#   build-leaves-settings.sh <zu-lv2-turtle>
set -euo pipefail
writer="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bundle"
HOME="$work/home" env -u XDG_CONFIG_HOME "$writer" "$work/bundle" "libZU Delay.so"
for file in manifest.ttl dsp.ttl ui.ttl; do
    [ -s "$work/bundle/$file" ] || { echo "FAIL: the step wrote no $file" >&2; exit 1; }
done
grep -q "ui:resize" "$work/bundle/ui.ttl" || { echo "FAIL: the editor is not described as resizable" >&2; exit 1; }
if [ -n "$(ls -A "$work/home")" ]; then
    echo "FAIL: the build step wrote into the home folder:" >&2
    find "$work/home" >&2
    exit 1
fi
echo "settings untouched"
