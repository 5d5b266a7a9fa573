#!/usr/bin/env bash
# Checks the built LV2 bundle the way a careful host would see it:
#   check-bundle.sh <bundle dir> <zu-parameters program> <the project's version>
# The validator must accept the Turtle files, the manifest must name the plug-in by the URI that
# saved sessions use, and lv2info must list a control port for every parameter of the table, by
# its ID and name (the bypass as the host's "enabled" port). zu_lv2_tests checks each port's
# range, default, properties and choice names. The bundle carries the project's version: LV2 hosts
# take the newest of two bundles by it.
set -euo pipefail
bundle="$1"; table_program="$2"; version="$3"
# Sessions saved by every released version refer to the plug-in by this URI.
uri="https://velmora-audio.example/plugins/zu-delay"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The validator takes file names unquoted, so it runs inside the bundle.
report="$(cd "$bundle" && lv2_validate dsp.ttl manifest.ttl ui.ttl 2>&1)" || fail "lv2_validate: $report"
grep -q "Found 0 errors" <<<"$report" || fail "lv2_validate: $(grep -v Skipping <<<"$report")"
grep -q "<$uri>" "$bundle/manifest.ttl" || fail "the manifest does not name <$uri>"
grep -q "foaf:mbox" "$bundle/dsp.ttl" && fail "the maintainer has an empty mail address"
IFS=. read -r _ minor micro <<<"$version"
grep -qF "doap:revision \"$version\"" "$bundle/dsp.ttl" || fail "the bundle's release is not $version"
grep -qF "lv2:minorVersion $minor ;" "$bundle/dsp.ttl" && grep -qF "lv2:microVersion $micro ;" "$bundle/dsp.ttl" \
    || fail "the bundle's minor and micro versions are not those of $version"

table="$("$table_program")"
[ -n "$table" ] || fail "the parameter table is empty"

listing="$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")"
# Input control ports only: the outputs after them tell an interface the sound.
controls="$(awk '/ControlPort/ { control = 1 } /^\tPort [0-9]+:/ { control = 0 } /OutputPort/ { control = 0 }
                 control && /Symbol:/ { symbol = $2 } control && /Name:/ { sub(/^[ \t]*Name:[ \t]*/, ""); print symbol "\t" $0 }' <<<"$listing")"
expected="$(cut -f1,2 <<<"$table" | sed 's/^bypass\tBypass$/enabled\tEnabled/')"
[ "$(sort <<<"$controls")" = "$(sort <<<"$expected")" ] || fail "control ports differ from the table: $controls"
echo "LV2 bundle valid; $(wc -l <<<"$controls") control ports"
