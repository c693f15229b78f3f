#!/usr/bin/env python3
"""Runs one program and prints its time and memory in the form of the
benchmarks:

    run_measured.py NAME N [--cwd DIR] [--stdin TEXT] -- PROGRAM ARGS...

prints
    phase=NAME n=N seconds=S per_op_us=U
    phase=NAME.private_kib n=N seconds=0 per_op_us=KIB
    phase=NAME.total_kib n=N seconds=0 per_op_us=KIB

seconds: from the start of the program to its end. total_kib: its peak
resident memory, as the system counts it. private_kib: the largest of
samples taken every few milliseconds of its resident memory less the pages
mapped from a card file (<name>.DAT, .MUS, .TAG). The program's own output
goes to standard error. Exit status: the program's (1 when it failed).
"""
import os
import sys
import time

CARD_FILE_ENDINGS = (".DAT", ".MUS", ".TAG")


def private_kib(pid):
    """Resident memory less the card files' mapped pages, in KiB; None once gone."""
    try:
        with open("/proc/%d/smaps" % pid) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    total = card = 0
    in_card_file = False
    for line in lines:
        first = line.split(None, 1)[0] if line else ""
        if "-" in first and not first.endswith(":"):
            path = line.split(None, 5)[5] if len(line.split(None, 5)) == 6 else ""
            in_card_file = path.endswith(CARD_FILE_ENDINGS)
        elif first == "Rss:":
            kib = int(line.split()[1])
            total += kib
            if in_card_file:
                card += kib
    return total - card


def main(argv):
    if "--" not in argv:
        sys.exit(__doc__)
    own, program = argv[:argv.index("--")], argv[argv.index("--") + 1:]
    name, n = own[0], int(own[1])
    cwd = stdin_text = None
    rest = own[2:]
    while rest:
        if rest[0] == "--cwd":
            cwd = rest[1]
        elif rest[0] == "--stdin":
            stdin_text = rest[1]
        rest = rest[2:]
    read_end, write_end = os.pipe()
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.dup2(read_end, 0)
        os.dup2(2, 1)
        os.close(write_end)
        if cwd:
            os.chdir(cwd)
        os.execvp(program[0], program)
    os.close(read_end)
    if stdin_text is not None:
        os.write(write_end, stdin_text.encode())
    os.close(write_end)
    peak = 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done == pid:
            break
        sample = private_kib(pid)
        if sample is not None:
            peak = max(peak, sample)
        time.sleep(0.002)
    seconds = time.perf_counter() - start
    # The samples and the system's peak count a little differently; the
    # private part is never more than the whole.
    peak = min(peak, usage.ru_maxrss)
    print("phase=%s n=%d seconds=%.6f per_op_us=%.3f" % (name, n, seconds, seconds * 1e6 / n))
    print("phase=%s.private_kib n=%d seconds=0 per_op_us=%d" % (name, n, peak))
    print("phase=%s.total_kib n=%d seconds=0 per_op_us=%d" % (name, n, usage.ru_maxrss))
    sys.stdout.flush()
    return 0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
