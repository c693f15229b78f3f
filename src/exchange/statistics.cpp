/*
 * Sorts each card's free-text fields into counters and sums, then writes them out as German text.
 * A caller passes the cards one after another to countCard, which changes nothing but the given
 * Statistics; formatStatistics only reads it. The number of marked cards is not counted here and
 * has to be set by the caller. Playing time is summed in whole minutes and prices in whole cents,
 * so fractions appear only when the text is written.
 */
#include "exchange/statistics.h"

#include <cstdio>

#include "exchange/card_columns.h"

namespace plattero::exchange {
namespace {

std::string_view trimBlanks(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return trimTrailingBlanks(v);
}

// An empty text is refused, so a missing number is never read as 0.
bool allDigits(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks nothing itself: callers must have passed the text through allDigits first.
std::int64_t digitsValue(std::string_view v) {
  std::int64_t n = 0;
  for (char c : v) n = n * 10 + (c - '0');
  return n;
}

// Each value raises exactly one of the three counters, and only numbers reach the sum, so sum /
// numbers is a true average. Blank values are sorted out before the parser, which would otherwise
// report them as other.
void tally(NumberTally& t, std::string_view value,
           std::optional<std::int64_t> (*parse)(std::string_view)) {
  if (trimBlanks(value).empty()) {
    ++t.empty;
  } else if (const auto n = parse(value)) {
    ++t.numbers;
    t.sum += *n;
  } else {
    ++t.other;
  }
}

// The two-digit remainder keeps its leading zero: 1205 becomes "12,05".
std::string money(std::int64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld,%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buf;
}

std::string n(std::int64_t v) { return std::to_string(v); }

// ", davon 3 leer, 2 keine Zahl" for the values that did not count.
std::string uncounted(std::int64_t empty, std::int64_t other, const char* otherName) {
  std::string s;
  if (empty > 0) s += ", " + n(empty) + " leer";
  if (other > 0) s += ", " + n(other) + " " + otherName;
  return s;
}

}  // namespace

std::optional<std::int64_t> minutesOf(std::string_view value) {
  const std::string_view v = trimBlanks(value);
  if (!allDigits(v)) return std::nullopt;
  return digitsValue(v);
}

std::optional<std::int64_t> centsOf(std::string_view value) {
  const std::string_view v = trimBlanks(value);
  const std::size_t comma = v.find(',');
  // Without a comma the position is npos and the whole text is taken. ",50" leaves nothing before
  // the comma and is refused.
  const std::string_view whole = v.substr(0, comma);
  if (!allDigits(whole)) return std::nullopt;
  std::int64_t cents = digitsValue(whole) * 100;
  if (comma == std::string_view::npos) return cents;
  const std::string_view part = v.substr(comma + 1);
  if (part == "-" || part == "--") return cents;
  // "12," ends up here with an empty part and is no number; neither is "12,505".
  if (!allDigits(part) || part.size() > 2) return std::nullopt;
  // A single digit means tenths: "12,5" gives 1200 + 5 * 10 = 1250, while "12,05" gives 1205.
  return cents + digitsValue(part) * (part.size() == 1 ? 10 : 1);
}

std::optional<int> yearOf(std::string_view value) {
  const std::string_view v = trimBlanks(value);
  if (v.size() != 4 || !allDigits(v)) return std::nullopt;
  return static_cast<int>(digitsValue(v));
}

void countCard(Statistics& stats, const storage::CardRecord& card) {
  ++stats.cards;
  // Only trailing blanks are cut, so spellings that differ in letter case or leading blanks count
  // as separate carriers. A card without a carrier is counted under the empty key.
  ++stats.carriers[std::string(trimTrailingBlanks(card.carrier.view()))];
  tally(stats.playingTime, card.playingTime.view(), &minutesOf);
  tally(stats.price, card.purchasePrice.view(), &centsOf);
  const std::string_view year = card.year.view();
  if (trimBlanks(year).empty()) {
    ++stats.yearEmpty;
  } else if (const auto y = yearOf(year)) {
    // The integer division drops the last digit: 1987 / 10 * 10 is 1980.
    ++stats.decades[*y / 10 * 10];
  } else {
    ++stats.yearOther;
  }
  // This order has to match kFlagNames, because names and counts are paired by index alone.
  const storage::ShortString<1>* flags[6] = {&card.noiseReduction, &card.digitalRecording,
                                             &card.hifiStereo,     &card.dolbySurround,
                                             &card.mono,           &card.master};
  // A flag is set when it holds a character; a stored blank shows as unset.
  for (int i = 0; i < 6; ++i)
    if (!trimTrailingBlanks(flags[i]->view()).empty()) ++stats.flags[i];
}

std::string formatStatistics(const Statistics& s, const std::string& name) {
  std::string out;
  out += "Kartei " + name + "\n";
  out += "Karten: " + n(s.cards) + "\n";
  out += "markierte Karten: " + n(s.marked) + "\n";
  out += "Karten je Tontr\x84ger:\n";
  for (const auto& [carrier, count] : s.carriers)
    out += "  " + (carrier.empty() ? std::string("(leer)") : carrier) + ": " + n(count) + "\n";

  const NumberTally& t = s.playingTime;
  out += "Spielzeit: " + n(t.sum) + " min zusammen (" + n(t.sum / 60) + " Std. " + n(t.sum % 60) +
         " min)";
  // Without any number the average is left out, which also avoids dividing by zero. Empty and
  // unreadable values do not lower it, as the divisor is not the number of cards.
  if (t.numbers > 0) {
    char avg[32];
    std::snprintf(avg, sizeof avg, "%.1f",
                  static_cast<double>(t.sum) / static_cast<double>(t.numbers));
    std::string a = avg;
    for (char& c : a)
      if (c == '.') c = ',';
    out += ", im Schnitt " + a + " min";
  }
  out +=
      "; gez\x84hlt " + n(t.numbers) + " Karten" + uncounted(t.empty, t.other, "keine Zahl") + "\n";

  const NumberTally& p = s.price;
  out += "Kaufpreis: " + money(p.sum) + " zusammen; gez\x84hlt " + n(p.numbers) + " Karten" +
         uncounted(p.empty, p.other, "keine Zahl") + "\n";

  out += "Karten je Jahrzehnt:\n";
  // The map yields the decades in ascending order; one without cards gets no line.
  for (const auto& [decade, count] : s.decades) {
    char range[32];
    std::snprintf(range, sizeof range, "%04d-%04d", decade, decade + 9);
    out += std::string("  ") + range + ": " + n(count) + "\n";
  }
  if (s.yearEmpty > 0) out += "  ohne Jahr: " + n(s.yearEmpty) + "\n";
  if (s.yearOther > 0) out += "  keine Jahreszahl: " + n(s.yearOther) + "\n";

  out += "Qualit\x84tsmerkmale:\n";
  for (int i = 0; i < 6; ++i)
    out += std::string("  ") + kFlagNames[i] + ": " + n(s.flags[i]) + "\n";
  return out;
}

}  // namespace plattero::exchange
