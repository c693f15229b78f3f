#!/usr/bin/env python3
"""How fast a browser opens, sorts and filters an HTML catalogue.

    build/bin/exchange_bench --keep-html /tmp/katalog.html
    bench/catalogue_open.py /tmp/katalog.html [--runs R]

Opens the page in headless Chromium (tests/exchange/browser/chromium.py)
and prints one line per phase, the best of R runs (default 3), in the form
of the other benchmarks: open (navigation to the load event, then the first
frame), sort_year and sort_artist (a click on the heading until the next
frame), filter (a word typed, from the end of the pause the script waits
for until the next frame).
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "exchange", "browser"))
from chromium import Browser, find_chromium  # noqa: E402

FRAME = "new Promise(function (r) { requestAnimationFrame(function () { setTimeout(r); }); })"


def report(phase, n, seconds):
    print("phase=%s n=%d seconds=%.6f per_op_us=%.3f" % (phase, n, seconds, seconds * 1e6 / n),
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    path = find_chromium()
    if not path:
        sys.exit("no chromium found")
    url = "file://" + os.path.abspath(args.page)
    best = {}
    with Browser(path) as b:
        for _ in range(args.runs):
            b.open("about:blank")
            start = time.monotonic()
            b.open(url, timeout=600)
            b.js(FRAME)
            times = {"open": time.monotonic() - start}
            n = b.js('document.querySelectorAll("#k tbody tr").length')
            for phase, column in (("sort_year", 4), ("sort_artist", 1)):
                start = time.monotonic()
                b.js('document.querySelectorAll("#k th")[%d].click(); %s' % (column, FRAME))
                times[phase] = time.monotonic() - start
            # The script waits 250 ms after the last key on a large page;
            # that pause is not counted.
            start = time.monotonic()
            b.js("""new Promise(function (done) {
                var q = document.getElementById("q");
                q.value = "mozart";
                q.dispatchEvent(new Event("input"));
                setTimeout(function () { requestAnimationFrame(function () { setTimeout(done); }); },
                           260);
            })""")
            times["filter"] = time.monotonic() - start - 0.26
            for phase, seconds in times.items():
                best[phase] = min(best.get(phase, seconds), seconds)
    for phase in ("open", "sort_year", "sort_artist", "filter"):
        report(phase, n, best[phase])


if __name__ == "__main__":
    main()
