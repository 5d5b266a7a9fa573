#!/usr/bin/env bash
# The LV2 build step loads the plug-in and builds its editor to describe the bundle. Run the same
# step on a copy of the library with a temporary home: the family's settings must stay untouched.
#   build-leaves-settings.sh <juce_lv2_helper> <plug-in library>
set -euo pipefail
helper="$1"; library="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bundle"
cp "$library" "$work/bundle/"
(cd "$work" && HOME="$work/home" "$helper" "$work/bundle/$(basename "$library")" >/dev/null)
[ -f "$work/bundle/ui.ttl" ] || { echo "FAIL: the step wrote no description" >&2; exit 1; }
grep -q "ui:resize" "$work/bundle/ui.ttl" || { echo "FAIL: the editor is not described as resizable" >&2; exit 1; }
for folder in Fernhollow Vexa; do
    if [ -e "$work/home/$folder" ]; then
        echo "FAIL: the build step touched ~/$folder:" >&2
        find "$work/home/$folder" >&2
        exit 1
    fi
done
echo "settings untouched; home holds only: $(cd "$work/home" && find . -mindepth 1 -maxdepth 1 | tr '\n' ' ')"
