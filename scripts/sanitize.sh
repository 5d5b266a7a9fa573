#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang, its
# own tree in build-asan), then each fuzzer for a bounded time (ZU_FUZZ_SECONDS, default 60).
source "$(dirname "$0")/common.sh"

PACKAGES+=(clang libclang-rt-14-dev)
install_packages

TREE="$ROOT/build-asan"
# The one portable version of the vector code, which every non-x86 build runs, takes the whole
# suite here (the release tree tests the per-instruction-set versions).
CC=clang CXX=clang++ build_tree "$TREE" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_SANITIZE=address,undefined -DZU_FUZZ=ON \
    -DZU_VECTOR_VERSIONS=OFF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
# Every part runs even when one before it failed; the script fails at the end if any did.
status=0
ctest --test-dir "$TREE" --output-on-failure -j"${ZU_JOBS:-2}" || status=1

for target in state settings presetfile wav; do
    corpus="$TREE/fuzz-corpus-$target"
    crashes="$TREE/fuzz-crash-$target-"
    log="$TREE/fuzz-$target.log"
    mkdir -p "$corpus"
    cp "$ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    rm -f "$crashes"*
    echo "Fuzzing $target for ${ZU_FUZZ_SECONDS:-60} s"
    if "$TREE/tests/fuzz/zu_fuzz_$target" -max_total_time="${ZU_FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$crashes" "$corpus" >"$log" 2>&1; then
        grep -E "^#|stat::" "$log" | tail -n 8 || true
    else
        status=1
        grep -E "ERROR|SUMMARY|Test unit written|^#" "$log" | tail -n 20 || true
        # The run's tree goes when CI ends: the input is printed too, so that it can be added to
        # tests/fuzz/corpus/$target as a regression case.
        for input in "$crashes"*; do
            [ -f "$input" ] || continue
            echo "FAIL: the $target fuzzer stopped on $input (base64 below)"
            base64 -w 100 "$input" | head -n 400
        done
    fi
done
exit $status
