#!/usr/bin/env bash
# ZU Delay in Ardour, headless, on a JACK server with a dummy driver, in two runs of Ardour's Lua
# interpreter:
# - ardour-session.lua builds a session, inserts the LV2 build, reads its controls, sets some,
#   automates feedback and plays it, saves, reopens and reads them again;
# - ardour-presets.lua loads a preset into the LV2 build and into the VST3 build, each on a track
#   of its own, as Ardour's preset menu does, and bounces a burst of noise through each. Each
#   bounce must be bit for bit what zu-render makes of the same input with the same preset. Then it
#   loads the preset into an instance of each build that Ardour bypasses: the bypass must stay on.
#   It runs twice: with a factory preset, and with a preset saved as the plug-in's window saves it.
# Both start from ardour-common.lua: the session, its JACK set-up and the tracks.
#   ardour-check.sh <LV2 bundle dir> <zu-parameters program> <VST3 bundle dir> <VST3 presets dir> <zu-render program>
#                   <zu-save-preset program>
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 <LV2 bundle dir> <zu-parameters> <VST3 bundle dir> <VST3 presets dir> <zu-render> <zu-save-preset>" >&2; exit 2; }
bundle="$1"; table_program="$2"; vst3_bundle="$3"; vst3_presets="$4"; render_program="$5"; save_program="$6"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
user_preset="Saved In The Window"

work="$(mktemp -d)"
ardour=""
cleanup() { stop_server; stop_ardour; rm -rf "$work"; }
trap cleanup EXIT
# Ardour keeps its configuration, plug-in cache and presets in the check's own folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" JACK_NO_START_SERVER=1
mkdir -p "$HOME"

# Ardour loads copies of the bundles, so that a build that replaces them meanwhile cannot pull
# them from under it; and the VST3 presets lie where hosts look for a user's presets.
mkdir -p "$work/lv2" "$work/vst3"
cp -R "$bundle" "$work/lv2/"
cp -R "$vst3_bundle" "$work/vst3/"
user_presets="$HOME/.vst3/presets/Velmora Audio/ZU Delay"
mkdir -p "$user_presets"
cp "$vst3_presets"/*.vstpreset "$user_presets/"
# A preset of the user's, saved as the LV2 build's window saves it: a VST3 preset file beside the
# factory's and an LV2 preset bundle in ~/.lv2.
"$save_program" --set sync=Free --set time=290 --set feedback=72 --set tone=-15 --set mix=45 --set stereo=Cross \
    "$user_preset" >"$work/save.txt" 2>&1 || fail "zu-save-preset: $(tail -3 "$work/save.txt")"
export LV2_PATH="$work/lv2:$HOME/.lv2:/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2" VST3_PATH="$work/vst3"
# A fresh configuration knows only the VST3 plug-ins its scanner has seen (Ardour itself reads its
# cache only), and only while the cache is newer than the bundle: the cache's time is kept in whole
# seconds, so the bundle's copy must be older than the second the scanner writes in.
find "$work/vst3" -exec touch -d "1 minute ago" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$work/vst3/$(basename "$vst3_bundle")" \
    >"$work/scan.txt" 2>&1 || fail "Ardour's VST3 scanner: $(tail -3 "$work/scan.txt")"

start_server() {
    export JACK_DEFAULT_SERVER="zu-ardour-$$-$1"
    # On a busy machine Ardour's process thread can miss a period by far: the server must wait
    # for it rather than close it as a zombie after half a second (which halts Ardour mid-check).
    jackd --no-realtime --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack=$!
    # Ardour starts only once the server listens on its socket, which takes longer on a busy
    # machine. (Asking with a client of its own, as jack_wait does, leaves the server a client
    # that has just gone when Ardour arrives.)
    local socket="/dev/shm/jack_${JACK_DEFAULT_SERVER}_$(id -u)_0"
    for _ in $(seq 1 1500); do
        [ -S "$socket" ] || ! kill -0 "$jack" 2>/dev/null && break
        sleep 0.01
    done
    # A machine that cannot run a JACK server (no shared memory, say) cannot host this check.
    if ! kill -0 "$jack" 2>/dev/null || [ ! -S "$socket" ]; then
        echo "SKIP: jackd did not start: $(tail -3 "$work/jackd.log")"
        exit 77
    fi
}
stop_server() {
    if [ -n "${jack:-}" ]; then kill "$jack" 2>/dev/null || true; wait "$jack" 2>/dev/null || true; fi
    jack=""
}

# Whether a child process is still running (one that has ended may stay a zombie a while).
running() { local state; read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [ "$state" != Z ]; }
# Kills the Ardour that in_ardour started, if it still runs (after a hang, or when the check is
# stopped). Stop the server first: it closes at once while Ardour still answers it, but waits for
# a killed client for minutes (twice its timeout a step).
stop_ardour() {
    if [ -n "$ardour" ] && running "$ardour"; then
        kill -KILL "$ardour" 2>/dev/null || true
        wait "$ardour" 2>/dev/null || true
        # (A killed client leaves its semaphore behind, named after this check's server.)
        rm -f "/dev/shm/jack_sem.$(id -u)_${JACK_DEFAULT_SERVER}_"*
    fi
    ardour=""
}

# Runs a Lua script in Ardour, its output in $work/<name>.out and .err: in_ardour NAME SCRIPT SECONDS
# [VARIABLE=VALUE...]. Ardour that has not finished within its time has hung, and the check fails,
# saying at which stage.
# The JACK server drops Ardour's connection now and then while the session is being made ("JACK
# HALTED" after "Unknown request" or "CheckSize error" in the server's log), on a busy machine or
# an idle one (seen in a quarter to a third of runs here, more with longer periods); the session
# then never plays. That is the server's fault, not the plug-in's: the run starts again on a new
# server, at most eight times, and says so. Every other failure fails at once.
in_ardour() {
    local name="$1" script="$2" seconds="$3"; shift 3
    local attempt tenths status stage
    for attempt in 1 2 3 4 5 6 7 8; do
        start_server "$name-$attempt"
        rm -rf "$work/session"
        env ZU_SESSION_DIR="$work/session" ZU_HOSTS_DIR="$here" "$@" ardour7-lua "$here/$script" >"$work/$name.out" 2>"$work/$name.err" &
        ardour=$!
        for (( tenths = 0; tenths < seconds * 10; tenths++ )); do
            running "$ardour" || break
            sleep 0.1
        done
        if running "$ardour"; then
            stop_server
            stop_ardour
            stage="$(awk -F'\t' '$1 == "stage" { s = $2 } END { print s }' "$work/$name.out")"
            fail "Ardour hung running $script: no end within $seconds s${stage:+, after it started $stage}"
        fi
        wait "$ardour" && status=0 || status=$?
        ardour=""
        stop_server
        if ! grep -q "JACK HALTED" "$work/$name.err"; then
            # (Ardour's Lua tells its errors on the standard output.)
            [ "$status" -eq 0 ] || fail "ardour7-lua $script: $(grep "^Error:" "$work/$name.out" || tail -5 "$work/$name.err")"
            return
        fi
        echo "JACK server dropped Ardour on attempt $attempt: $(grep -v "already connected" "$work/jackd.log" | tail -2 | tr '\n' ' ')" >&2
        [ "$attempt" -lt 8 ] || fail "the JACK server dropped Ardour eight times"
    done
}

in_ardour session ardour-session.lua 120
out="$work/session.out"

field() { awk -F'\t' -v s="$1" -v n="$2" -v f="$3" '$1 == s && $2 == n { print $f }' "$out"; }

# After insertion every control shows its parameter's name, range, default and choice names.
count=0
while IFS=$'\t' read -r id name kind start end step skew default unit choices; do
    [ "$choices" = - ] && choices=""
    if [ "$id" = bypass ]; then name=Enabled; default=$(( 1 - default )); fi
    [ "$(field inserted "$name" 3)" = "$default" ] || fail "$name reads $(field inserted "$name" 3) after insertion, not $default"
    [ "$(field inserted "$name" 4)" = "$start" ] && [ "$(field inserted "$name" 5)" = "$end" ] || fail "$name has another range"
    [ "$(field inserted "$name" 6)" = "$choices" ] || fail "$name offers \"$(field inserted "$name" 6)\", not \"$choices\""
    count=$(( count + 1 ))
# (empty fields become "-": read would merge the tabs around them)
done < <("$table_program" | awk -F'\t' -v OFS='\t' '{ for (i = 1; i <= NF; i++) if ($i == "") $i = "-"; print }')
[ "$(grep -c "^inserted" "$out")" = "$count" ] || fail "Ardour shows $(grep -c "^inserted" "$out") controls, not $count"

# What was set is what the reopened session shows.
for pair in "Time mode=0" "Time=480" "Mix=70" "Stereo=2" "Feedback=35"; do
    [ "$(field reopened "${pair%%=*}" 3)" = "${pair#*=}" ] || fail "${pair%%=*} reads $(field reopened "${pair%%=*}" 3) after reopening"
done
grep -q "^reopened-automation	Feedback	2 points" "$out" || fail "the feedback automation did not come back"
played="$(field played Feedback 3)"
awk -v v="$played" 'BEGIN { exit !(v > 10 && v < 90 && v != 35) }' \
    || fail "automation did not move feedback (it reads $played; $(field played Feedback 4), $(field played Feedback 5))"
echo "Ardour shows $count controls with their values, choices and automation (feedback played at $played)"

# Each build offers every factory preset and the user's by their names.
factory="$(cd "$vst3_presets" && for f in *.vstpreset; do echo "${f%.vstpreset}"; done | sort)"
[ -n "$factory" ] || fail "no factory presets in $vst3_presets"
expected_list="$(printf '%s\n%s\n' "$factory" "$user_preset" | sort)"

# Joins two mono 32-bit float WAV files into one stereo file (wav.py join LEFT RIGHT OUT), or
# compares a stereo file with two mono ones sample by sample (wav.py compare STEREO LEFT RIGHT INPUT),
# saying where they differ and by how much; the comparison also fails when the input is silent or
# the plug-in added nothing to it, in which case any two renders would agree.
cat >"$work/wav.py" <<'EOF'
import struct, sys

def read(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit(f'{path}: not a WAV file')
    position, form, samples = 12, None, b''
    while position + 8 <= len(data):
        kind, size = data[position:position + 4], struct.unpack('<I', data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if kind == b'fmt ':
            form = struct.unpack('<HHIIHH', body[:16])
            if form[0] == 0xFFFE:  # extensible: the format is the first two bytes of its GUID
                form = (struct.unpack('<H', body[24:26])[0],) + form[1:]
        elif kind == b'data':
            samples = body
        position += 8 + size + (size & 1)
    if form is None or form[0] != 3 or form[5] != 32:
        sys.exit(f'{path}: not 32-bit float')
    channels = form[1]
    values = struct.unpack(f'<{len(samples) // 4}f', samples[:len(samples) // 4 * 4])
    return form[2], [values[c::channels] for c in range(channels)]

def write(path, rate, channels):
    frames = zip(*channels)
    body = struct.pack(f'<{len(channels) * len(channels[0])}f', *(v for frame in frames for v in frame))
    form = struct.pack('<HHIIHH', 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 24 + 8 + len(body)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', 16) + form + b'data' + struct.pack('<I', len(body)) + body)

def mono(path):
    rate, channels = read(path)
    if len(channels) != 1:
        sys.exit(f'{path}: not mono')
    return rate, channels[0]

if sys.argv[1] == 'join':
    rate, left = mono(sys.argv[2])
    write(sys.argv[4], rate, [left, mono(sys.argv[3])[1]])
    sys.exit()

_, expected = read(sys.argv[2])
got = [mono(sys.argv[3])[1], mono(sys.argv[4])[1]]
_, given = read(sys.argv[5])
for c, name in enumerate(('left', 'right')):
    if len(expected[c]) != len(got[c]):
        sys.exit(f'{len(got[c])} samples on the {name}, not {len(expected[c])}')
    heard = [i for i, v in enumerate(given[c]) if v != 0.0]
    if not heard:
        sys.exit(f'the input on the {name} is silence')
    if all(v == 0.0 for v in expected[c][heard[-1] + 1:]):
        sys.exit(f'no repeats on the {name} after the input ends')
    apart = [(i, a, b) for i, (a, b) in enumerate(zip(expected[c], got[c])) if a != b]
    if apart:
        i, a, b = apart[0]
        largest = max(abs(a - b) for _, a, b in apart)
        sys.exit(f'{len(apart)} of {len(got[c])} samples differ on the {name}, the first at {i} '
                 f'({b!r}, not {a!r}), the largest by {largest:.3g}')
EOF

# check_preset NAME RENDERER'S-PRESET: loads the preset NAME into both builds in Ardour and checks
# that each bounce is what zu-render makes with --preset RENDERER'S-PRESET.
# Ardour plays the session's tempo to the plug-in (its preset follows the tempo), and bounces in
# blocks of 8192 samples: the renderer plays the same input at the same tempo in the same blocks,
# after its own quarter second of silence, and with no tail (the input brings its own).
check_preset() {
    local preset="$1" rendered_as="$2" out="$work/presets.out" format listed tempo said in_left in_right out_left out_right
    # A deadlock while a preset loads (a host holding its lock across the state restore, and the
    # plug-in calling back into it) shows as a hang: a minute is ten times a run on a busy machine.
    in_ardour presets ardour-presets.lua 60 ZU_PRESET="$preset"
    for format in LV2 VST3; do
        listed="$(awk -F'\t' -v f="$format" '$1 == "preset" && $2 == f { print $3 }' "$out" | sort)"
        [ "$listed" = "$expected_list" ] || fail "Ardour lists these presets for the $format build: $(echo "$listed" | paste -sd, -);" \
                                                "not these: $(echo "$expected_list" | paste -sd, -)"
    done
    tempo="$(awk -F'\t' '$1 == "tempo" { print $2 }' "$out")"
    [ -n "$tempo" ] || fail "Ardour told no tempo"
    bounced() { awk -F'\t' -v f="$1" -v s="$2" -v OFS='\t' '$1 == "bounce" && $2 == f && $3 == s { print $4, $5 }' "$out"; }
    for format in LV2 VST3; do
        in_right="" out_right=""
        IFS=$'\t' read -r in_left in_right < <(bounced "$format" in) || true
        IFS=$'\t' read -r out_left out_right < <(bounced "$format" out) || true
        [ -n "$in_right" ] && [ -n "$out_right" ] || fail "Ardour bounced no $format track"
        python3 "$work/wav.py" join "$in_left" "$in_right" "$work/$format-in.wav"
        "$render_program" --plugin "$work/vst3/$(basename "$vst3_bundle")" --preset "$rendered_as" --bpm "$tempo" --block 8192 \
            --tail 0 --out "$work/$format-expected.wav" "$work/$format-in.wav" >"$work/render.txt" 2>&1 \
            || fail "zu-render: $(tail -3 "$work/render.txt")"
        said="$(python3 "$work/wav.py" compare "$work/$format-expected.wav" "$out_left" "$out_right" "$work/$format-in.wav" 2>&1)" \
            || fail "the $format build in Ardour, with the preset \"$preset\", does not play as zu-render does: $said"
    done
    local before after
    for format in LV2 VST3; do
        IFS=$'\t' read -r before after < <(awk -F'\t' -v f="$format" -v OFS='\t' '$1 == "bypass" && $2 == f { print $3, $4 }' "$out") || true
        [ "$before" = on ] || fail "Ardour's bypass of the $format build did not turn on (it reads \"$before\")"
        [ "$after" = on ] || fail "loading \"$preset\" from Ardour's menu turned the $format build's bypass off"
    done
    echo "Ardour loads \"$preset\" into both builds, and both play it bit for bit as zu-render does; loaded while bypassed, both stay bypassed"
}

check_preset "Dub Throw" "Dub Throw"
check_preset "$user_preset" "$user_presets/$user_preset.vstpreset"
echo "Ardour lists $(echo "$factory" | wc -l) factory presets and the user's for each build"
