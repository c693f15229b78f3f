/*
 * Checks exact results of the string helpers: trimming and padding with blanks, upper-casing,
 * conversion between numbers and text, and cutting text into lines. The tests call free functions
 * on literals and share no state, so their order doesn't matter.
 */
#include "toolkit/strings.h"

#include <gtest/gtest.h>

namespace plattero::toolkit {
namespace {

TEST(StringsTest, TrimPadAndCentre) {
  EXPECT_EQ(trimBlanks("  a b  "), "a b");
  EXPECT_EQ(trimBlanks("    "), "");
  EXPECT_EQ(trimLeadingBlanks("  a "), "a ");
  EXPECT_EQ(trimTrailingBlanks("  a "), "  a");
  EXPECT_EQ(trimBlanks("\ta\t"), "\ta\t");  // only blanks count
  EXPECT_EQ(padRight("ab", 5), "ab   ");
  EXPECT_EQ(padRight("abcdef", 3), "abcdef");
  EXPECT_EQ(padLeft("7", 3), "  7");
  EXPECT_EQ(centre("abc", 8), "  abc   ");  // the odd blank goes right
  EXPECT_EQ(centre("abcd", 8), "  abcd  ");
  EXPECT_EQ(centre("toolong", 3), "toolong");
  EXPECT_EQ(centre("", 2), "  ");
}

TEST(StringsTest, UpperCasesOnlyAToZ) {
  // The three high bytes must come out as they went in, so a conversion that also mapped accented
  // letters would fail here.
  EXPECT_EQ(upperAZ("abz AZ 09 \x84\x81\xe1"), "ABZ AZ 09 \x84\x81\xe1");
}

TEST(StringsTest, NumbersToTextAndBack) {
  EXPECT_EQ(numberToText(0), "0");
  EXPECT_EQ(numberToText(-42), "-42");
  EXPECT_EQ(numberToText(24, 4), "  24");
  EXPECT_EQ(numberToText(12345, 3), "12345");
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Blanks may surround a number but not split sign and digits. INT64_MAX converts, while one
  // more, 9223372036854775808, gives nullopt instead of wrapping.
  const Case cases[] = {
      {"24", 24},       {" 24 ", 24},  {"-7", -7},       {"+7", 7},          {"007", 7},
      {"", std::nullopt}, {"  ", std::nullopt}, {"2a", std::nullopt}, {"- 2", std::nullopt}, {"-", std::nullopt},
      {"1.5", std::nullopt}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringsTest, TextLinesEndAtCrLfLfOrCr) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(splitTextLines(""), Lines{});
  EXPECT_EQ(splitTextLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(splitTextLines("a\nb"), (Lines{"a", "b"}));
  // The first two CRs end a and b; the CR LF after them is one end and closes an empty third line.
  EXPECT_EQ(splitTextLines("a\rb\r\r\n"), (Lines{"a", "b", ""}));
  EXPECT_EQ(splitTextLines("\r\n\r\n"), (Lines{"", ""}));
  EXPECT_EQ(splitTextLines("\n\r"), (Lines{"", ""}));  // LF, then CR: two ends
}

}  // namespace
}  // namespace plattero::toolkit
