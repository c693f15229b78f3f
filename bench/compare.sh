#!/bin/sh
# The storage engine beside its peer, in one run on this machine.
#
#   sh bench/compare.sh [PEER_DIR]
#
# PEER_DIR defaults to shared/bench-peer beside the checkout (../shared or,
# from a worktree under wt/, ../../shared).
#
# Builds the project's benchmarks and both programs in Release, and the
# peer's programs (SQLite and the pread floors), makes one workload of
# 400,000 cards (the first N of it are used at every N), and runs, 5 times,
# interleaved: at 10,000, 100,000 and 400,000 cards the storage benchmark,
# the floors and SQLite; at 100,000 and 400,000 cards also the three
# rebuilds: `plattero --import` of the first N cards (as CSV) into an empty
# card file, `plattero-restore` on the card file that made, and the start
# after a kill (recovery_bench). Then it prints the raw lines and tables of
# medians: the engine's phases with the ratios of its goals, the memory of
# each program (private: resident less the pages mapped from the card file;
# total: all resident memory) and the rebuilds. The machines are shared and
# noisy: only ratios taken in one run count.
#
# ROUNDS, SIZES and REBUILD_SIZES in the environment change the rounds and
# sizes. Five rounds take about 5 minutes on a 15-core machine (2 minutes
# of it the build); everything made goes to a temporary folder, removed at
# the end.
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
rebuild_sizes=${REBUILD_SIZES:-"100000 400000"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Release build. -O2: at -O3 GCC 12 reports false -Wrestrict warnings in
# string concatenations of other layers.
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DPLATTERO_TESTS=OFF >"$work/cmake.log"
cmake --build "$work/build" -j4 --target storage_bench recovery_bench plattero plattero-restore \
  >"$work/build.log"
bin="$work/build/bin"
cc -O2 -o "$work/peer_sqlite" "$peer/peer_sqlite.c" -lsqlite3
cc -O2 -o "$work/physical_limit" "$peer/physical_limit.c"

largest=0
for n in $sizes $rebuild_sizes; do [ "$n" -gt "$largest" ] && largest=$n; done
python3 "$peer/make_workload.py" "$largest" "$work/cards.tsv" 2>"$work/workload.txt"

# The workload's first N cards as the export writes them (CSV, one column per
# field, the title lines joined by LF), for the import.
for n in $rebuild_sizes; do
  python3 - "$work/cards.tsv" "$work/cards$n.csv" "$n" <<'PY'
import csv, sys
n = int(sys.argv[3])
with open(sys.argv[1], newline="") as f, open(sys.argv[2], "w", newline="") as out:
    w = csv.writer(out, lineterminator="\r\n")
    w.writerow(["matchCode", "artist", "title", "labelSource", "titleListLeft", "titleListRight"])
    for i, line in enumerate(f):
        if i >= n:
            break
        p = line.rstrip("\n").split("\t")
        w.writerow(p[:4] + ["\n".join(p[4:13]).rstrip("\n"), "\n".join(p[13:22]).rstrip("\n")])
PY
done

is_rebuild_size() {
  for r in $rebuild_sizes; do [ "$r" = "$1" ] && return 0; done
  return 1
}

echo "# date: $(date -u '+%Y-%m-%d %H:%M UTC')  nproc: $(nproc)  $(uname -sm)  load: $(cut -d' ' -f1-3 /proc/loadavg)"
sed 's/^/# /' "$work/workload.txt"
: >"$work/all.txt"
started=$(date +%s)
for run in $(seq 1 "$rounds"); do
  for n in $sizes; do
    "$bin/storage_bench" --cards "$n" --workload "$work/cards.tsv" \
      >"$work/out.txt" 2>"$work/info.txt"
    sed -n 's/^info memory private_peak_kib=\([0-9]*\) total_peak_kib=\([0-9]*\)$/phase=memory.private_kib n=0 seconds=0 per_op_us=\1\
phase=memory.total_kib n=0 seconds=0 per_op_us=\2/p' "$work/info.txt" >>"$work/out.txt"
    sed "s/^/prog=engine N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
    "$work/physical_limit" "$n" >"$work/out.txt"
    sed "s/^/prog=floor N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
    "$work/peer_sqlite" "$work/cards.tsv" "$n" >"$work/out.txt" 2>"$work/info.txt"
    sed "s/^/prog=sqlite N=$n run=$run /" "$work/out.txt" | tee -a "$work/all.txt"
  done
  for n in $rebuild_sizes; do
    # The import into an empty card file, then plattero-restore on it.
    rm -rf "$work/cardfile" && mkdir "$work/cardfile"
    {
      python3 "$here/run_measured.py" import "$n" --cwd "$work/cardfile" -- \
        "$bin/plattero" --import "$work/cards$n.csv" KARTEI
      python3 "$here/run_measured.py" restore "$n" --cwd "$work/cardfile" --stdin "KARTEI
" -- "$bin/plattero-restore"
      "$bin/recovery_bench" --cards "$n" --workload "$work/cards.tsv" --runs 1 2>"$work/info.txt"
      sed -n 's/^info memory private_peak_kib=\([0-9]*\) private_after_kib=\([0-9]*\) total_peak_kib=\([0-9]*\)$/phase=start_after_kill.private_kib n=0 seconds=0 per_op_us=\1\
phase=start_after_kill.after_kib n=0 seconds=0 per_op_us=\2\
phase=start_after_kill.total_kib n=0 seconds=0 per_op_us=\3/p' "$work/info.txt"
    } 2>"$work/programs.txt" | sed "s/^/prog=rebuild N=$n run=$run /" | tee -a "$work/all.txt"
  done
done
echo "# $(($(date +%s) - started)) s for $rounds rounds (without the build)"

python3 - "$work/all.txt" "$sizes" "$rebuild_sizes" <<'EOF'
import statistics
import sys

samples = {}  # (prog, phase, N) -> [(seconds, per_op_us)]
for line in open(sys.argv[1]):
    kv = dict(part.split("=", 1) for part in line.split())
    key = (kv["prog"], kv["phase"], int(kv["N"]))
    samples.setdefault(key, []).append((float(kv["seconds"]), float(kv["per_op_us"])))
median = {key: (statistics.median(x[0] for x in s), statistics.median(x[1] for x in s))
          for key, s in samples.items()}
sizes = [int(n) for n in sys.argv[2].split()]
rebuild_sizes = [int(n) for n in sys.argv[3].split()]

def us(prog, phase, n):
    return median.get((prog, phase, n), (None, None))[1]

def seconds(prog, phase, n):
    return median.get((prog, phase, n), (None, None))[0]

def fmt(x, digits=3):
    return "-" if x is None else ("%.*f" % (digits, x))

def verdict(value, limit):
    return "-" if value is None else ("yes" if value <= limit else "no")

def mib(kib):
    return "-" if kib is None else "%.1f MiB" % (kib / 1024)

# phase of the engine, what it is set against, the limit of the ratio (None: for information)
goals = [
    ("add", ("sqlite", "insert_txn_delete"), 0.8),
    ("find", ("sqlite", "lookup_one_txn"), 0.6),
    ("pass", ("floor", "pread967_random"), 1.3),
    ("pass", ("floor", "pread967_seq"), None),
    ("search_block", ("sqlite", "search_block"), 0.6),
    ("search_tracks", ("sqlite", "search_tracks"), 0.6),
    ("restore", ("sqlite", "rebuild"), 0.5),
]

rounds = max(len(v) for v in samples.values())
print()
print("Medians of %d rounds, microseconds per operation; ratio = engine / peer." % rounds)
print()
print("| N | phase | engine | peer | peer phase | ratio | goal | met |")
print("|---:|---|---:|---:|---|---:|---:|:---:|")
for n in sizes:
    for phase, (prog, peer_phase), limit in goals:
        e = us("engine", phase, n)
        p = us(prog, peer_phase, n)
        ratio = e / p if e is not None and p else None
        print("| %s | %s | %s | %s | %s %s | %s | %s | %s |" % (
            "{:,}".format(n), phase, fmt(e), fmt(p), prog, peer_phase, fmt(ratio, 2),
            "(info)" if limit is None else limit, "" if limit is None else verdict(ratio, limit)))
    e, f = us("engine", "add", n), us("engine", "flush", n)
    p = us("sqlite", "insert_txn_delete", n)
    if None not in (e, f, p):
        print("| %s | add + flush | %s | %s | sqlite insert_txn_delete | %s | (info) | |" % (
            "{:,}".format(n), fmt(e + f), fmt(p), fmt((e + f) / p, 2)))
print()
lo, hi = min(sizes), max(sizes)
for phase, peer_phase in (("find", "lookup_one_txn"), ("add", "insert_txn_delete")):
    a, b = us("engine", phase, lo), us("engine", phase, hi)
    c, d = us("sqlite", peer_phase, lo), us("sqlite", peer_phase, hi)
    if a and b and c and d:
        goal = " (goal: at most SQLite's: %s)" % verdict(b / a, d / c) if phase == "find" else ""
        print("- growth of %s from %s to %s cards: engine %.2f x (%s to %s us), SQLite %.2f x%s" % (
            phase, "{:,}".format(lo), "{:,}".format(hi), b / a, fmt(a), fmt(b), d / c, goal))
print()
print("Memory, peaks (private: resident memory less the pages mapped from the card file).")
print()
print("| N | program | private | total | goal | met |")
print("|---:|---|---:|---:|---|:---:|")
for n in sizes:
    p, t = us("engine", "memory.private_kib", n), us("engine", "memory.total_kib", n)
    goal, met = ("private <= 16 MiB", verdict(p, 16 * 1024)) if n == hi else ("(info)", "")
    print("| %s | card program (the benchmark's phases but restore) | %s | %s | %s | %s |" % (
        "{:,}".format(n), mib(p), mib(t), goal, met))
for n in rebuild_sizes:
    for name, what in (("restore", "plattero-restore"), ("start_after_kill", "start after a kill"),
                       ("import", "plattero --import")):
        p, t = us("rebuild", name + ".private_kib", n), us("rebuild", name + ".total_kib", n)
        goal, met = "(info)", ""
        if name != "import":
            goal, met = "<= 64 MiB while it runs", verdict(p, 64 * 1024)
        print("| %s | %s | %s | %s | %s | %s |" % ("{:,}".format(n), what, mib(p), mib(t), goal, met))
        if name == "start_after_kill":
            a = us("rebuild", "start_after_kill.after_kib", n)
            print("| %s | start after a kill, once the card file is open | %s | - | <= 16 MiB | %s |" % (
                "{:,}".format(n), mib(a), verdict(a, 16 * 1024)))
print()
print("The rebuilds, seconds (medians).")
print()
print("| N | rebuild | seconds | against | seconds | ratio | goal | met |")
print("|---:|---|---:|---|---:|---:|---|:---:|")
for n in rebuild_sizes:
    r, q = seconds("rebuild", "restore", n), seconds("sqlite", "rebuild", n)
    ratio = r / q if r is not None and q else None
    goal, met = ("<= 0.5", verdict(ratio, 0.5)) if n == max(rebuild_sizes) else ("(info)", "")
    print("| %s | plattero-restore | %s | SQLite rebuild | %s | %s | %s | %s |" % (
        "{:,}".format(n), fmt(r), fmt(q), fmt(ratio, 2), goal, met))
    k = seconds("rebuild", "start_after_kill", n)
    goal, met = ("<= 1.5 s", verdict(k, 1.5)) if n == max(rebuild_sizes) else ("(info)", "")
    print("| %s | start after a kill | %s | - | - | - | %s | %s |" % ("{:,}".format(n), fmt(k), goal, met))
    i = seconds("rebuild", "import", n)
    a, f = seconds("engine", "add", n), seconds("engine", "flush", n)
    base = a + f if a is not None and f is not None else None
    ratio = i / base if i is not None and base else None
    goal, met = ("<= 2", verdict(ratio, 2)) if n == 100000 else ("(info)", "")
    print("| %s | plattero --import | %s | engine add + flush | %s | %s | %s | %s |" % (
        "{:,}".format(n), fmt(i), fmt(base), fmt(ratio, 2), goal, met))
