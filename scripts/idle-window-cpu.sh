#!/usr/bin/env bash
# How much of a core the Standalone app takes with its window open and nothing happening: no audio
# device, meters at -inf, nothing touched. Runs it in a virtual display and reads the process's own
# CPU time over a stretch after it has settled.
#   ZU_IDLE_SECONDS  the stretch measured (default 10)
source "$(dirname "$0")/common.sh"

APP="$(artefact ZU_STANDALONE_APP)"
SECONDS_MEASURED="${ZU_IDLE_SECONDS:-10}"
[ -x "$APP" ] || { echo "build the Standalone first (./scripts/test.sh)"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" xvfb-run -a "$APP" >/dev/null 2>&1 &
runner=$!
sleep 5
pid="$(pgrep -n -f "Standalone/ZU Delay" || true)"
[ -n "$pid" ] || { echo "the app did not start"; kill "$runner" 2>/dev/null; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz="$(getconf CLK_TCK)"
before="$(ticks)"
sleep "$SECONDS_MEASURED"
after="$(ticks)"
kill "$pid" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs): idle window $(awk -v t=$((after - before)) -v hz="$hz" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", 100 * t / hz / s }') % of a core over $SECONDS_MEASURED s"
