#!/usr/bin/env bash
# Checks the built LV2 bundle the way a careful host would see it:
#   check-bundle.sh <bundle dir> <plug-in URI>
# The validator must accept the Turtle files, and the plug-in description must offer exactly the
# twelve parameters, each with its name.
set -euo pipefail
bundle="$1"; uri="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The validator takes file names unquoted, so it runs inside the bundle.
report="$(cd "$bundle" && lv2_validate dsp.ttl manifest.ttl ui.ttl 2>&1)" || fail "lv2_validate: $report"
grep -q "Found 0 errors" <<<"$report" || fail "lv2_validate: $(grep -v Skipping <<<"$report")"

description="$(mktemp)"
trap 'rm -f "$description"' EXIT
LV2_PATH="$(dirname "$bundle")" lv2info -p "$description" "$uri" >/dev/null
writable="$(awk '/patch#writable>/,/;$/' "$description" | grep -o "<$uri:[A-Za-z]*>" | sort)"
expected="$(printf "<$uri:%s>\n" sync time note feedback tone highpass lowpass mix stereo inGain outGain bypass | sort)"
[ "$writable" = "$expected" ] || fail "writable parameters differ: $writable"

labels=("Time mode" "Time" "Note" "Feedback" "Tone" "High-pass" "Low-pass" "Mix" "Stereo" "Input Gain" "Output Gain" "Bypass")
for label in "${labels[@]}"; do
    grep -q "rdfs:label \"$label\"" "$bundle/dsp.ttl" || fail "no parameter named \"$label\""
done
echo "LV2 bundle valid; 12 parameters"
