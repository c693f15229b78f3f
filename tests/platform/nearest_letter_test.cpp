// The nearest code page 437 text of characters the code page lacks.
#include "platform/nearest_letter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace plattero::platform {
namespace {

TEST(NearestLetter, GivesTheLetterOrItsPlainForm) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"R\xC3\xB8yksopp", "Royksopp"},               // ø
      {"Dvo\xC5\x99\xC3\xA1k", "Dvor\xA0k"},         // ř becomes r, á is in the code page
      {"a \xE2\x80\x94 b", "a - b"},                 // em dash
      {"\xE2\x80\x9CLive\xE2\x80\x9D", "\"Live\""},  // curly quotes
      {"Wait\xE2\x80\xA6", "Wait..."},               // ellipsis
      {"\xC5\x92uvre", "OEuvre"},                    // Œ
      {"\xC7\x96", "\x81"},                          // ǖ: ü, which the code page has
      {"\xD0\x96\xD0\xB0\xD1\x80", "Zhar"},          // Cyrillic
      {"\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82", "logos"},  // Greek with an accent
      // Greek letters the code page holds as mathematical signs (Θ, ε, δ,
      // μ, π, α) are transliterated with the rest of their word.
      {"\xCE\x98\xCE\xB5\xCE\xBF\xCE\xB4\xCF\x89\xCF\x81\xCE\xAC\xCE\xBA\xCE\xB7\xCF\x82",
       "Theodorakis"},
      {"\xCE\x96\xCE\xBF\xCF\x81\xCE\xBC\xCF\x80\xCE\xAC\xCF\x82", "Zormpas"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", "abg"},
      {"5 \xC2\xB5m, \xC3\x9F", "5 \xE6m, \xE1"},  // the micro sign and ß stay
      {"Ni\xC3\xB1o \xC3\x9C"
       "ber",
       "Ni\xA4o \x9A"
       "ber"},  // all in the code page
      {"co\xC2\xAD"
       "op",
       "coop"},                            // soft hyphen: nothing
      {"e\xCC\x81", "e"},                  // a combining accent: dropped
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // no nearest letter
  };
  for (const Case& c : cases) {
    std::string out;
    std::vector<Replacement> replaced;
    std::size_t bad = 0;
    ASSERT_TRUE(utf8ToNearestCp437(c.utf8, out, replaced, bad)) << c.utf8;
    EXPECT_EQ(out, c.cp437) << c.utf8;
  }
}

TEST(NearestLetter, NamesEachReplacementOnceAndStopsAtBytesThatAreNotUtf8) {
  std::string out;
  std::vector<Replacement> replaced;
  std::size_t bad = 0;
  ASSERT_TRUE(utf8ToNearestCp437("\xC3\xB8 \xC3\xB8 \xE2\x80\x94 \xC3\xA4", out, replaced, bad));
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0].from, "\xC3\xB8");
  EXPECT_EQ(replaced[0].to, "o");
  EXPECT_EQ(replaced[1].from, "\xE2\x80\x94");
  EXPECT_EQ(replaced[1].to, "-");
  // A second text adds only what is new.
  ASSERT_TRUE(utf8ToNearestCp437("\xE2\x80\x94\xE6\x97\xA5", out, replaced, bad));
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[2].to, "?");

  EXPECT_FALSE(utf8ToNearestCp437("ab\xF8", out, replaced, bad));  // Latin-1 "ø"
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(utf8ToNearestCp437("a\xC3", out, replaced, bad));  // cut off
  EXPECT_EQ(bad, 1u);
}

TEST(NearestLetter, NeverStandsInForWhatTheCodePageHolds) {
  for (char32_t cp = 0; cp < 0x3000; ++cp) {
    if (unicodeToCp437(cp)) {
      EXPECT_FALSE(nearestCp437(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    if (const auto text = nearestCp437(cp)) {
      EXPECT_LE(text->size(), 4u) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

}  // namespace
}  // namespace plattero::platform
