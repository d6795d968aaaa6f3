#!/usr/bin/env bash
#SBATCH --job-name=tivra-sweep
#SBATCH --cpus-per-task=4
#SBATCH --output=tivra-sweep-%A_%a.log
# A sweep on a Slurm cluster: a job array with one shard per array task, then
# a merge job that runs once every task has succeeded.
#
#   examples/cluster/sweep.sbatch SWEEP.json OUT.csv [SHARDS] [SBATCH-OPTION...]
#
# Run it on the login node, from a folder every node sees: it submits the
# array of SHARDS tasks (default 8) and the merge job (afterok on the array),
# prints "array job A, merge job M" and returns; the sweep's file is OUT.csv
# when job M has finished. Further arguments go to both sbatch calls (e.g.
# --partition=long, --cpus-per-task=16). Each task runs shard
# SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN of SLURM_ARRAY_TASK_COUNT with
# --jobs SLURM_CPUS_PER_TASK; a task that is requeued resumes from its
# journal. The logs are tivra-sweep-A_I.log and tivra-sweep-M-merge.log. TIVRA_RUN names the runner (default: tivra-run on the PATH); the
# jobs inherit it. The shard outputs OUT.csv.shard-I-of-N are removed once
# merged.
set -euo pipefail

run=${TIVRA_RUN:-tivra-run}
run=$(command -v "$run") || { echo "sweep.sbatch: no runner '${TIVRA_RUN:-tivra-run}' (set TIVRA_RUN)" >&2; exit 2; }

if [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
  # One array task: one shard.
  sweep=$1 out=$2
  n=$SLURM_ARRAY_TASK_COUNT
  i=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
  part="$out.shard-$i-of-$n"
  [ -e "$part" ] && exit 0
  exec "$run" --sweep "$sweep" --out "$part" --shard "$i/$n" --jobs "${SLURM_CPUS_PER_TASK:-1}" --resume
fi

if [ "${1:-}" = "--merge" ]; then
  # The merge job, after every task.
  n=$2 sweep=$3 out=$4
  parts=()
  for ((i = 0; i < n; i++)); do parts+=("$out.shard-$i-of-$n"); done
  "$run" --merge "$sweep" "$out" "${parts[@]}"
  rm -f "${parts[@]}"
  exit 0
fi

if [ $# -lt 2 ]; then
  sed -n '5,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
sweep=$1 out=$2
shift 2
shards=8
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  shards=$1
  shift
fi
if [ "$shards" -lt 1 ]; then
  echo "sweep.sbatch: SHARDS must be at least 1" >&2
  exit 2
fi
export TIVRA_RUN=$run
array=$(sbatch --parsable --array=0-$((shards - 1)) "$@" "$0" "$sweep" "$out")
array=${array%%;*}
merge=$(sbatch --parsable --dependency=afterok:"$array" --cpus-per-task=1 \
  --job-name=tivra-sweep-merge --output=tivra-sweep-%j-merge.log "$@" \
  "$0" --merge "$shards" "$sweep" "$out")
merge=${merge%%;*}
echo "array job $array, merge job $merge"
