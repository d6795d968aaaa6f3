#!/usr/bin/env bash
# The cluster recipes of examples/cluster/ against the single-process sweep:
#
#   tests/cli/sweep_recipes_test.sh parallel TIVRA-RUN   GNU parallel, on this machine
#   tests/cli/sweep_recipes_test.sh slurm TIVRA-RUN      Slurm, on a one-node cluster
#
# The Slurm test starts its cluster with ../shared/notes/one-node-slurm.sh
# (relative to the project root; ONE_NODE_SLURM names another copy). That
# needs root and the Slurm and munge programs: without them it exits 77, a
# skip for ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
run=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export TIVRA_RUN=$run

if [ "$mode" = slurm ]; then
  cluster=${ONE_NODE_SLURM:-$root/../shared/notes/one-node-slurm.sh}
  if [ ! -x "$cluster" ]; then
    echo "no one-node cluster script at $cluster: skipped" >&2
    exit 77
  fi
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/tivra-recipe-$mode.XXXXXX")
chmod 755 "$dir"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Seven runs on seven shards or fewer: some shards hold two, some none at all.
cat > sweep.json <<'JSON'
{ "ticks": 700, "size": "320x240", "seeds": [11, 12, 13, 14, 15, 16, 17],
  "set": {"count": 4, "breedflag": 0, "type_ca": 10, "radius": 2, "states": 4},
  "vary": {"lambda": [0.3]} }
JSON
"$run" --sweep sweep.json --out whole.csv --jobs 4 2>/dev/null
[ "$(wc -l < whole.csv)" -eq 29 ] || { echo "the single-process sweep gave $(wc -l < whole.csv) lines" >&2; exit 1; }

case "$mode" in
  parallel)
    # On the local cores, and through parallel's --sshlogin with ':' (this machine).
    "$root/examples/cluster/parallel.sh" sweep.json local.csv 3
    cmp whole.csv local.csv
    "$root/examples/cluster/parallel.sh" sweep.json login.csv 9 --sshlogin 2/:
    cmp whole.csv login.csv
    # A shard that is already there is kept; the others run.
    "$run" --sweep sweep.json --out again.csv.shard-1-of-2 --shard 1/2 2>/dev/null
    echo "#shard 1/2 kept" >> again.csv.shard-1-of-2
    if "$root/examples/cluster/parallel.sh" sweep.json again.csv 2 2>merge.err; then
      echo "a merge took a changed shard" >&2
      exit 1
    fi
    grep -q "again.csv.shard-1-of-2: line 18: not a line of a run of shard 1/2" merge.err
    for f in ./*.shard-*; do
      case $f in
        ./again.*) ;;
        *) if [ -e "$f" ]; then echo "shard output left behind: $f" >&2; exit 1; fi ;;
      esac
    done
    ;;
  slurm)
    # shellcheck disable=SC2016
    timeout 240 "$cluster" bash -c '
      set -euo pipefail
      submitted=$("$0" sweep.json slurm.csv 3 --cpus-per-task=2)
      echo "$submitted"
      read -r _ _ array _ _ merge <<<"${submitted//,/}"
      while squeue -h -j "$array,$merge" 2>/dev/null | grep -q .; do sleep 0.5; done
      cat tivra-sweep-*.log >&2 || true
      test -e slurm.csv' "$root/examples/cluster/sweep.sbatch"
    cmp whole.csv slurm.csv
    for f in ./*.shard-*; do
      if [ -e "$f" ]; then echo "shard output left behind: $f" >&2; exit 1; fi
    done
    ;;
  *)
    echo "usage: $0 parallel|slurm TIVRA-RUN" >&2
    exit 2
    ;;
esac
echo "$mode recipe: the same file as the single-process sweep"
