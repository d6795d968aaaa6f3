#!/usr/bin/env bash
# Builds the fuzzers of the CA reader and the experiment reader with clang
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz and
# runs each for TIVRA_FUZZ_SECONDS (60) seconds, seeded with the files in
# fuzz/corpus. A crash, a hang, a sanitizer report or an invalid CA fails the
# run; the input that did it is kept in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is not installed; the fuzzers are skipped."
  exit 0
fi

build="${TIVRA_FUZZ_BUILD:-build-fuzz}"
seconds="${TIVRA_FUZZ_SECONDS:-60}"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVRA_WERROR="${TIVRA_WERROR:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$build/artifacts"

for target in ca_reader experiment_reader; do
  # Inputs the fuzzer finds go to a scratch copy, never into the seeds.
  corpus="$build/corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "fuzz.sh: $target for $seconds s"
  "$build/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    2>"$build/$target.log" || {
      tail -n 60 "$build/$target.log"
      echo "fuzz.sh: $target failed; see $build/$target.log and $build/artifacts"
      exit 1
    }
  tail -n 12 "$build/$target.log"
done
echo "fuzz.sh: both fuzzers ran clean"
