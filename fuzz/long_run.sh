#!/usr/bin/env bash
# The long run: every target (or the named ones) fuzzed until it has made at
# least RUNS runs, in rounds of fuzz/run.sh:
#
#   fuzz/long_run.sh RUNS [name ...]
#
# Builds once, then runs the targets side by side, each as its own series of
# rounds of $FUZZ_ROUND seconds (default 1800) with $FUZZ_FORK_<name>
# workers (default 1), so the slow targets can be given more cores. Each
# round starts from the corpus the earlier ones left. Crash inputs of every
# round are kept in <work>/<name>/long-artifacts/. Prints the rounds to
# <work>/long-run.log and, at the end, one line per target and the total in
# the form of fuzz/run.sh; exit status 0 only without a crash.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/long_run.sh RUNS [name ...]" >&2
  exit 2
fi
goal="$1"
shift
build="${FUZZ_BUILD:-$root/build-fuzz}"
work="${FUZZ_WORK:-$build/fuzz-work}"
round="${FUZZ_ROUND:-1800}"
export FUZZ_BUILD="$build" FUZZ_WORK="$work"

mapfile -t all < <(awk '/^set\(PLATTERO_FUZZ_TARGETS/{on=1; next} on && /\)/{exit} on && NF{print $1}' \
  "$here/targets.cmake")
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi

# One round of 1 second builds the fuzz build and shows that it runs.
"$here/run.sh" 1 "${targets[0]}" >/dev/null || { echo "fuzz/long_run.sh: the fuzz build failed" >&2; exit 2; }
mkdir -p "$work"
log="$work/long-run.log"
echo "$(date -Is) long run to $goal runs per target: ${targets[*]}" >>"$log"

series() {
  local name="$1" runs=0 crashes=0 n=0
  mkdir -p "$work/$name/long-artifacts"
  while [ "$runs" -lt "$goal" ]; do
    n=$((n + 1))
    local line
    line="$(FUZZ_NO_BUILD=1 FUZZ_JOBS=1 "$here/run.sh" "$round" "$name" 2>/dev/null | grep "^fuzz_$name:")"
    local r c
    r="$(sed -E 's/^[^:]*: ([0-9]+) runs.*/\1/' <<<"$line")"
    c="$(sed -E 's/.* ([0-9]+) crashes$/\1/' <<<"$line")"
    [[ "$r" =~ ^[0-9]+$ ]] || r=0
    [[ "$c" =~ ^[0-9]+$ ]] || c=1
    runs=$((runs + r))
    crashes=$((crashes + c))
    cp -f "$work/$name/artifacts"/* "$work/$name/long-artifacts/" 2>/dev/null
    echo "$(date -Is) fuzz_$name round $n: $r runs, $c crashes; $runs runs in all" >>"$log"
    [ "$r" -eq 0 ] && break  # a target that does not run would never end
  done
  echo "fuzz_$name: $runs runs, $crashes crashes" >"$work/$name/long-result"
}

for name in "${targets[@]}"; do
  rm -f "$work/$name/long-result"
  series "$name" &
done
wait

total_runs=0
total_crashes=0
for name in "${targets[@]}"; do
  line="$(cat "$work/$name/long-result" 2>/dev/null || echo "fuzz_$name: 0 runs, 1 crashes")"
  echo "$line"
  r="$(sed -E 's/^[^:]*: ([0-9]+) runs.*/\1/' <<<"$line")"
  c="$(sed -E 's/.* ([0-9]+) crashes$/\1/' <<<"$line")"
  total_runs=$((total_runs + r))
  total_crashes=$((total_crashes + c))
done
echo "fuzz: ${#targets[@]} targets, $total_runs runs, $total_crashes crashes" | tee -a "$log"
[ "$total_crashes" -eq 0 ]
