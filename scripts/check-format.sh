#!/usr/bin/env bash
# Checks that our own C++ (every .cpp and .h git tracks) is as the committed .clang-format lays it
# out, with Debian 12's clang-format, version 14: another version lays some constructs out
# otherwise. Fails naming the files to fix; `scripts/check-format.sh --fix` formats them in place
# instead.
source "$(dirname "$0")/common.sh"

PACKAGES=(clang-format git)
install_packages

FORMAT=clang-format
version="$("$FORMAT" --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')"
if [ "$version" != 14 ]; then
    echo "FAIL: $FORMAT is version ${version:-unknown}; the layout is checked with 14 (Debian 12's)" >&2
    exit 1
fi
cd "$ROOT"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "FAIL: git lists no C++ files under $ROOT" >&2; exit 1; }

if [ "${1:-}" = "--fix" ]; then
    "$FORMAT" -i "${files[@]}"
    exit 0
fi

to_fix=()
for file in "${files[@]}"; do
    if ! report="$("$FORMAT" --dry-run --Werror "$file" 2>&1)"; then
        # A file clang-format cannot read (or a style it rejects) is an error of its own, not one
        # to fix by formatting.
        grep -q -- '-Wclang-format-violations' <<<"$report" || { echo "FAIL: $FORMAT on $file: $report" >&2; exit 1; }
        to_fix+=("$file")
    fi
done

if [ ${#to_fix[@]} -gt 0 ]; then
    echo "FAIL: $FORMAT would change ${#to_fix[@]} of ${#files[@]} files (scripts/check-format.sh --fix formats them):" >&2
    printf '  %s\n' "${to_fix[@]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format lays them out"
