// The terminal's character set: which one the locale names, what each
// code page 437 glyph is sent as, and typed bytes read back.
#include "platform/terminal_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace plattero::platform {
namespace {

// Case and hyphens do not matter, but the whole number does: ISO-8859-15 must not pass for
// ISO-8859-1, nor ISO-8859-2 for either. A codeset that is not known, or an empty name, falls back
// to Ascii.
TEST(TerminalCharsetTest, CodesetNames) {
  struct {
    const char* name;
    TerminalCharset charset;
  } table[] = {
      {"UTF-8", TerminalCharset::Utf8},          {"utf8", TerminalCharset::Utf8},
      {"ISO-8859-1", TerminalCharset::Latin1},   {"ISO8859-1", TerminalCharset::Latin1},
      {"iso88591", TerminalCharset::Latin1},     {"ISO-8859-15", TerminalCharset::Latin9},
      {"ISO8859-15", TerminalCharset::Latin9},   {"ANSI_X3.4-1968", TerminalCharset::Ascii},
      {"KOI8-R", TerminalCharset::Ascii},        {"ISO-8859-2", TerminalCharset::Ascii},
      {"", TerminalCharset::Ascii},
  };
  for (const auto& row : table) EXPECT_EQ(charsetFromCodeset(row.name), row.charset) << row.name;
}

// The locale of the environment decides; one the system lacks counts by
// the codeset in its name; the program's own LC_CTYPE stays as it was.
TEST(TerminalCharsetTest, LocaleOfTheEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate the pointer from getenv; after them,
  // saved is only compared with null.
  const std::string before = saved != nullptr ? saved : "";
  // A copy too, since a later setlocale call may overwrite the string it returned.
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  struct {
    const char* lcAll;
    TerminalCharset charset;
  } table[] = {
      {"C", TerminalCharset::Ascii},
      {"POSIX", TerminalCharset::Ascii},
      {"C.UTF-8", TerminalCharset::Utf8},
      {"xx_YY.ISO-8859-15@euro", TerminalCharset::Latin9},  // not installed anywhere
      {"xx_YY.ISO-8859-1", TerminalCharset::Latin1},
      {"xx_YY.UTF-8", TerminalCharset::Utf8},
  };
  for (const auto& row : table) {
    ::setenv("LC_ALL", row.lcAll, 1);
    EXPECT_EQ(localeCharset(), row.charset) << row.lcAll;
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), ctype) << row.lcAll;
  }
  // A variable that was set but empty comes back as empty; only one that was missing is removed.
  if (saved != nullptr) ::setenv("LC_ALL", before.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

// Where no locale variable is set at all nothing was said about the
// terminal, and the program writes UTF-8 as it always did.
TEST(TerminalCharsetTest, NoLocaleVariableKeepsUtf8) {
  // Holds just the variables that were set, as owned copies, because unsetenv can invalidate what
  // getenv returned.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(var)) saved.emplace_back(var, value);
    ::unsetenv(var);
  }
  EXPECT_EQ(localeCharset(), TerminalCharset::Utf8);
  ::setenv("LANG", "", 1);
  // An empty LANG counts as not set, whereas "C" below is a locale that was named and so gives
  // Ascii.
  EXPECT_EQ(localeCharset(), TerminalCharset::Utf8);
  ::setenv("LANG", "C", 1);
  EXPECT_EQ(localeCharset(), TerminalCharset::Ascii);
  ::unsetenv("LANG");
  // LANG was removed just before, so a variable missing at the start is missing again at the end.
  for (const auto& [var, value] : saved) ::setenv(var.c_str(), value.c_str(), 1);
}

TEST(TerminalCharsetTest, GlyphsInEachSet) {
  struct {
    std::uint8_t byte;
    const char* latin1;
    const char* latin9;
    const char* ascii;
  } table[] = {
      {0x00, " ", " ", " "},          {0x41, "A", "A", "A"},
      {0x84, "\xE4", "\xE4", "?"},    // ä
      {0x8E, "\xC4", "\xC4", "?"},    // Ä
      {0x9A, "\xDC", "\xDC", "?"},    // Ü
      {0xE1, "\xDF", "\xDF", "?"},    // ß
      {0xAB, "\xBD", "?", "?"},       // ½: not in Latin-9
      {0x15, "\xA7", "\xA7", "?"},    // §
      {0xFF, "\xA0", "\xA0", " "},    // no-break space
      {0xCD, "-", "-", "-"},          // ═
      {0xBA, "|", "|", "|"},          // ║
      {0xBC, "+", "+", "+"},          // ╝
      {0xC5, "+", "+", "+"},          // ┼
      {0x10, ">", ">", ">"},          // ►
      {0x1F, "v", "v", "v"},          // ▼
      {0xB0, ":", ":", ":"},          // ░
      {0xDB, "#", "#", "#"},          // █
      {0x03, "?", "?", "?"},          // ♥
      {0x7F, "?", "?", "?"},          // ⌂
  };
  for (const auto& row : table) {
    // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(terminalGlyphs(TerminalCharset::Latin1)[row.byte], row.latin1) << int(row.byte);
    EXPECT_EQ(terminalGlyphs(TerminalCharset::Latin9)[row.byte], row.latin9) << int(row.byte);
    EXPECT_EQ(terminalGlyphs(TerminalCharset::Ascii)[row.byte], row.ascii) << int(row.byte);
  }
  // Outside UTF-8 every cell is one byte and none is a control code.
  for (TerminalCharset cs : {TerminalCharset::Latin1, TerminalCharset::Latin9, TerminalCharset::Ascii})
    for (int b = 0; b < 256; ++b) {
      const std::string_view glyph = terminalGlyphs(cs)[b];
      // ASSERT rather than EXPECT, because glyph[0] is read next and an empty glyph must end the
      // test first.
      ASSERT_EQ(glyph.size(), 1u) << b;
      // Where char is signed, 0xE4 would be negative and fail the range check below.
      const auto out = static_cast<unsigned char>(glyph[0]);
      // 0x80 to 0x9F are control codes in the ISO 8859 sets, so the upper range starts at 0xA0,
      // the no-break space that byte 0xFF becomes.
      EXPECT_TRUE(out >= 0x20 && out != 0x7F && (out < 0x80 || out >= 0xA0)) << b;
      if (cs == TerminalCharset::Ascii) {
        EXPECT_LT(out, 0x80) << b;
      }
    }
  EXPECT_EQ(terminalGlyphs(TerminalCharset::Utf8)[0xCD], "\u2550");
  EXPECT_EQ(cp437ToTerminal(TerminalCharset::Latin1, "K\x84se \xc9\xcd\xbb"), "K\xE4se +-+");
  EXPECT_EQ(cp437ToTerminal(TerminalCharset::Utf8, "K\x84se"), "K\u00E4se");
}

TEST(TerminalCharsetTest, TypedBytesReadBack) {
  // 0xF8 is ø, which code page 437 lacks, and 0x90 is a control code; each becomes one question
  // mark.
  EXPECT_EQ(terminalToCp437(TerminalCharset::Latin1, "K\xE4se \xF8\x90"), "K\x84se ??");
  // With 0 as the third argument a character without a counterpart is left out instead of becoming
  // a question mark.
  EXPECT_EQ(terminalToCp437(TerminalCharset::Latin1, "\xF8", 0), "");
  EXPECT_EQ(terminalToCp437(TerminalCharset::Latin9, "\xA4\xDF"), "?\xE1");  // € ß
  EXPECT_EQ(terminalToCp437(TerminalCharset::Ascii, "a\xE4"), "a?");
  // Two typed bytes make one character here, so the result is shorter than the input.
  EXPECT_EQ(terminalToCp437(TerminalCharset::Utf8, "\xc3\xa4"), "\x84");
  // The same byte 0xA4 is the euro sign in Latin-9 and the general currency sign in Latin-1.
  EXPECT_EQ(eightBitCharacter(TerminalCharset::Latin9, 0xA4), U'\u20AC');
  EXPECT_EQ(eightBitCharacter(TerminalCharset::Latin1, 0xA4), U'\u00A4');
  EXPECT_FALSE(eightBitCharacter(TerminalCharset::Latin1, 0x9B).has_value());
  // In UTF-8 a byte from 0x80 up is only part of a sequence, so alone it names no character.
  EXPECT_FALSE(eightBitCharacter(TerminalCharset::Utf8, 0xE4).has_value());
}

}  // namespace
}  // namespace plattero::platform
