// Statistics: what counts as a number, and the sums of a small card file.
#include "exchange/statistics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "exchange/modes.h"
#include "exchange_fixture.h"

namespace plattero::exchange {
namespace {

using namespace testing;

// Reads one text in three ways, since the same characters can be a valid price and yet no playing
// time or year.
TEST(Statistics, CountsOnlyPlainFormsAsNumbers) {
  struct Case {
    const char* value;
    // An unset value means that the text is no number in this reading, which differs from a value
    // of 0.
    std::optional<std::int64_t> minutes, cents;
    std::optional<int> year;
  };
  // Whole numbers are valid minutes and also whole marks: "45" is 45 minutes or 4500 cents. One
  // digit after the comma counts tenths, so "12,5" gives 1250 like "12,50", and ",-" stands for no
  // cents. A comma needs digits before it, and a year needs four digits.
  const Case cases[] = {
      {"45", 45, 4500, std::nullopt},
      {" 1967 ", 1967, 196700, 1967},
      {"12,50", std::nullopt, 1250, std::nullopt},
      {"12,5", std::nullopt, 1250, std::nullopt},
      {"12,-", std::nullopt, 1200, std::nullopt},
      {"0,99", std::nullopt, 99, std::nullopt},
      {"12.50", std::nullopt, std::nullopt,
       std::nullopt},  // a thousands point or a decimal one: not guessed
      {"12,505", std::nullopt, std::nullopt, std::nullopt},
      {"DM 5", std::nullopt, std::nullopt, std::nullopt},
      {"ca. 60", std::nullopt, std::nullopt, std::nullopt},
      {"67", 67, 6700, std::nullopt},  // a year of two digits is not taken
      {"", std::nullopt, std::nullopt, std::nullopt},
      {",50", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(minutesOf(c.value), c.minutes) << c.value;
    EXPECT_EQ(centsOf(c.value), c.cents) << c.value;
    EXPECT_EQ(yearOf(c.value), c.year) << c.value;
  }
}

TEST(Statistics, ASmallCardFileGivesItsKnownSums) {
  TempDir dir;
  const std::string base = dir.file("ZAHLEN");
  // Playing time: 45 + 60 = 105 minutes over two cards, so 52,5 on average; "ca." is no number,
  // and D and E are empty. Price: 1250 + 1000 + 700 = 2950 cents from A, B and C; "DM 5" is no
  // number and E is empty.
  writeCardFile(base,
                {makeCard("A", {{"carrier", "CD"},
                                {"playingTime", "45"},
                                {"purchasePrice", "12,50"},
                                {"year", "1967"},
                                {"noiseReduction", "X"},
                                {"master", "x"}}),
                 makeCard("B", {{"carrier", "CD"},
                                {"playingTime", "60"},
                                {"purchasePrice", "10"},
                                {"year", "1969"},
                                {"mono", "X"}}),
                 makeCard("C", {{"carrier", "LP"},
                                {"playingTime", "ca."},
                                {"purchasePrice", "7,-"},
                                {"year", "1975"},
                                {"mono", " "}}),
                 makeCard("D", {{"carrier", "Cd"}, {"purchasePrice", "DM 5"}, {"year", "67"}}),
                 makeCard("E")},
                {"A", "C"});
  std::ostringstream out, err;
  ASSERT_EQ(showStatistics(base, out, err), 0) << err.str();
  // The whole text is compared, so order and wording count as well. "CD" and "Cd" are separate
  // carriers, with the capital first. 1967 and 1969 share a decade, "67" is listed as no year, and
  // the empty field of E as missing. A quality field counts with "X" or "x", but the blank in C's
  // mono does not, which leaves one for Mono.
  EXPECT_EQ(out.str(),
            utf8("Kartei ZAHLEN\n"
                 "Karten: 5\n"
                 "markierte Karten: 2\n"
                 "Karten je Tontr\x84ger:\n"
                 "  (leer): 1\n"
                 "  CD: 2\n"
                 "  Cd: 1\n"
                 "  LP: 1\n"
                 "Spielzeit: 105 min zusammen (1 Std. 45 min), im Schnitt 52,5 min; gez\x84hlt 2 "
                 "Karten, 2 leer, 1 keine Zahl\n"
                 "Kaufpreis: 29,50 zusammen; gez\x84hlt 3 Karten, 1 leer, 1 keine Zahl\n"
                 "Karten je Jahrzehnt:\n"
                 "  1960-1969: 2\n"
                 "  1970-1979: 1\n"
                 "  ohne Jahr: 1\n"
                 "  keine Jahreszahl: 1\n"
                 "Qualit\x84tsmerkmale:\n"
                 "  Rauschunterdr\x81"
                 "ckung: 1\n"
                 "  Digitale Aufzeichnung: 0\n"
                 "  HiFi Stereo: 0\n"
                 "  Dolby Surround: 0\n"
                 "  Mono: 1\n"
                 "  Master: 1\n"));
}

}  // namespace
}  // namespace plattero::exchange
