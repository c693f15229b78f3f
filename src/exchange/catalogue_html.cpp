#include "exchange/catalogue_html.h"

#include <string_view>

#include "exchange/card_columns.h"
#include "exchange/html_page.h"
#include "exchange/statistics_html.h"

namespace plattero::exchange {
namespace {

using storage::CardRecord;

// Rows a block of the table holds (a tbody, laid out by the browser only
// when in view).
constexpr int kRowsPerBlock = 500;

// The script of the page, once over the rows for each sort or filter: a
// click on a heading sorts by that column (again: the other way round;
// equal values keep their order, so sorting by one column and then another
// sorts by both), the search field leaves the rows that hold every word
// typed (letter case aside, the opened card's text included), and a click
// on a MatchCode opens or closes its card. The numbers of year, playing
// time and price sort as numbers, values that are none after them; empty
// values and those that are no number stay at the end in either direction.
// After a sort or filter the rows shown are put into new blocks in their
// order.
constexpr std::string_view kScript = R"JS((function () {
  var table = document.getElementById("k"), heads = table.tHead.rows[0].cells;
  var rows = Array.prototype.slice.call(table.querySelectorAll("tbody tr"));
  var search = document.getElementById("q"), shown = document.getElementById("n");
  var collator = new Intl.Collator("de", {numeric: true, sensitivity: "base"});
  var column = -1, direction = 1, words = [], timer = 0, j;
  document.getElementById("f").hidden = false;
  table.className = "j";
  function value(row, i) {
    return (i ? row.cells[i] : row.cells[0].firstChild).textContent;
  }
  function number(text) {
    var n = parseFloat(text.replace(",-", "").replace(",", "."));
    return isNaN(n) ? Infinity : n;
  }
  function place() {
    var blocks = document.createDocumentFragment(), block = null, count = 0;
    for (var i = 0; i < rows.length; i++) {
      if (rows[i].out) continue;
      if (count % BLOCK === 0) block = blocks.appendChild(document.createElement("tbody"));
      block.appendChild(rows[i]);
      count++;
    }
    while (table.tBodies.length) table.removeChild(table.tBodies[0]);
    table.appendChild(blocks);
    shown.textContent = words.length ? count + " von " + rows.length + " Karten" : "";
  }
  function sortBy(i) {
    direction = column === i ? -direction : 1;
    column = i;
    var numeric = heads[i].hasAttribute("data-n"), keyed = new Array(rows.length);
    for (j = 0; j < rows.length; j++) {
      var v = value(rows[j], i).trim(), key = numeric ? number(v) : v;
      keyed[j] = {row: rows[j], key: key, none: key === "" || key === Infinity, at: j};
    }
    keyed.sort(function (a, b) {
      if (a.none !== b.none) return a.none ? 1 : -1;
      var c = numeric ? (a.key < b.key ? -1 : a.key > b.key ? 1 : 0) : collator.compare(a.key, b.key);
      return c ? c * direction : a.at - b.at;
    });
    for (j = 0; j < keyed.length; j++) rows[j] = keyed[j].row;
    for (j = 0; j < heads.length; j++) heads[j].removeAttribute("aria-sort");
    heads[i].setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
    place();
  }
  function filter() {
    words = search.value.toLowerCase().split(/\s+/).filter(Boolean);
    for (j = 0; j < rows.length; j++) {
      var row = rows[j], out = false;
      if (words.length && row.text === undefined) row.text = row.textContent.toLowerCase();
      for (var k = 0; k < words.length && !out; k++) out = row.text.indexOf(words[k]) < 0;
      row.out = out;
    }
    place();
  }
  for (j = 0; j < heads.length; j++) heads[j].tabIndex = 0;
  table.tHead.addEventListener("click", function (e) {
    var th = e.target.closest("th");
    if (th) sortBy(th.cellIndex);
  });
  table.tHead.addEventListener("keydown", function (e) {
    if ((e.key === "Enter" || e.key === " ") && e.target.cellIndex >= 0) {
      e.preventDefault();
      sortBy(e.target.cellIndex);
    }
  });
  table.addEventListener("click", function (e) {
    var link = e.target.closest("td > a");
    if (!link) return;
    e.preventDefault();
    link.parentNode.parentNode.classList.toggle("o");
  });
  search.addEventListener("input", function () {
    clearTimeout(timer);
    timer = setTimeout(filter, rows.length > 5000 ? 250 : 30);
  });
})();
)JS";

bool flagSet(const storage::ShortString<1>& flag) {
  return !trimTrailingBlanks(flag.view()).empty();
}

std::string_view trimmed(std::string_view v) { return trimTrailingBlanks(v); }

// The quality flags that are set, in the card's words.
std::string flagsText(const CardRecord& card) {
  std::string s;
  auto add = [&](std::string_view text) {
    if (!s.empty()) s += ", ";
    s += text;
  };
  if (flagSet(card.noiseReduction)) {
    const std::string_view kind = trimmed(card.noiseReductionKind.view());
    add(kind.empty() ? std::string("Rauschunterdr\x81"
                                   "ckung")
                     : "Rauschunterdr\x81"
                       "ckung " +
                           std::string(kind));
  }
  if (flagSet(card.digitalRecording)) {
    const std::string_view rate = trimmed(card.samplingRate.view());
    add(rate.empty() ? std::string("Digital") : "Digital " + std::string(rate) + " kHz");
  }
  if (flagSet(card.hifiStereo)) add("HiFi Stereo");
  if (flagSet(card.dolbySurround)) add("Dolby Surround");
  if (flagSet(card.mono)) add("Mono");
  if (flagSet(card.master)) add("Master");
  return s;
}

void appendCell(std::string& out, std::string_view text) {
  out += "<td>";
  appendHtmlText(out, trimmed(text));
}

// Appends the lines of a title-directory column up to its last one that is
// not empty, each without its trailing blanks, separated by line ends.
template <typename Line>
void appendDirectoryColumn(std::string& out, const Line (&lines)[storage::kTitleLines]) {
  int used = 0;
  for (int l = 0; l < storage::kTitleLines; ++l)
    if (!trimmed(lines[l].view()).empty()) used = l + 1;
  for (int l = 0; l < used; ++l) {
    if (l > 0) out += '\n';
    appendHtmlText(out, trimmed(lines[l].view()));
  }
}

bool anyLine(const CardRecord& card) {
  for (int l = 0; l < storage::kTitleLines; ++l)
    if (!trimmed(card.titleListLeft[l].view()).empty() ||
        !trimmed(card.titleListRight[l].view()).empty())
      return true;
  return false;
}

// The whole card, shown when its row is opened and printed as its block.
void appendCardBody(std::string& out, const CardRecord& card, std::string_view flags) {
  out += "<div class=c><p>";
  bool first = true;
  for (const std::string_view line : {trimmed(card.artist.view()), trimmed(card.title.view()),
                                      trimmed(card.labelSource.view())}) {
    if (line.empty()) continue;
    if (!first) out += "<br>";
    first = false;
    appendHtmlText(out, line);
  }
  std::string facts;
  auto fact = [&](const char* label, std::string_view value, const char* unit = "") {
    value = trimmed(value);
    if (value.empty()) return;
    if (!facts.empty()) facts += " \xFA ";
    facts += label;
    facts += value;
    facts += unit;
  };
  fact("Tontr\x84ger ", card.carrier.view());
  fact("Jahr ", card.year.view());
  fact("Spielzeit ", card.playingTime.view(), " min");
  fact("Kaufdatum ", card.purchaseDate.view());
  fact("Kaufpreis ", card.purchasePrice.view());
  fact("", flags);
  out += "<p>";
  appendHtmlText(out, facts);
  if (anyLine(card)) {
    out += "<div class=t><pre>";
    appendDirectoryColumn(out, card.titleListLeft);
    out += "</pre><pre>";
    appendDirectoryColumn(out, card.titleListRight);
    out += "</pre></div>";
  }
  out += "</div>";
}

}  // namespace

void appendCatalogueStart(std::string& out, const std::string& name, const Statistics& stats,
                          const platform::LocalTime& date) {
  appendHtmlPageStart(out, "Kartei " + name,
                      groupedNumber(stats.cards) + (stats.cards == 1 ? " Karte" : " Karten") +
                          ", Stand " + germanDate(date));
  appendStatisticsHtml(out, stats);
  out +=
      "<p id=f hidden><input id=q type=search placeholder=\"Suchen\" aria-label=\"Suchen\" "
      "autocomplete=off> <span id=n></span></p>\n"
      "<table id=k>\n<thead><tr><th>MatchCode<th>Interpret<th>Titel<th>Tontr\xC3\xA4ger"
      "<th data-n>Jahr<th data-n>Spielzeit<th data-n>Preis<th>Merkmale</tr></thead>\n<tbody>\n";
}

void appendCatalogueCard(std::string& out, const CardRecord& card, std::int64_t number) {
  const std::string flags = flagsText(card);
  if (number > 1 && (number - 1) % kRowsPerBlock == 0) out += "</tbody>\n<tbody>\n";
  const std::string id = "r" + std::to_string(number);
  out += "<tr id=" + id + "><td><a href=\"#" + id + "\">";
  appendHtmlText(out, card.matchCode.view());
  out += "</a>";
  appendCardBody(out, card, flags);
  appendCell(out, card.artist.view());
  appendCell(out, card.title.view());
  appendCell(out, card.carrier.view());
  appendCell(out, card.year.view());
  appendCell(out, card.playingTime.view());
  appendCell(out, card.purchasePrice.view());
  appendCell(out, flags);
  out += '\n';
}

void appendCatalogueEnd(std::string& out) {
  out += "</tbody>\n</table>\n";
  std::string script(kScript);
  script.replace(script.find("BLOCK"), 5, std::to_string(kRowsPerBlock));
  appendHtmlPageEnd(out, script);
}

}  // namespace plattero::exchange
