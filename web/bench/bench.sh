#!/usr/bin/env bash
# Builds the page and a runner with the portable kernels only (build-portable),
# then measures both (web/bench/bench.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh --build-only
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-DTIVRA_PORTABLE_KERNELS \
  -DTIVRA_BUILD_APP=OFF -DTIVRA_BUILD_TESTS=OFF -DTIVRA_BUILD_BENCH=OFF >/dev/null
cmake --build build-portable -j"$(nproc)" --target tivra-run
exec /usr/bin/python3 web/bench/bench.py "$@"
