#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would take it: lintian finds no
# errors, it holds the bundles, the renderer and the presets, it installs with dpkg, LV2 hosts
# find the plug-in and its presets without LV2_PATH, the installed renderer plays through the
# installed VST3 bundle, and removing it leaves nothing behind. Installs into the system: for CI
# and for machines where that is wanted.
source "$(dirname "$0")/common.sh"

PACKAGES+=(lintian dpkg-dev)
install_packages
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release -- package

fail() { echo "FAIL: $*" >&2; exit 1; }
uri="https://velmora-audio.example/plugins/zu-delay"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
# The package of this version: a build tree may still hold those of earlier ones.
deb="$BUILD/zu-delay_${version}_amd64.deb"
[ -f "$deb" ] || fail "the build made no $deb"
echo "Package: $deb ($(du -k "$deb" | cut -f1) KiB)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package is version $(dpkg-deb -f "$deb" Version), the project $version"

# Errors fail; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

contents="$(dpkg-deb -c "$deb")"
for path in "usr/lib/vst3/ZU Delay.vst3/Contents/x86_64-linux/ZU Delay.so" "usr/lib/lv2/ZU Delay.lv2/libZU Delay.so" \
            "usr/lib/lv2/ZU Delay.lv2/presets.ttl" "usr/bin/zu-render" "usr/share/doc/zu-delay/copyright"; do
    grep -qF "./$path" <<<"$contents" || fail "the package lacks $path"
done
# The factory presets: as many as the build wrote, one a row of the preset table.
factory=$(find "$BUILD/presets/vst3" -name '*.vstpreset' | wc -l)
[ "$factory" -gt 0 ] || fail "the build wrote no VST3 presets"
presets=$(grep -c "usr/share/vst3/presets/Velmora Audio/ZU Delay/.*\.vstpreset" <<<"$contents" || true)
[ "$presets" -eq "$factory" ] || fail "the package holds $presets VST3 presets, the build wrote $factory"

# A home of its own, so that nothing in the builder's ~/.lv2 or ~/.vst3 stands in for the package.
export HOME="$(mktemp -d)"
unset XDG_CONFIG_HOME
trap 'rm -rf "$HOME"' EXIT
unset LV2_PATH
dpkg -r zu-delay >/dev/null 2>&1 || true
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
installed="$(dpkg -L zu-delay)"

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
info="$(lv2info "$uri")"
grep -q "usr/lib/lv2/ZU%20Delay.lv2" <<<"$info" || fail "lv2info finds the bundle elsewhere"
lv2presets=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { n++; next } { on = 0 } END { print n + 0 }' <<<"$info")
[ "$lv2presets" -eq "$factory" ] || fail "lv2info lists $lv2presets presets, the table has $factory"

render="$(/usr/bin/zu-render --preset "Dub Throw" --bpm 90 --tail 1 --out "$HOME/throw.wav")" || fail "the installed zu-render failed"
grep -qF "(/usr/lib/vst3/ZU Delay.vst3)" <<<"$render" || fail "zu-render did not play through the installed bundle: $render"
[ -s "$HOME/throw.wav" ] || fail "zu-render wrote nothing"

dpkg -r zu-delay >/dev/null || fail "dpkg -r failed"
while IFS= read -r path; do
    [ -f "$path" ] && fail "$path is left after removal"
    case "$path" in /usr/lib/vst3/*|/usr/lib/lv2/*|/usr/share/vst3/presets/*|/usr/share/doc/zu-delay*)
        [ -e "$path" ] && fail "$path is left after removal" ;;
    esac
done <<<"$installed"
echo "Package checked: lintian without errors, $presets VST3 and $lv2presets LV2 presets, installed, found, rendered, removed"
