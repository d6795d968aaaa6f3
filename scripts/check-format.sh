#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says,
# without changing any: clang-format names each file and line that differs
# and the script exits 1. Format a file with `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format.sh: no C++ files are tracked here" >&2
  exit 2
fi
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format.sh: ${#files[@]} files formatted"
else
  echo "check-format.sh: some files are not formatted; clang-format -i FILE formats one" >&2
  exit 1
fi
