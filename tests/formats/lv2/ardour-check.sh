#!/usr/bin/env bash
# ZU Delay's LV2 bundle in Ardour, headless: Ardour's Lua interpreter builds a session on a JACK
# server with a dummy driver, inserts the plug-in, reads its controls, sets some, automates
# feedback and plays it, saves, reopens and reads them again (ardour-session.lua).
#   ardour-check.sh <bundle dir> <zu-parameters program>
set -euo pipefail
bundle="$1"; table_program="$2"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() { stop_server; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" JACK_NO_START_SERVER=1
mkdir -p "$HOME"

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

# The JACK server drops Ardour's connection now and then while the session is being made ("JACK
# HALTED" after "Unknown request" or "CheckSize error" in the server's log), on a busy machine or
# an idle one (seen in a quarter to a third of runs here, more with longer periods); the session
# then never plays. That is the server's fault, not the plug-in's: the check starts again on a new
# server, at most eight times, and says so. Every other failure fails at once.
for attempt in 1 2 3 4 5 6 7 8; do
    start_server "$attempt"
    rm -rf "$work/session"
    LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2" ZU_SESSION_DIR="$work/session" \
        timeout 120 ardour7-lua "$here/ardour-session.lua" >"$work/out.txt" 2>"$work/err.txt" && status=0 || status=$?
    stop_server
    if ! grep -q "JACK HALTED" "$work/err.txt"; then
        [ "$status" -eq 0 ] || fail "ardour7-lua: $(tail -5 "$work/err.txt")"
        break
    fi
    echo "JACK server dropped Ardour on attempt $attempt: $(grep -v "already connected" "$work/jackd.log" | tail -2 | tr '\n' ' ')" >&2
    [ "$attempt" -lt 8 ] || fail "the JACK server dropped Ardour eight times"
done
out="$work/out.txt"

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
