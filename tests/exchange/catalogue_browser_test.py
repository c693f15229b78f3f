#!/usr/bin/env python3
"""The HTML catalogue in a real browser: headless Chromium.

The catalogue of the old program's card file is opened, its headings
clicked and its search field typed into, a card opened, and the page looked
at as it prints and with scripts off. Ends with status 77 (skipped) when no
Chromium is installed.

    catalogue_browser_test.py --plattero PATH --fixtures DIR
"""

import argparse
import base64
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser"))
from chromium import Browser, find_chromium  # noqa: E402

ARGS = None
SKIPPED = 77

# The rows in the order shown, each as the texts of its cells (the
# MatchCode's link for the first).
ROWS = """Array.prototype.map.call(document.querySelectorAll("#k tbody tr"), function (r) {
  return Array.prototype.map.call(r.cells, function (c, i) {
    return (i ? c : c.firstChild).textContent;
  });
})"""


def german_number(text):
    """The value a number column sorts by; values that are none after all."""
    text = text.replace(",-", "").replace(",", ".")
    try:
        return float(text)
    except ValueError:
        return float("inf")


class Catalogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="plattero-browser-")
        for ext in (".DAT", ".MUS", ".TAG"):
            shutil.copy(os.path.join(ARGS.fixtures, "legacy", "SAMMLUNG" + ext), cls.dir)
        for args in (["--export", "html", "--output", "katalog.html", "SAMMLUNG"],
                     ["--export", "csv", "--output", "alle.csv", "SAMMLUNG"]):
            subprocess.run([ARGS.plattero] + args, cwd=cls.dir, check=True,
                           stdin=subprocess.DEVNULL)
        with open(os.path.join(cls.dir, "alle.csv"), encoding="utf-8", newline="") as f:
            cls.cards = list(csv.DictReader(f))
        # A few cards with gaps: no year, no price, no quality flag.
        with open(os.path.join(cls.dir, "luecken.csv"), "w", encoding="utf-8", newline="") as f:
            f.write("matchCode,year,purchasePrice,mono\r\n"
                    "A,1981,12,X\r\nB,,5,\r\nC,1975,,\r\nD,ca. 1990,,\r\nE,2001,30,X\r\n")
        for args in (["--import", "luecken.csv", "LUECKEN"],
                     ["--export", "html", "--output", "luecken.html", "LUECKEN"]):
            subprocess.run([ARGS.plattero] + args, cwd=cls.dir, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        cls.url = "file://" + os.path.join(cls.dir, "katalog.html")
        cls.browser = Browser(ARGS.chromium)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.browser.page("Emulation.setScriptExecutionDisabled", {"value": False})
        self.browser.page("Emulation.setEmulatedMedia", {"media": ""})
        self.browser.open("about:blank")
        self.browser.open(self.url)

    def js(self, expression):
        return self.browser.js(expression)

    def rows(self):
        return self.js(ROWS)

    def click_heading(self, name):
        self.js("""Array.prototype.filter.call(document.querySelectorAll("#k th"), function (h) {
                     return h.textContent === %r; })[0].click()""" % name)

    def type_search(self, text):
        # As typed: the value changes, an input event follows; the filter
        # runs once the typing has paused.
        return self.js("""new Promise(function (done) {
            var q = document.getElementById("q");
            q.value = %r;
            q.dispatchEvent(new Event("input", {bubbles: true}));
            setTimeout(function () { done(document.getElementById("n").textContent); }, 400);
        })""" % text)

    def test_every_card_is_a_row_in_key_order(self):
        rows = self.rows()
        self.assertEqual([r[0] for r in rows], [c["matchCode"] for c in self.cards])
        self.assertFalse(self.js('document.getElementById("f").hidden'))

    def test_a_heading_sorts_and_sorts_back(self):
        self.click_heading("Jahr")
        years = [german_number(r[4]) for r in self.rows()]
        self.assertEqual(years, sorted(years))
        self.assertEqual(self.js('document.querySelectorAll("#k th")[4].getAttribute("aria-sort")'),
                         "ascending")
        self.click_heading("Jahr")
        years = [german_number(r[4]) for r in self.rows()]
        self.assertEqual(years, sorted(years, reverse=True))
        self.click_heading("Preis")
        prices = [german_number(r[6]) for r in self.rows()]
        self.assertEqual(prices, sorted(prices))
        # Text columns in German order, letter case aside; equal artists keep
        # the price order of the sort before.
        self.click_heading("Interpret")
        rows = self.rows()
        artists = [r[1] for r in rows]
        in_order = self.js("""(function (a) {
            var c = new Intl.Collator("de", {numeric: true, sensitivity: "base"});
            for (var i = 1; i < a.length; i++) if (c.compare(a[i - 1], a[i]) > 0) return false;
            return true; })(%r)""" % artists)
        self.assertTrue(in_order)
        for before, after in zip(rows, rows[1:]):
            if before[1].lower() == after[1].lower():
                self.assertLessEqual(german_number(before[6]), german_number(after[6]))
        self.assertEqual(len(rows), len(self.cards))

    def test_cards_without_a_value_stay_at_the_end_either_way(self):
        self.browser.open(self.url.replace("katalog.html", "luecken.html"))
        # Equal values keep the order of the sort before.
        for heading, ascending, descending in (
                ("Jahr", "CAEBD", "EACBD"), ("Preis", "BAECD", "EABCD"),
                ("Merkmale", "EABCD", "EABCD")):
            self.click_heading(heading)
            self.assertEqual("".join(r[0] for r in self.rows()), ascending, heading)
            self.click_heading(heading)
            self.assertEqual("".join(r[0] for r in self.rows()), descending, heading)

    def test_on_a_phone_the_columns_shown_are_whole(self):
        self.browser.page("Emulation.setDeviceMetricsOverride",
                          {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        try:
            self.browser.open("about:blank")
            self.browser.open(self.url)
            cut = self.js("""(function () {
                var cut = [], rows = [document.querySelector("#k thead tr"),
                                      document.querySelector("#k tbody tr")];
                rows.forEach(function (r) {
                  Array.prototype.forEach.call(r.cells, function (c) {
                    var e = c.firstElementChild || c;
                    if (c.offsetWidth && e.scrollWidth > e.clientWidth + 1) cut.push(c.textContent);
                  });
                });
                return [cut, document.documentElement.scrollWidth]; })()""")
            self.assertEqual(cut, [[], 390])
        finally:
            self.browser.page("Emulation.clearDeviceMetricsOverride")

    def test_the_search_field_leaves_the_cards_that_hold_every_word(self):
        def holding(*words):
            return [c["matchCode"] for c in self.cards
                    if all(any(w in v.lower() for v in c.values()) for w in words)]
        told = self.type_search("Mozart")
        expected = holding("mozart")
        self.assertTrue(expected)
        self.assertEqual([r[0] for r in self.rows()], expected)
        self.assertEqual(told, "%d von %d Karten" % (len(expected), len(self.cards)))
        self.type_search("mozart  live")
        self.assertEqual([r[0] for r in self.rows()], holding("mozart", "live"))
        self.type_search("keinesfalls-vorhanden")
        self.assertEqual(self.rows(), [])
        # Sorting keeps the filter; an empty field shows all again.
        self.type_search("mozart")
        self.click_heading("Jahr")
        self.assertEqual(sorted(r[0] for r in self.rows()), sorted(expected))
        self.assertEqual(self.type_search(""), "")
        self.assertEqual(len(self.rows()), len(self.cards))

    def test_a_click_on_the_matchcode_opens_its_card(self):
        card = self.cards[1]
        body = 'document.querySelectorAll("#k tbody tr")[1].querySelector(".c")'
        self.assertEqual(self.js(body + ".offsetHeight"), 0)
        self.js('document.querySelectorAll("#k tbody tr")[1].cells[0].firstChild.click()')
        self.assertGreater(self.js(body + ".offsetHeight"), 0)
        text = self.js(body + ".innerText")
        for line in card["titleListLeft"].split("\n") + [card["artist"], card["title"]]:
            self.assertIn(line, text)
        self.assertNotIn("#", self.js("location.href"))  # the script opens it in place
        self.js('document.querySelectorAll("#k tbody tr")[1].cells[0].firstChild.click()')
        self.assertEqual(self.js(body + ".offsetHeight"), 0)

    def test_the_print_form_is_one_block_per_card_without_controls(self):
        self.browser.page("Emulation.setEmulatedMedia", {"media": "print"})
        display = self.js("""(function () {
            function d(e) { return getComputedStyle(e).display; }
            var row = document.querySelector("#k tbody tr");
            return [d(document.getElementById("f")), d(document.querySelector("#k thead")),
                    d(row), d(row.cells[1]), d(row.querySelector(".c"))]; })()""")
        self.assertEqual(display, ["none", "none", "block", "none", "block"])
        # Every card's block, the closed ones too, is laid out for print.
        self.assertEqual(self.js("""Array.prototype.filter.call(
            document.querySelectorAll("#k .c"), function (c) {
              return c.offsetHeight > 0; }).length"""), len(self.cards))
        pdf = base64.b64decode(self.browser.page("Page.printToPDF", {})["data"])
        self.assertTrue(pdf.startswith(b"%PDF"))
        self.assertGreater(pdf.count(b"/Type /Page\n") + pdf.count(b"/Type/Page"), 20)

    def test_without_scripts_the_page_is_the_plain_table(self):
        self.browser.page("Emulation.setScriptExecutionDisabled", {"value": True})
        self.browser.open(self.url)
        self.assertEqual(len(self.rows()), len(self.cards))
        self.assertTrue(self.js('document.getElementById("f").hidden'))
        # The MatchCode is a link that opens its card as the page's target.
        self.browser.open("about:blank")
        self.browser.open(self.url + "#r2")
        self.assertGreater(
            self.js('document.getElementById("r2").querySelector(".c").offsetHeight'), 0)
        # Scrolled to, its row shows below the heading that stays at the top.
        self.assertGreater(self.js('window.scrollY'), 0)
        self.assertGreaterEqual(
            self.js('document.getElementById("r2").getBoundingClientRect().top'),
            self.js('document.querySelector("#k thead").getBoundingClientRect().bottom'))
        self.assertEqual(
            self.js('document.getElementById("r3").querySelector(".c").offsetHeight'), 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plattero", required=True)
    parser.add_argument("--fixtures", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.chromium = find_chromium()
    if not ARGS.chromium:
        print("no chromium found: the catalogue was not opened in a browser")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
