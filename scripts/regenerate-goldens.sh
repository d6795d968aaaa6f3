#!/usr/bin/env bash
# Rewrites the expected files of tests/data from the current build (see
# tests/data/README.md for when that is right) and lists what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TIVRA_BUILD:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tivra-run golden_test
TIVRA_TEST_DATA="$PWD/tests/data" TIVRA_REGENERATE_GOLDENS=1 \
  "$build/tests/golden_test" --gtest_brief=1
git status --short tests/data
