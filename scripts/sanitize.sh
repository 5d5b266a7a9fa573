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
ctest --test-dir "$TREE" --output-on-failure -j"${ZU_JOBS:-2}"

for target in state settings; do
    corpus="$TREE/fuzz-corpus-$target"
    mkdir -p "$corpus"
    cp "$ROOT/tests/fuzz/corpus/$target/"* "$corpus/"
    echo "Fuzzing $target for ${ZU_FUZZ_SECONDS:-60} s"
    "$TREE/tests/fuzz/zu_fuzz_$target" -max_total_time="${ZU_FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$TREE/fuzz-crash-$target-" "$corpus" 2>&1 | grep -E "^#|stat::|ERROR|SUMMARY|crash" | tail -n 12
done
