#!/usr/bin/env bash
# Builds the fuzzers of the CA reader, the experiment reader and the sweep
# file reader with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for
# TIVRA_FUZZ_SECONDS (60) seconds, seeded with the files in fuzz/corpus and
# with generated records of every type and experiments of 1, 9, 16 and 36
# CAs, mutated with the formats' words (fuzz/formats.dict; fuzz/sweep.dict
# for the sweep file and its journal). A
# crash, a hang, a sanitizer report or an invalid CA (after loading or after
# a few rows) fails the run; the input that did it is kept in
# build-fuzz/artifacts.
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
mkdir -p "$build/artifacts" "$build/seeds/ca_reader" "$build/seeds/experiment_reader" \
  "$build/seeds/sweep_file"
"$build/make_seeds" "$build/seeds/ca_reader" "$build/seeds/experiment_reader"
# Room for the largest seed, a 36-CA experiment, and some growth.
max_len=0
for f in "$build"/seeds/*/* fuzz/corpus/*/*; do
  size=$(wc -c <"$f")
  if [ "$size" -gt "$max_len" ]; then max_len=$size; fi
done
max_len=$(( max_len + max_len / 4 ))

for target in ca_reader experiment_reader sweep_file; do
  dict=fuzz/formats.dict
  rss=2048
  quarantine=256
  # The sweep file reader holds the runner within 256 MB whatever the file; a
  # smaller quarantine of freed memory leaves that room under AddressSanitizer.
  if [ "$target" = sweep_file ]; then dict=fuzz/sweep.dict; rss=256; quarantine=32; fi
  # Inputs the fuzzer finds go to a scratch copy, never into the seeds.
  corpus="$build/corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  cp -r "$build/seeds/$target"/. "$corpus"/
  echo "fuzz.sh: $target for $seconds s (inputs up to $max_len bytes)"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=$quarantine" \
  "$build/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss" \
    -max_len="$max_len" -dict="$dict" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    2>"$build/$target.log" || {
      tail -n 60 "$build/$target.log"
      echo "fuzz.sh: $target failed; see $build/$target.log and $build/artifacts"
      exit 1
    }
  tail -n 12 "$build/$target.log"
done
echo "fuzz.sh: every fuzzer ran clean"
