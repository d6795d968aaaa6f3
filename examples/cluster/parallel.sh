#!/usr/bin/env bash
# A sweep cut into shards that GNU parallel runs, on this machine's cores or
# on other hosts, then merged into the file the whole sweep makes.
#
#   examples/cluster/parallel.sh SWEEP.json OUT.csv [SHARDS] [PARALLEL-OPTION...]
#
# SHARDS: how many shards (default: this machine's processors). Every further
# argument goes to GNU parallel, e.g. --sshlogin 8/node1,8/node2 to run the
# shards on those hosts (then the current folder, the sweep file and
# tivra-run must be at the same paths there, as on a shared file system).
# TIVRA_RUN names the runner (default: tivra-run on the PATH); TIVRA_JOBS the
# --jobs of each shard (default 1: parallel runs one shard per processor).
# A shard whose output is there already is not run again, and a shard that
# was stopped resumes from its journal, so the script can simply be run again
# after a failure. The shard outputs OUT.csv.shard-I-of-N are removed once
# merged.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
sweep=$1
out=$2
shift 2
shards=$(nproc)
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  shards=$1
  shift
fi
if [ "$shards" -lt 1 ]; then
  echo "parallel.sh: SHARDS must be at least 1" >&2
  exit 2
fi
run=${TIVRA_RUN:-tivra-run}
run=$(command -v "$run") || { echo "parallel.sh: no runner '${TIVRA_RUN:-tivra-run}' (set TIVRA_RUN)" >&2; exit 2; }
jobs=${TIVRA_JOBS:-1}

part() { echo "$out.shard-$1-of-$shards"; }

# One shard: sh -c with its values as arguments, so that no name is ever
# parsed by a shell, here or on a remote host.
# shellcheck disable=SC2016
one_shard='[ -e "$2" ] || exec "$0" --sweep "$1" --out "$2" --shard "$3" --jobs "$4" --resume'
seq 0 $((shards - 1)) |
  parallel --will-cite --halt now,fail=1 --workdir . -q "$@" \
    sh -c "$one_shard" "$run" "$sweep" "$out.shard-{}-of-$shards" "{}/$shards" "$jobs"

parts=()
for ((i = 0; i < shards; i++)); do parts+=("$(part "$i")"); done
"$run" --merge "$sweep" "$out" "${parts[@]}"
rm -f "${parts[@]}"
