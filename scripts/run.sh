#!/usr/bin/env bash
# Installs what is missing, builds the laboratory and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tivra
exec build/app/tivra "$@"
