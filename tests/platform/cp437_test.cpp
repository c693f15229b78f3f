// Code page 437 to Unicode and back.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace plattero::platform {
namespace {

TEST(Cp437Test, EveryByteRoundTrips) {
  // Byte 0 stays out: GlyphsForOutput expects a blank for it, the same glyph as 0x20, so that
  // glyph could not lead back to 0.
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = cp437ToUnicode(static_cast<std::uint8_t>(b));
    const auto back = unicodeToCp437(cp);
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b) << "byte " << b;
    const std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(utf8ToCp437(utf8), std::string(1, static_cast<char>(b))) << "byte " << b;
  }
}

TEST(Cp437Test, GlyphsForOutput) {
  struct {
    std::uint8_t byte;
    const char* utf8;
  } table[] = {
      {0x00, " "},        {0x01, "\u263A"}, {0x03, "\u2665"}, {0x10, "\u25BA"},
      {0x1F, "\u25BC"},   {0x41, "A"},      {0x7F, "\u2302"}, {0x84, "\u00E4"},
      {0x8E, "\u00C4"},   {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xC9, "\u2554"},
      {0xE1, "\u00DF"},   {0xE6, "\u00B5"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& row : table)
    EXPECT_EQ(cp437GlyphUtf8(row.byte), row.utf8) << "byte " << int(row.byte);
  // Each hex escape ends at the first character that is no hex digit, so \x84 followed by "s"
  // stays one byte.
  EXPECT_EQ(cp437ToUtf8("K\x84se \xc9\xcd\xbb"), "K\u00E4se \u2554\u2550\u2557");
}

TEST(Cp437Test, ReverseMapTakesVariantsAndRefusesTheRest) {
  EXPECT_EQ(unicodeToCp437(U'\u25B6'), 0x10);
  EXPECT_EQ(unicodeToCp437(U'\u25C0'), 0x11);
  // Several code points share a byte: beta goes to 0xE1, yet 0xE1 is output as U+00DF. Such
  // variants do not survive a round trip.
  EXPECT_EQ(unicodeToCp437(U'\u03B2'), 0xE1);
  EXPECT_EQ(unicodeToCp437(U'\u03BC'), 0xE6);
  EXPECT_EQ(unicodeToCp437(U'\u2208'), 0xEE);
  EXPECT_EQ(unicodeToCp437(U'\u2319'), 0x1C);
  EXPECT_EQ(unicodeToCp437(U'\t'), 0x09);
  EXPECT_FALSE(unicodeToCp437(U'\u20AC').has_value());  // €
  EXPECT_FALSE(unicodeToCp437(U'\U0001F600').has_value());
  EXPECT_EQ(utf8ToCp437("1\u20AC2"), "1?2");
  // A replacement of 0 drops the character instead of writing a NUL; the default puts one "?" for
  // all three bytes of the euro sign.
  EXPECT_EQ(utf8ToCp437("1\u20AC2", 0), "12");
  EXPECT_EQ(utf8ToCp437("a\xc3"), "a?");  // cut off at the end
}

TEST(Cp437Test, Utf8DecoderRejectsMalformedInput) {
  struct {
    const char* bytes;
    // Incomplete means that more bytes could still finish the sequence; Invalid means that none
    // could, as with C3 followed by "A".
    Utf8Step::Status status;
    char32_t cp;
  } table[] = {
      {"A", Utf8Step::Status::Ok, U'A'},
      {"\xc3\xa4", Utf8Step::Status::Ok, U'\u00E4'},
      {"\xf0\x9f\x98\x80", Utf8Step::Status::Ok, U'\U0001F600'},
      {"\xc3", Utf8Step::Status::Incomplete, 0},
      {"\xe2\x82", Utf8Step::Status::Incomplete, 0},
      {"\xc0\x80", Utf8Step::Status::Invalid, 0},      // overlong NUL
      {"\xed\xa0\x80", Utf8Step::Status::Invalid, 0},  // surrogate
      {"\x80", Utf8Step::Status::Invalid, 0},
      {"\xc3" "A", Utf8Step::Status::Invalid, 0},
  };
  for (const auto& row : table) {
    const Utf8Step s = decodeUtf8(row.bytes);
    EXPECT_EQ(s.status, row.status) << row.bytes;
    // The 0 in the other rows is only a filler and is not compared.
    if (row.status == Utf8Step::Status::Ok) {
      EXPECT_EQ(s.codePoint, row.cp) << row.bytes;
    }
  }
}

}  // namespace
}  // namespace plattero::platform
