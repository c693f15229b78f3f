#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each and reports runs and crashes:
#
#   fuzz/run.sh SECONDS [name ...]
#
# Builds the fuzz build first (clang, -DPLATTERO_FUZZ=ON) in build-fuzz/ (or
# $FUZZ_BUILD; FUZZ_NO_BUILD=1 uses it as it is), writes the seed corpus from
# the fixtures, then runs the targets side by side, at most $FUZZ_JOBS at a
# time (default: the number of cores), each with $FUZZ_FORK worker processes
# (default 1; FUZZ_FORK_<name> for one target). Every target
# starts from its corpus of earlier runs, the seeds, fuzz/corpus/<name> and
# fuzz/regressions/<name>; it uses fuzz/dict/<name>.dict and the flags in
# fuzz/options/<name> where they exist. Output: one line per target,
#
#   fuzz_<name>: <runs> runs, <crashes> crashes
#
# then "fuzz: <targets> targets, <total runs> runs, <crashes> crashes".
# Crashes (failed invariants, sanitizer reports, hangs, running out of
# memory) are saved under <work>/<name>/artifacts/ and named on standard
# error; a target that does not run at all counts as one crash. The exit
# status is 0 only when nothing crashed.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: fuzz/run.sh SECONDS [name ...]" >&2
  exit 2
fi
seconds="$1"
shift

build="${FUZZ_BUILD:-$root/build-fuzz}"
work="${FUZZ_WORK:-$build/fuzz-work}"
jobs="${FUZZ_JOBS:-$(nproc)}"
fork="${FUZZ_FORK:-1}"
cxx="${FUZZ_CXX:-clang++}"

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz/run.sh: $cxx not found (the fuzz targets need clang with libFuzzer)" >&2
  exit 2
fi

# The targets, as fuzz/targets.cmake lists them.
mapfile -t all < <(awk '/^set\(PLATTERO_FUZZ_TARGETS/{on=1; next} on && /\)/{exit} on && NF{print $1}' \
  "$here/targets.cmake")
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
echo "fuzz/run.sh: building in $build" >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DPLATTERO_FUZZ=ON \
         -DPLATTERO_TESTS=OFF -DPLATTERO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$build" -j"$jobs" >"$build/fuzz-build.log" 2>&1; }; then
  echo "fuzz/run.sh: the fuzz build failed (see $build/fuzz-build.log)" >&2
  exit 2
fi
fi

# Seeds of this run only, so that runs of different targets can overlap.
mkdir -p "$work"
seeds="$work/seeds-$$"
rm -rf "$seeds"
trap 'rm -rf "$seeds"' EXIT
"$build/bin/fuzz_make_seeds" "$seeds" "$root/tests/fixtures" "$root/data" || exit 2

# Runs one target in the background; its log is <work>/<name>/log.
start() {
  local name="$1" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir/log" "$dir/artifacts"/*
  local extra=()
  [ -f "$here/dict/$name.dict" ] && extra+=("-dict=$here/dict/$name.dict")
  [ -f "$here/options/$name" ] && read -r -a opts <"$here/options/$name" && extra+=("${opts[@]}")
  local dirs=("$dir/corpus")
  for d in "$seeds/$name" "$here/corpus/$name" "$here/regressions/$name"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  local forkVar="FUZZ_FORK_$name"
  ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build/bin/fuzz_$name" -fork="${!forkVar:-$fork}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/artifacts/" "${extra[@]}" "${dirs[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/bin/fuzz_$name" ]; then
    echo "fuzz/run.sh: no target fuzz_$name" >&2
    exit 2
  fi
  rm -f "$work/$name/status"
  start "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# Scratch folders of fuzzing processes that crashed stay behind; remove
# those whose process is gone.
for d in /dev/shm/plattero-fuzz-* /tmp/plattero-fuzz-*; do
  [ -d "$d" ] || continue
  pid="${d##*-}"
  [[ "$pid" =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null && rm -rf "$d"
done

total_runs=0
total_crashes=0
for name in "${targets[@]}"; do
  dir="$work/$name"
  # Fork mode reports "#<runs>: cov: ... oom/timeout/crash: <o>/<t>/<c> ...".
  last="$(grep -a -E '^#[0-9]+: ' "$dir/log" | tail -n 1)"
  runs="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")"
  [ -n "$runs" ] || runs=0
  artifacts=$(find "$dir/artifacts" -type f | wc -l)
  crashes=$artifacts
  status="$(cat "$dir/status" 2>/dev/null || echo 1)"
  if [ "$runs" -eq 0 ] || { [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; }; then
    crashes=$((crashes + 1))
    echo "fuzz_$name: did not run cleanly (exit status $status), see $dir/log" >&2
  fi
  if [ "$artifacts" -gt 0 ]; then
    find "$dir/artifacts" -type f -printf "fuzz_$name: crash input %p\n" | head -n 5 >&2
    # What broke, so that a run elsewhere (CI) tells it without the artifact.
    grep -a -m 3 -E '^fuzz invariant broken:|^SUMMARY: |^==[0-9]+==ERROR: ' "$dir/log" |
      sed "s/^/fuzz_$name: /" >&2
    # The first input itself when it is small, as base64, to replay it
    # elsewhere (base64 -d > crash; build-fuzz/bin/fuzz_<name> crash).
    first="$(find "$dir/artifacts" -type f -size -16k | head -n 1)"
    if [ -n "$first" ]; then
      echo "fuzz_$name: $(basename "$first") as base64:" >&2
      base64 -w 76 "$first" >&2
    fi
    [ "$artifacts" -gt 5 ] && echo "fuzz_$name: ... and $((artifacts - 5)) more in $dir/artifacts" >&2
  fi
  echo "fuzz_$name: $runs runs, $crashes crashes"
  total_runs=$((total_runs + runs))
  total_crashes=$((total_crashes + crashes))
done
echo "fuzz: ${#targets[@]} targets, $total_runs runs, $total_crashes crashes"
[ "$total_crashes" -eq 0 ]
