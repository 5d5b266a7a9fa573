#!/usr/bin/env bash
# Checks the built LV2 bundle the way a careful host would see it:
#   check-bundle.sh <bundle dir> <zu-parameters program>
# The validator must accept the Turtle files, the manifest must name the plug-in by the URI that
# saved sessions use, and its description must offer exactly the parameters of the parameter
# table, each with its name.
set -euo pipefail
bundle="$1"; table_program="$2"
# Sessions saved by every released version refer to the plug-in by this URI.
uri="https://velmora-audio.example/plugins/zu-delay"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The validator takes file names unquoted, so it runs inside the bundle.
report="$(cd "$bundle" && lv2_validate dsp.ttl manifest.ttl ui.ttl 2>&1)" || fail "lv2_validate: $report"
grep -q "Found 0 errors" <<<"$report" || fail "lv2_validate: $(grep -v Skipping <<<"$report")"
grep -q "<$uri>" "$bundle/manifest.ttl" || fail "the manifest does not name <$uri>"

table="$("$table_program")"
[ -n "$table" ] || fail "the parameter table is empty"

description="$(mktemp)"
trap 'rm -f "$description"' EXIT
LV2_PATH="$(dirname "$bundle")" lv2info -p "$description" "$uri" >/dev/null
writable="$(awk '/patch#writable>/,/;$/' "$description" | grep -o "<$uri:[A-Za-z]*>" | sort)"
expected="$(cut -f1 <<<"$table" | sed "s|.*|<$uri:&>|" | sort)"
[ "$writable" = "$expected" ] || fail "writable parameters differ: $writable"

while IFS=$'\t' read -r id name _; do
    grep -q "rdfs:label \"$name\"" "$bundle/dsp.ttl" || fail "no parameter named \"$name\" ($id)"
done <<<"$table"
echo "LV2 bundle valid; $(wc -l <<<"$table") parameters"
