#!/usr/bin/env python3
"""The HTML pages of plattero read by a real HTML parser.

Runs the built program on copies of the fixtures: the catalogue of the old
program's card file must hold every card, in key order, with the values the
CSV export gives; texts that look like markup must arrive as text; the page
must load nothing from elsewhere; the statistics page must hold the numbers
of the text statistics. Python's html.parser (standard library) tokenizes
the pages as a browser's parser would.

    catalogue_html_test.py --plattero PATH --fixtures DIR
"""

import argparse
import csv
import html.parser
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Elements the pages may hold; anything else would be markup let through.
ALLOWED = {"html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "p",
           "section", "table", "caption", "thead", "tbody", "tr", "th", "td", "i", "input",
           "span", "a", "div", "br", "pre", "script"}
# Elements whose end tag may not be left out: their start and end tags pair.
PAIRED = {"title", "style", "header", "h1", "h2", "section", "table", "caption", "thead", "a",
          "div", "pre", "script", "span", "i"}


class Page(html.parser.HTMLParser):
    """Tags, attributes and the catalogue's rows of one page.

    Only elements whose end tag cannot be left out (a, pre, div, caption,
    style, script) mark where a text belongs; the others (td, tr, p) end
    where the next one starts, as the parser of a browser has it.
    """

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.starts = {}
        self.ends = {}
        self.attributes = []  # (tag, name, value)
        self.rows = []  # each: {"id", "key", "cells", "pre", "body"}
        self.style = ""
        self.script = ""
        self.bars = {}  # caption -> [[label, count]]
        self._inside = None  # "a", "pre", "style", "script" or "caption" while in one
        self._card = 0  # depth of the divs of an opened card, 0 outside
        self._in_tbody = False
        self._row = None
        self._caption = None
        self._bar = None
        self._bar_cell = 0

    def handle_starttag(self, tag, attrs):
        self.starts[tag] = self.starts.get(tag, 0) + 1
        for name, value in attrs:
            self.attributes.append((tag, name, value))
        if tag in ("a", "pre", "style", "script", "caption"):
            self._inside = tag
        if tag == "caption":
            self._caption = ""
        if tag == "div" and (self._card or ("class", "c") in attrs):
            self._card += 1
        if tag == "tbody":
            self._in_tbody = True
        elif tag == "tr" and self._in_tbody:
            self._row = {"id": dict(attrs).get("id"), "key": "", "cells": [], "pre": [],
                         "body": [""]}
            self.rows.append(self._row)
        elif tag == "td" and self._row is not None:
            self._row["cells"].append("")
        elif tag == "pre" and self._row is not None:
            self._row["pre"].append("")
        elif tag in ("p", "br") and self._card:
            self._row["body"].append("")
        elif tag == "tr" and self._caption is not None:
            self._bar = ["", ""]
            self.bars.setdefault(self._caption, []).append(self._bar)
        elif tag in ("th", "td") and self._bar is not None:
            self._bar_cell = 0 if tag == "th" else 1

    def handle_endtag(self, tag):
        self.ends[tag] = self.ends.get(tag, 0) + 1
        if tag == self._inside:
            self._inside = None
        if tag == "div" and self._card:
            self._card -= 1
        if tag == "tbody":
            self._in_tbody = False
            self._row = None
        if tag == "table":
            self._caption = None
            self._bar = None

    def handle_data(self, data):
        if self._inside == "style":
            self.style += data
        elif self._inside == "script":
            self.script += data
        elif self._inside == "caption":
            self._caption += data
        elif self._bar is not None:
            self._bar[self._bar_cell] += data
        elif self._row is not None:
            if self._inside == "a":
                self._row["key"] += data
            elif self._inside == "pre":
                self._row["pre"][-1] += data
            elif self._card:
                self._row["body"][-1] += data
            elif self._row["cells"]:
                self._row["cells"][-1] += data


def parse(path):
    page = Page()
    with open(path, encoding="utf-8") as f:  # must be UTF-8 throughout
        page.feed(f.read())
    page.close()
    return page


class Pages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="plattero-html-")
        for ext in (".DAT", ".MUS", ".TAG"):
            shutil.copy(os.path.join(ARGS.fixtures, "legacy", "SAMMLUNG" + ext), self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def plattero(self, *args):
        done = subprocess.run([ARGS.plattero] + list(args), cwd=self.dir, capture_output=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        return done.stdout.decode("utf-8")

    def cards(self, name):
        """The cards of the card file as the CSV export gives them."""
        self.plattero("--export", "csv", "--output", "alle.csv", name)
        with open(os.path.join(self.dir, "alle.csv"), encoding="utf-8", newline="") as f:
            return list(csv.DictReader(f))

    def check_sound(self, page):
        self.assertLessEqual(set(page.starts), ALLOWED)
        for tag in PAIRED:
            self.assertEqual(page.starts.get(tag, 0), page.ends.get(tag, 0), tag)
        self.assertEqual(page.starts.get("script", 0), page.ends.get("script", 0))
        self.assertLessEqual(page.starts.get("script", 0), 1)
        self.assertEqual(page.starts["style"], 1)
        self.assertIn(("meta", "charset", "utf-8"), page.attributes)
        # Nothing is loaded from elsewhere, nothing runs but the one script.
        for tag, name, value in page.attributes:
            self.assertNotIn(name, ("src", "srcset", "action", "formaction", "background"))
            self.assertFalse(name.startswith("on"), (tag, name))
            if name == "href":
                self.assertRegex(value, r"^#r\d+$")
        self.assertNotRegex(page.style, r"url\(|@import")
        self.assertNotRegex(page.script, r"\b(fetch|XMLHttpRequest|import|src)\b")

    def compare(self, page, cards):
        self.assertEqual(len(page.rows), len(cards))
        for row, card in zip(page.rows, cards):
            key = card["matchCode"]
            self.assertEqual(row["key"], key)
            self.assertEqual(len(row["cells"]), 8, key)
            shown = [card["artist"], card["title"], card["carrier"], card["year"],
                     card["playingTime"], card["purchasePrice"]]
            self.assertEqual(row["cells"][1:7], shown, key)
            block = [v for v in (card["artist"], card["title"], card["labelSource"]) if v]
            self.assertEqual(row["body"][1:1 + len(block)], block, key)
            if card["titleListLeft"] or card["titleListRight"]:
                self.assertEqual(row["pre"], [card["titleListLeft"], card["titleListRight"]], key)
            else:
                self.assertEqual(row["pre"], [], key)
        self.assertEqual(len({row["id"] for row in page.rows}), len(page.rows))

    def test_the_catalogue_holds_every_card_of_the_old_card_file(self):
        cards = self.cards("SAMMLUNG")
        self.plattero("--export", "html", "--output", "katalog.html", "SAMMLUNG")
        page = parse(os.path.join(self.dir, "katalog.html"))
        self.check_sound(page)
        self.compare(page, cards)
        self.assertEqual(page.starts["tbody"], 2)  # blocks of 500 rows
        # --marked: the 41 marked cards alone.
        self.plattero("--export", "html", "--marked", "--output", "markiert.html", "SAMMLUNG")
        marked = parse(os.path.join(self.dir, "markiert.html"))
        self.check_sound(marked)
        self.compare(marked, [c for c in cards if c["mark"] == "*"])
        self.assertEqual(len(marked.rows), 41)

    def test_texts_that_look_like_markup_arrive_as_text(self):
        tricky = [
            ("<script>alert('x')</script>", "</pre><b>bold</b>", "&amp; &lt; &#169;",
             "<!-- a comment", "\"quoted\" and 'single'"),
            ("Ouvertüre ÄÖÜß é ☺ ♪", "a < b > c", "</a></td></tr></table>",
             "x=\"1\" onclick=\"alert(1)\"", "]]> <![CDATA["),
        ]
        rows = io.StringIO()
        writer = csv.writer(rows, lineterminator="\r\n")
        writer.writerow(["matchCode", "artist", "title", "labelSource", "titleListLeft",
                         "titleListRight"])
        for n, (artist, title, label, left, right) in enumerate(tricky):
            writer.writerow(["Key %d %s" % (n, title[:20]), artist, title, label,
                             left + "\n" + artist, right])
        with open(os.path.join(self.dir, "tricky.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(rows.getvalue())
        self.plattero("--import", "tricky.csv", "TRICKY")
        cards = self.cards("TRICKY")
        self.plattero("--export", "html", "--output", "tricky.html", "TRICKY")
        page = parse(os.path.join(self.dir, "tricky.html"))
        self.check_sound(page)
        self.compare(page, cards)
        self.assertEqual(page.starts.get("b", 0), 0)
        texts = " ".join(" ".join(r["cells"] + r["pre"] + r["body"]) for r in page.rows)
        for values in tricky:
            for value in values:
                self.assertIn(value, texts)

    def test_the_statistics_page_holds_the_numbers_of_the_text(self):
        text = self.plattero("--stats", "SAMMLUNG")
        self.plattero("--stats", "--format", "html", "--output", "zahlen.html", "SAMMLUNG")
        page = parse(os.path.join(self.dir, "zahlen.html"))
        self.check_sound(page)
        self.assertEqual(page.starts.get("script", 0), 0)
        carriers = dict(re.findall(r"^  (\S+): (\d+)$", text.split("Karten je Tonträger:")[1]
                                   .split("Spielzeit")[0], re.M))
        shown = {label: count.strip() for label, count in page.bars["Karten je Tonträger"]}
        self.assertEqual(shown, carriers)
        decades = dict(re.findall(r"^  (\d{4}-\d{4}): (\d+)$", text, re.M))
        self.assertEqual({l: c.strip() for l, c in page.bars["Karten je Jahrzehnt"]}, decades)
        self.assertEqual(len(page.bars["Qualitätsmerkmale"]), 6)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plattero", required=True)
    parser.add_argument("--fixtures", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
