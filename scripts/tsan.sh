#!/usr/bin/env bash
# The threads test under ThreadSanitizer (clang, its own tree in build-tsan), for
# ZU_THREAD_SECONDS (default 5). Races inside the framework alone are listed, with reasons, in
# tests/sanitizers/tsan.supp.
source "$(dirname "$0")/common.sh"

PACKAGES+=(clang libclang-rt-14-dev)
install_packages

TREE="$ROOT/build-tsan"
CC=clang CXX=clang++ build_tree "$TREE" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_SANITIZE=thread -- zu_thread_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"
ZU_THREAD_SECONDS="${ZU_THREAD_SECONDS:-5}" "$TREE/tests/zu_thread_tests"
