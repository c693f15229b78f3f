#include "exchange/catalogue_html.h"

#include <string_view>

#include "exchange/card_columns.h"
#include "exchange/html_page.h"
#include "exchange/statistics_html.h"

namespace plattero::exchange {
namespace {

using storage::CardRecord;

// The script of the page, once over the rows for each sort or filter: a
// click on a heading sorts by that column (again: the other way round;
// equal values keep their order, so sorting by one column and then another
// sorts by both), the search field hides the rows that do not hold every
// word typed (letter case aside, the opened card's text included). The
// numbers of year, playing time and price sort as numbers, values that are
// none after them. Before printing every card is opened, afterwards closed
// again.
constexpr std::string_view kScript = R"JS((function () {
  var table = document.getElementById("k"), body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows), heads = table.tHead.rows[0].cells;
  var search = document.getElementById("q"), shown = document.getElementById("n");
  var collator = new Intl.Collator("de", {numeric: true, sensitivity: "base"});
  var column = -1, direction = 1, texts = false, timer = 0;
  document.getElementById("f").hidden = false;
  table.className = "j";
  function value(row, i) {
    return (i ? row.cells[i] : row.cells[0].firstChild.firstChild).textContent;
  }
  function number(text) {
    var n = parseFloat(text.replace(",-", "").replace(",", "."));
    return isNaN(n) ? Infinity : n;
  }
  function sortBy(i) {
    direction = column === i ? -direction : 1;
    column = i;
    var numeric = heads[i].hasAttribute("data-n"), keyed = new Array(rows.length), j;
    for (j = 0; j < rows.length; j++) {
      var v = value(rows[j], i);
      keyed[j] = {row: rows[j], key: numeric ? number(v) : v, at: j};
    }
    keyed.sort(function (a, b) {
      var c = numeric ? (a.key < b.key ? -1 : a.key > b.key ? 1 : 0) : collator.compare(a.key, b.key);
      return c ? c * direction : a.at - b.at;
    });
    var moved = document.createDocumentFragment();
    for (j = 0; j < keyed.length; j++) moved.appendChild(rows[j] = keyed[j].row);
    body.appendChild(moved);
    for (j = 0; j < heads.length; j++) heads[j].removeAttribute("aria-sort");
    heads[i].setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
  }
  function filter() {
    var words = search.value.toLowerCase().split(/\s+/).filter(Boolean), count = 0, j, k;
    if (words.length && !texts) {
      for (j = 0; j < rows.length; j++) rows[j].t = rows[j].textContent.toLowerCase();
      texts = true;
    }
    for (j = 0; j < rows.length; j++) {
      var hide = false;
      for (k = 0; k < words.length && !hide; k++) hide = rows[j].t.indexOf(words[k]) < 0;
      if (rows[j].hidden !== hide) rows[j].hidden = hide;
      if (!hide) count++;
    }
    shown.textContent = words.length ? count + " von " + rows.length + " Karten" : "";
  }
  for (var h = 0; h < heads.length; h++) heads[h].tabIndex = 0;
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
  search.addEventListener("input", function () {
    clearTimeout(timer);
    timer = setTimeout(filter, rows.length > 5000 ? 250 : 30);
  });
  var opened = [];
  window.addEventListener("beforeprint", function () {
    var all = body.getElementsByTagName("details");
    for (var j = 0; j < all.length; j++) if (!all[j].open) { all[j].open = true; opened.push(all[j]); }
  });
  window.addEventListener("afterprint", function () {
    for (var j = 0; j < opened.length; j++) opened[j].open = false;
    opened = [];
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
    add(kind.empty() ? std::string("Rauschunterdr\x81" "ckung")
                     : "Rauschunterdr\x81" "ckung " + std::string(kind));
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

// The lines of a title-directory column up to its last one that is not
// empty, joined by line ends.
std::string directoryColumn(const storage::ShortString<35>* left,
                            const storage::ShortString<34>* right) {
  std::string lines;
  int used = 0;
  for (int l = 0; l < storage::kTitleLines; ++l) {
    const std::string_view v = trimmed(left ? left[l].view() : right[l].view());
    if (!v.empty()) used = l + 1;
  }
  for (int l = 0; l < used; ++l) {
    if (l > 0) lines += '\n';
    lines += trimmed(left ? left[l].view() : right[l].view());
  }
  return lines;
}

// The whole card, shown when its row is opened and printed as its block.
void appendCardBody(std::string& out, const CardRecord& card, std::string_view flags) {
  out += "<div class=c><p>";
  bool first = true;
  for (const std::string_view line :
       {trimmed(card.artist.view()), trimmed(card.title.view()),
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
  const std::string left = directoryColumn(card.titleListLeft, nullptr);
  const std::string right = directoryColumn(nullptr, card.titleListRight);
  if (!left.empty() || !right.empty()) {
    out += "<div class=t><pre>";
    appendHtmlText(out, left);
    out += "</pre><pre>";
    appendHtmlText(out, right);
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

void appendCatalogueCard(std::string& out, const CardRecord& card) {
  const std::string flags = flagsText(card);
  out += "<tr><td><details><summary>";
  appendHtmlText(out, card.matchCode.view());
  out += "</summary>";
  appendCardBody(out, card, flags);
  out += "</details>";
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
  appendHtmlPageEnd(out, kScript);
}

}  // namespace plattero::exchange
