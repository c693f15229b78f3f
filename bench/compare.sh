#!/bin/sh
# The storage engine beside its peer, in one run on this machine.
#
#   sh bench/compare.sh [PEER_DIR]
#
# PEER_DIR defaults to shared/bench-peer beside the checkout (../shared or,
# from a worktree under wt/, ../../shared).
#
# Builds the project's storage benchmark in Release and the peer's programs
# (SQLite and the pread floor), makes one workload of 400,000 cards (the
# first N of it are used at every N), runs all three programs 5 times,
# interleaved, at 10,000, 100,000 and 400,000 cards, and prints the raw
# lines and a table of medians with the ratios of the engine's goals. The
# machines are shared and noisy: only ratios taken in one run count.
# Everything it makes goes to a temporary folder, removed at the end.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
if [ $# -ge 1 ]; then
  peer=$(cd "$1" && pwd)
elif [ -d "$root/../shared/bench-peer" ]; then
  peer=$(cd "$root/../shared/bench-peer" && pwd)
else
  peer=$(cd "$root/../../shared/bench-peer" && pwd)
fi
rounds=${ROUNDS:-5}
sizes=${SIZES:-"10000 100000 400000"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Release build of the benchmark only. -O2: at -O3 GCC 12 reports false
# -Wrestrict warnings in string concatenations of other layers.
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DPLATTERO_TESTS=OFF >"$work/cmake.log"
cmake --build "$work/build" -j4 --target storage_bench >"$work/build.log"
cc -O2 -o "$work/peer_sqlite" "$peer/peer_sqlite.c" -lsqlite3
cc -O2 -o "$work/physical_limit" "$peer/physical_limit.c"

largest=0
for n in $sizes; do [ "$n" -gt "$largest" ] && largest=$n; done
python3 "$peer/make_workload.py" "$largest" "$work/cards.tsv" 2>"$work/workload.txt"

echo "# date: $(date -u '+%Y-%m-%d %H:%M UTC')  nproc: $(nproc)  $(uname -sm)"
sed 's/^/# /' "$work/workload.txt"
: >"$work/all.txt"
for run in $(seq 1 "$rounds"); do
  for n in $sizes; do
    "$work/build/bin/storage_bench" --cards "$n" --workload "$work/cards.tsv" \
      >"$work/out.txt" 2>"$work/info.txt"
    sed "s/^/prog=engine N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
    grep -o 'info cards=[0-9]* peak_rss_kib=[0-9]*' "$work/info.txt" |
      sed "s/^info cards=[0-9]* peak_rss_kib=\(.*\)/prog=engine N=$n run=$run phase=peak_rss n=$n seconds=0 per_op_us=\1/" |
      tee -a "$work/all.txt"
    "$work/physical_limit" "$n" >"$work/out.txt"
    sed "s/^/prog=floor N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
    "$work/peer_sqlite" "$work/cards.tsv" "$n" >"$work/out.txt" 2>"$work/info.txt"
    sed "s/^/prog=sqlite N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
  done
done

python3 - "$work/all.txt" $sizes <<'EOF'
import statistics
import sys

median = {}  # (prog, phase, N) -> (seconds, per_op_us)
samples = {}
for line in open(sys.argv[1]):
    kv = dict(part.split("=", 1) for part in line.split())
    key = (kv["prog"], kv["phase"], int(kv["N"]))
    samples.setdefault(key, []).append((float(kv["seconds"]), float(kv["per_op_us"])))
for key, s in samples.items():
    median[key] = (statistics.median(x[0] for x in s), statistics.median(x[1] for x in s))
sizes = [int(n) for n in sys.argv[2:]]

def us(prog, phase, n):
    return median.get((prog, phase, n), (None, None))[1]

def seconds(prog, phase, n):
    return median.get((prog, phase, n), (None, None))[0]

# phase of the engine, what it is set against, the limit of the ratio
goals = [
    ("add", ("sqlite", "insert_txn_delete"), 0.8),
    ("find", ("sqlite", "lookup_one_txn"), 0.6),
    ("pass", ("floor", "pread967_seq"), 1.3),
    ("search_block", ("sqlite", "search_block"), 0.6),
    ("search_tracks", ("sqlite", "search_tracks"), 0.6),
    ("restore", ("sqlite", "rebuild"), 0.5),
]

def fmt(x, digits=3):
    return "-" if x is None else ("%.*f" % (digits, x))

print()
rounds = max(len(v) for v in samples.values())
print("Medians of %d rounds, microseconds per operation; ratio = engine / peer." % rounds)
print()
print("| N | phase | engine | peer | peer phase | ratio | goal | met |")
print("|---:|---|---:|---:|---|---:|---:|:---:|")
for n in sizes:
    for phase, (prog, peer_phase), limit in goals:
        e = us("engine", phase, n)
        p = us(prog, peer_phase, n)
        ratio = e / p if e is not None and p else None
        met = "-" if ratio is None else ("yes" if ratio <= limit else "no")
        if phase == "restore" and ratio is not None and n == 100000:
            total = seconds("engine", "restore", n)
            met += " (%.3f s%s)" % (total, "" if total < 0.5 else ", not under 0.5 s")
        print("| %s | %s | %s | %s | %s %s | %s | %s | %s |" % (
            "{:,}".format(n), phase, fmt(e), fmt(p), prog, peer_phase, fmt(ratio, 2), limit, met))
    e = us("engine", "add", n)
    f = us("engine", "flush", n)
    p = us("sqlite", "insert_txn_delete", n)
    if None not in (e, f, p):
        print("| %s | add + flush | %s | %s | sqlite insert_txn_delete | %s | (info) | |" % (
            "{:,}".format(n), fmt(e + f), fmt(p), fmt((e + f) / p, 2)))
print()
lo, hi = min(sizes), max(sizes)
for phase in ("find", "add"):
    a, b = us("engine", phase, lo), us("engine", phase, hi)
    if a and b is not None:
        r = b / a
        print("growth %s: %s us at %s, %s us at %s: %.2f x (goal <= 1.3: %s)" % (
            phase, fmt(a), "{:,}".format(lo), fmt(b), "{:,}".format(hi), r,
            "yes" if r <= 1.3 else "no"))
rss = us("engine", "peak_rss", hi)
if rss is not None:
    print("peak RSS at %s cards: %d KiB = %.1f MiB (goal <= 16 MiB: %s)" % (
        "{:,}".format(hi), rss, rss / 1024, "yes" if rss <= 16 * 1024 else "no"))
EOF
