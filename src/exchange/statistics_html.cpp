/*
 * Turns finished Statistics into one HTML section: a paragraph of totals, then three bar tables
 * for decades, carriers and quality flags. Each table is first collected as label and count pairs,
 * so appendBars can find the largest count before it writes a row. Everything is appended to the
 * caller's string, and the statistics are only read.
 */
#include "exchange/statistics_html.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "exchange/html_page.h"

namespace plattero::exchange {
namespace {

// Carriers shown with a bar of their own; the rest share one.
constexpr std::size_t kCarrierBars = 20;

using Bars = std::vector<std::pair<std::string, std::int64_t>>;  // label (code page 437), count

void appendBars(std::string& out, const char* caption, const Bars& bars) {
  // Starting at 1 keeps the division below valid when the table is empty or all its counts are 0.
  std::int64_t longest = 1;
  for (const auto& [label, count] : bars) longest = std::max(longest, count);
  out += "<table><caption>";
  appendHtmlText(out, caption);
  out += "</caption>\n";
  for (const auto& [label, count] : bars) {
    char width[32];
    // Counts of 40 and 10 give widths of 100.0% and 25.0%. The value goes into a style attribute,
    // so its decimal point is not turned into a comma as decimal() does.
    std::snprintf(width, sizeof width, "%.1f%%",
                  100.0 * static_cast<double>(count) / static_cast<double>(longest));
    out += "<tr><th>";
    // Labels can be carriers as typed on the cards, so they go through appendHtmlText instead of
    // straight into the markup.
    appendHtmlText(out, label);
    out += "<td class=b><i style=\"width:";
    out += width;
    out += "\"></i><td>" + groupedNumber(count) + "\n";
  }
  out += "</table>\n";
}

std::string decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// " (gezählt 3 Karten, 2 leer, 1 keine Zahl)"
std::string counted(const NumberTally& t) {
  std::string s = " (gez\x84hlt " + groupedNumber(t.numbers) + " Karten";
  if (t.empty > 0) s += ", " + groupedNumber(t.empty) + " leer";
  if (t.other > 0) s += ", " + groupedNumber(t.other) + " keine Zahl";
  return s + ")";
}

}  // namespace

void appendStatisticsHtml(std::string& out, const Statistics& s) {
  out += "<section class=s>\n<h2>Zahlen zur Sammlung</h2>\n<p>";
  std::string line = groupedNumber(s.cards) + " Karten, davon " + groupedNumber(s.marked) +
                     " markiert. Spielzeit zusammen " + groupedNumber(s.playingTime.sum / 60) +
                     " Std. " + std::to_string(s.playingTime.sum % 60) + " min";
  if (s.playingTime.numbers > 0)
    line += ", im Schnitt " +
            decimal(static_cast<double>(s.playingTime.sum) /
                    static_cast<double>(s.playingTime.numbers)) +
            " min";
  line += counted(s.playingTime) + ". Kaufpreis zusammen " + moneyText(s.price.sum) +
          counted(s.price) + ".";
  appendHtmlText(out, line);
  out += "</p>\n";

  Bars decades;
  for (const auto& [decade, count] : s.decades) {
    char range[32];
    std::snprintf(range, sizeof range, "%04d-%04d", decade, decade + 9);
    decades.emplace_back(range, count);
  }
  // These rows follow the decades and share their scale, so many cards without a year shorten the
  // decade bars.
  if (s.yearEmpty > 0) decades.emplace_back("ohne Jahr", s.yearEmpty);
  if (s.yearOther > 0) decades.emplace_back("keine Jahreszahl", s.yearOther);
  appendBars(out, "Karten je Jahrzehnt", decades);

  Bars carriers;
  for (const auto& [carrier, count] : s.carriers)
    carriers.emplace_back(carrier.empty() ? std::string("(leer)") : carrier, count);
  // Carriers with equal counts stay in the name order of the map. The sort must come before the
  // cut below, which keeps the front of the list.
  std::stable_sort(carriers.begin(), carriers.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // With 25 carriers the first 19 keep their bars and the other 6 are added up in a twentieth;
  // exactly 20 are all shown. The shared bar stays last even when it is the longest.
  if (carriers.size() > kCarrierBars) {
    std::int64_t rest = 0;
    for (std::size_t i = kCarrierBars - 1; i < carriers.size(); ++i) rest += carriers[i].second;
    // Taken before the resize, which changes the size it is computed from.
    const std::size_t others = carriers.size() - (kCarrierBars - 1);
    carriers.resize(kCarrierBars - 1);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x81 escape.
    carriers.emplace_back(
        "\x81"
        "brige (" +
            std::to_string(others) + ")",
        rest);
  }
  appendBars(out, "Karten je Tontr\x84ger", carriers);

  Bars flags;
  for (int i = 0; i < 6; ++i) flags.emplace_back(kFlagNames[i], s.flags[i]);
  appendBars(out, "Qualit\x84tsmerkmale", flags);
  out += "</section>\n";
}

}  // namespace plattero::exchange
