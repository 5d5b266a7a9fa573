#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
source "$(dirname "$0")/common.sh"

install_packages
build_all
ctest --test-dir "$BUILD" --output-on-failure -j"${ZU_JOBS:-2}"
