#!/usr/bin/env bash
# Renders a table of settings through the Windows build under Wine (zu-render.exe and the Windows
# VST3 bundle) and through the Linux build (build/zu-render and its bundle), and compares each
# pair of outputs: bit for bit, or by their largest difference, which must stay within
# ZU_WINDOWS_TOLERANCE (default 5e-7 of full scale). Run after ./scripts/build-windows.sh and a
# Linux build (./scripts/test.sh or ./scripts/render-demo.sh).
#
# Why a tolerance and not bit for bit: Windows' C library rounds powf (the gains' decibels) and exp
# (the duck's times) differently from glibc in some cases, by one unit in the last place. Neither
# library rounds every result correctly, so no implementation of our own could give glibc's bits
# for every value, and Linux's renders must stay as they are. The table's largest difference is
# 3.4e-7 (gains: +7.5 dB in, -4.5 dB out, one float step of a gain on a loud sample); duck and
# motion differ by under 4e-9. 5e-7 keeps that with a margin and still catches any real change,
# which is many times larger.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_BUILD="${ZU_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
TOLERANCE="${ZU_WINDOWS_TOLERANCE:-5e-7}"
LINUX_RENDER="$BUILD/zu-render"
LINUX_BUNDLE="$(bundle_path)"
WINDOWS_RENDER="$WINDOWS_BUILD/zu-render.exe"
WINDOWS_BUNDLE="$(source "$WINDOWS_BUILD/artefacts.sh" && echo "$ZU_VST3_BUNDLE")"
for needed in "$LINUX_RENDER" "$LINUX_BUNDLE" "$WINDOWS_RENDER" "$WINDOWS_BUNDLE"; do
    [ -e "$needed" ] || { echo "missing: $needed (build both trees first)" >&2; exit 1; }
done

source "$ROOT/scripts/wine-env.sh"
start_wine
trap stop_wine EXIT

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zu-check-windows.XXXXXX")"
trap 'stop_wine; rm -rf "$WORK"' EXIT
# Neither renderer sees the user's own presets or settings.
export HOME="$WORK/home"
mkdir -p "$HOME"

# The renderers' own demo phrase is made with the C library's functions, which Windows rounds
# differently (its quietest tails differ): every case but the first plays one input file instead,
# the Linux renderer's demo at that rate, taken dry.
# name | sample rate of the input | zu-render options
CASES=(
    "the demo phrase itself, defaults|demo|"
    "defaults|48000|"
    "defaults at 44.1 kHz, blocks of 37|44100|--block 37"
    "defaults at 96 kHz, blocks of 1000|96000|--block 1000"
    "defaults at 22.05 kHz, blocks of 1|22050|--block 1 --tail 0.5"
    "gains|48000|--set inGain=7.5 --set outGain=-4.5"
    "duck|48000|--set duck=80"
    "motion|48000|--set motion=75"
    "duck and motion, Cross, synced at 96 BPM|48000|--set duck=60 --set motion=100 --set stereo=Cross --set sync=Synced --bpm 96"
    "feedback 100 %, Wide, filters, blocks of 333|48000|--set feedback=100 --set stereo=Wide --set highpass=400 --set lowpass=3000 --set tone=-60 --block 333"
    "bypassed|48000|--set bypass=on"
)
while IFS= read -r preset; do
    CASES+=("preset $preset|48000|--preset|$preset")
done < <(ls "$BUILD/presets/vst3" | sed 's/\.vstpreset$//')

input_at() {
    local file="$WORK/input-$1.wav"
    [ -f "$file" ] || "$LINUX_RENDER" --plugin "$LINUX_BUNDLE" --rate "$1" --set mix=0 --tail 0 --out "$file" >/dev/null
    echo "$file"
}

# The largest difference between two float WAV files' samples, or "different lengths".
compare() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
def samples(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"data":
            body = data[at + 8:at + 8 + size]
            return struct.unpack("<%df" % (len(body) // 4), body)
        at += 8 + size + (size & 1)
    raise SystemExit("no data chunk in " + path)
a, b = samples(sys.argv[1]), samples(sys.argv[2])
if len(a) != len(b):
    print("different lengths (%d and %d samples)" % (len(a), len(b)))
else:
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    differing = sum(1 for x, y in zip(a, b) if x != y)
    print("%.3g %d %d" % (worst, differing, len(a)))
PY
}

failures=0 identical=0 within=0
for entry in "${CASES[@]}"; do
    name="${entry%%|*}" rest="${entry#*|}"
    rate="${rest%%|*}" rest="${rest#*|}"
    options=()
    if [[ "$rest" == --preset\|* ]]; then
        options=(--preset "${rest#--preset|}")
    elif [ -n "$rest" ]; then
        read -r -a options <<<"$rest"
    fi
    [ "$rate" = demo ] || options+=("$(input_at "$rate")")
    linux="$WORK/linux.wav" windows="$WORK/windows.wav"
    rm -f "$linux" "$windows"
    if ! "$LINUX_RENDER" --plugin "$LINUX_BUNDLE" "${options[@]}" --out "$linux" >"$WORK/linux.log" 2>&1; then
        echo "FAIL  $name: the Linux render failed: $(tail -1 "$WORK/linux.log")"; failures=$((failures + 1)); continue
    fi
    if ! wine "$WINDOWS_RENDER" --plugin "$WINDOWS_BUNDLE" "${options[@]}" --out "$windows" >"$WORK/windows.log" 2>&1; then
        echo "FAIL  $name: the Windows render failed: $(tail -1 "$WORK/windows.log")"; failures=$((failures + 1)); continue
    fi
    if cmp -s "$linux" "$windows"; then
        echo "same  $name"; identical=$((identical + 1)); continue
    fi
    read -r worst differing total rest <<<"$(compare "$linux" "$windows")"
    if [ "$worst" = "different" ] || ! python3 -c "import sys; sys.exit(0 if float('$worst') <= $TOLERANCE else 1)"; then
        echo "FAIL  $name: $worst $differing $total $rest"; failures=$((failures + 1))
    else
        echo "near  $name: largest difference $worst, in $differing of $total samples"; within=$((within + 1))
    fi
done
echo "Windows against Linux: ${#CASES[@]} renders, $identical bit for bit, $within within $TOLERANCE, $failures failed"
[ "$failures" -eq 0 ]
