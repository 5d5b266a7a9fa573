#!/usr/bin/env bash
# Checks the built LV2 bundle the way a careful host would see it:
#   check-bundle.sh <bundle dir> <zu-parameters program> <the project's version>
# The validator must accept the Turtle files, the manifest must name the plug-in by the URI that
# saved sessions use, and lv2info must list a control port for every parameter of the table, by
# its ID and name (the bypass as the host's "enabled" port). zu_lv2_tests checks each port's
# range, default, properties and choice names. The variant for mono tracks (the same URI with
# "#mono") lists the same controls, and both list the same control outputs after them. The
# bundle carries the project's version: LV2 hosts take the newest of two bundles by it.
set -euo pipefail
bundle="$1"; table_program="$2"; version="$3"
# Sessions saved by every released version refer to the plug-in by this URI.
uri="https://velmora-audio.example/plugins/zu-delay"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The validator takes file names unquoted, so it runs inside the bundle.
report="$(cd "$bundle" && lv2_validate dsp.ttl manifest.ttl ui.ttl 2>&1)" || fail "lv2_validate: $report"
grep -q "Found 0 errors" <<<"$report" || fail "lv2_validate: $(grep -v Skipping <<<"$report")"
grep -q "<$uri>" "$bundle/manifest.ttl" || fail "the manifest does not name <$uri>"
grep -q "<$uri#mono>" "$bundle/manifest.ttl" || fail "the manifest does not name the mono variant <$uri#mono>"
grep -q "foaf:mbox" "$bundle/dsp.ttl" && fail "the maintainer has an empty mail address"
IFS=. read -r _ minor micro <<<"$version"
grep -qF "doap:revision \"$version\"" "$bundle/dsp.ttl" || fail "the bundle's release is not $version"
grep -qF "lv2:minorVersion $minor ;" "$bundle/dsp.ttl" && grep -qF "lv2:microVersion $micro ;" "$bundle/dsp.ttl" \
    || fail "the bundle's minor and micro versions are not those of $version"

table="$("$table_program")"
[ -n "$table" ] || fail "the parameter table is empty"

expected="$(cut -f1,2 <<<"$table" | sed 's/^bypass\tBypass$/enabled\tEnabled/')"
stereo_outputs=""
for plugin in "$uri" "$uri#mono"; do
    listing="$(LV2_PATH="$(dirname "$bundle")" lv2info "$plugin")"
    # Each control port as "input" or "output", its index, symbol and name.
    ports="$(awk '/^\tPort [0-9]+:/ { control = 0; output = 0; number = $2; sub(/:$/, "", number) }
                  /ControlPort/ { control = 1 } /OutputPort/ { output = 1 }
                  control && /Symbol:/ { symbol = $2 }
                  control && /Name:/ { sub(/^[ \t]*Name:[ \t]*/, ""); print (output ? "output" : "input") "\t" number "\t" symbol "\t" $0 }' <<<"$listing")"
    controls="$(awk -F'\t' '$1 == "input" { print $3 "\t" $4 }' <<<"$ports")"
    [ "$(sort <<<"$controls")" = "$(sort <<<"$expected")" ] || fail "$plugin: control ports differ from the table: $controls"
    # The outputs that tell an interface the sound come after the controls up to motion (those 1.8.6
    # had), in one run, and the controls added since after them, alike in both variants.
    motion_port="$(awk -F'\t' '$1 == "input" && $3 == "motion" { print $2 }' <<<"$ports")"
    first_output="$(awk -F'\t' '$1 == "output" { print $2 }' <<<"$ports" | sort -n | head -n1)"
    last_output="$(awk -F'\t' '$1 == "output" { print $2 }' <<<"$ports" | sort -n | tail -n1)"
    [ -n "$first_output" ] || fail "$plugin: no control outputs"
    [ "$first_output" -eq $((motion_port + 1)) ] || fail "$plugin: the outputs (from port $first_output) do not follow motion's port"
    awk -F'\t' -v first="$first_output" -v last="$last_output" -v motion="$motion_port" \
        '$1 == "input" && $2 > motion && $2 < last { bad = 1 } $1 == "output" && ($2 < first || $2 > last) { bad = 1 } END { exit bad }' \
        <<<"$ports" || fail "$plugin: a control sits among the outputs"
    [ "$((last_output - first_output + 1))" -eq "$(awk -F'\t' '$1 == "output"' <<<"$ports" | wc -l)" ] || fail "$plugin: the outputs are not in one run"
    outputs="$(awk -F'\t' '$1 == "output" { print $3 }' <<<"$ports" | sort)"
    [ -z "$stereo_outputs" ] || [ "$outputs" = "$stereo_outputs" ] || fail "$plugin: outputs differ from the stereo one's: $outputs"
    stereo_outputs="$outputs"
done
echo "LV2 bundle valid; $(wc -l <<<"$controls") control ports and $(wc -l <<<"$outputs") outputs in each of its two plug-ins"
