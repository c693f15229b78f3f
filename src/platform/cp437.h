// Code page 437: the character set of every text in memory and in files.
//
// The terminal shows Unicode, so output turns each code page 437 byte into
// the UTF-8 of its glyph (the graphic glyphs of 1 to 31 and 127 included:
// a cell holding 3 shows a heart), and typed or read UTF-8 turns back into
// code page 437 bytes. The tables are constant; these functions hold no
// state and are safe to call from anywhere, a signal handler excepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plattero::platform {

// The Unicode code point of the glyph of a code page 437 byte (0 gives
// U+0000, 1 gives U+263A "☺", 0x7F U+2302 "⌂", 0xE1 U+00DF "ß").
char32_t cp437ToUnicode(std::uint8_t byte);

// The UTF-8 bytes to send to a terminal for a cell holding `byte`; 0 is sent
// as a blank. The view points into a static table and stays valid forever.
std::string_view cp437GlyphUtf8(std::uint8_t byte);

// A code page 437 text as UTF-8 for output (every byte through
// cp437GlyphUtf8; the control codes 1 to 31 therefore show as glyphs).
std::string cp437ToUtf8(std::string_view cp437Text);

// The code page 437 byte for a Unicode code point, or nullopt when the code
// page has none. ASCII (0 to 0x7F) maps to itself, the glyphs of 1 to 31 and
// 127 to their bytes, and a few look-alikes seen in other tables too
// (U+25B6 and U+25C0 for 0x10 and 0x11, U+03B2 "β" for 0xE1, U+03BC "μ"
// for 0xE6, U+2208 "∈" for 0xEE, U+2319 for 0x1C).
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// One step of UTF-8 decoding at the start of a byte string.
struct Utf8Step {
  enum class Status {
    Ok,          // `codePoint` decoded from `length` bytes
    Incomplete,  // the string ends inside a sequence: wait for more bytes
    Invalid,     // not UTF-8 here: skip `length` (1) byte
  };
  Status status = Status::Invalid;
  char32_t codePoint = 0;
  std::size_t length = 1;
};

// Decodes the first character of `bytes`. Overlong forms, surrogates and
// values above U+10FFFF are Invalid. Requires: !bytes.empty().
Utf8Step decodeUtf8(std::string_view bytes);

// A UTF-8 text in code page 437. Characters the code page lacks, and bytes
// that are not UTF-8, become `replacement`, or are left out when it is 0.
std::string utf8ToCp437(std::string_view utf8Text, char replacement = '?');

}  // namespace plattero::platform
