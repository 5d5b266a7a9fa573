#!/usr/bin/env bash
# Builds the test programs of the Windows build (in build-windows/, beside the product; see
# scripts/build-windows.sh) and runs them under Wine through ctest, leaving out by name the tests
# listed in tests/windows-left-out.txt; prints how many ran and passed and how many were left out.
# Arguments go to ctest (e.g. -R Renderer).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_BUILD="${ZU_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
LEFT_OUT_LIST="$ROOT/tests/windows-left-out.txt"
TEST_PROGRAMS=(zu_tests zu_ui_tests zu_thread_tests zu_host_tests)

ZU_WINDOWS_TESTS=ON "$ROOT/scripts/build-windows.sh" --target "${TEST_PROGRAMS[@]}"

# ctest runs each test through Wine (the toolchain's emulator) in the build tree's prefix: its
# server and services are started here first, so that no test's output stays open behind them.
source "$ROOT/scripts/wine-env.sh"
start_wine
trap stop_wine EXIT

# The names to leave out: the first field of each line that is not a comment.
mapfile -t left_out < <(sed -e 's/#.*//' -e 's/|.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' "$LEFT_OUT_LIST" | grep -v '^$')

# Every test there is, as ctest lists them (listing runs each program once under Wine).
mapfile -t all_tests < <(ctest --test-dir "$WINDOWS_BUILD" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ ${#all_tests[@]} -gt 0 ] || { echo "ctest lists no tests in $WINDOWS_BUILD" >&2; exit 1; }
stale=()
for name in "${left_out[@]}"; do
    printf '%s\n' "${all_tests[@]}" | grep -qxF "$name" || stale+=("$name")
done
if [ ${#stale[@]} -gt 0 ]; then
    printf 'tests/windows-left-out.txt names a test that does not exist: %s\n' "${stale[@]}" >&2
    exit 1
fi

exclude="^($(printf '%s\n' "${left_out[@]}" | sed 's/[.[\*^$()+?{}|]/\\&/g' | paste -sd '|'))\$"
status=0
ctest --test-dir "$WINDOWS_BUILD" -j"${ZU_JOBS:-2}" --timeout 300 --output-on-failure -E "$exclude" "$@" || status=$?
ran=$((${#all_tests[@]} - ${#left_out[@]}))
echo "Windows tests under Wine: ${#all_tests[@]} tests, $ran run, ${#left_out[@]} left out by name (tests/windows-left-out.txt)$([ $status -eq 0 ] && echo ', every one run passed')"
exit $status
