// Numbers about a collection: counted card by card, written as German text.
//
// The fields are free text; a value counts as a number only in the forms
// named below, and every other value is counted as "keine Zahl" (or as
// empty), never guessed at.
//   playing time: digits only (minutes)
//   price:        digits, optionally a comma and one or two digits, or ",-"
//                 ("12", "12,5", "12,50", "12,-")
//   year:         four digits
// Blanks around a value are not part of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "storage/card_record.h"

namespace plattero::exchange {

// How the values of one field turned out.
struct NumberTally {
  std::int64_t sum = 0;      // of the values that are numbers (minutes, cents)
  std::int64_t numbers = 0;  // values that are numbers
  std::int64_t empty = 0;    // empty values
  std::int64_t other = 0;    // values that are not numbers
};

struct Statistics {
  std::int64_t cards = 0;
  std::int64_t marked = 0;                       // keys of the mark file
  std::map<std::string, std::int64_t> carriers;  // carrier as typed (code page 437) -> cards
  NumberTally playingTime;                       // minutes
  NumberTally price;                             // cents
  std::map<int, std::int64_t> decades;           // first year of the decade -> cards
  std::int64_t yearEmpty = 0;
  std::int64_t yearOther = 0;  // not four digits
  std::int64_t flags[6] = {};  // noiseReduction ... master, set
};

// The names of the quality flags, in the order of Statistics::flags (code
// page 437).
inline constexpr const char* kFlagNames[6] = {
    "Rauschunterdr\x81"
    "ckung",
    "Digitale Aufzeichnung",
    "HiFi Stereo",
    "Dolby Surround",
    "Mono",
    "Master"};

// Counts one card into the statistics (`marked` is taken from the mark file).
void countCard(Statistics& stats, const storage::CardRecord& card);

// The value as whole minutes, cents or a year, when it has that form.
std::optional<std::int64_t> minutesOf(std::string_view value);
std::optional<std::int64_t> centsOf(std::string_view value);
std::optional<int> yearOf(std::string_view value);

// The statistics as lines of German text (code page 437) for the card file
// named `name`.
std::string formatStatistics(const Statistics& stats, const std::string& name);

}  // namespace plattero::exchange
