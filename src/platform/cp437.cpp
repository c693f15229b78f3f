/*
 * Converts text between code page 437 and UTF-8 by way of Unicode code points. Output looks each
 * byte up in a table of ready-made UTF-8 glyphs; input is decoded one character at a time by
 * decodeUtf8 and then searched in a sorted reverse table by unicodeToCp437. Both derived tables
 * are built from kUnicode on first use and only read afterwards, so a change to kUnicode reaches
 * both directions.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace plattero::platform {
namespace {

// The glyph of every byte; 0x20 to 0x7E are ASCII.
constexpr std::array<char16_t, 256> kUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Look-alikes from other tables that read back to the same byte.
constexpr std::pair<char16_t, std::uint8_t> kVariants[] = {
    {0x25B6, 0x10}, {0x25C0, 0x11}, {0x2319, 0x1C},
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2208, 0xEE},
};

// Writes the lead byte with the length mark and the top bits, then six bits per following byte.
// U+00E4 becomes C3 A4: 0xE4 >> 6 is 3, and 0xE4 & 0x3F is 0x24.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // Glyphs from kUnicode do not get here: its entries are 16 bits wide and need three bytes at
    // most.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 glyph of every byte, built once (immutable afterwards).
struct GlyphTable {
  // One entry for each possible byte value, so a lookup by std::uint8_t needs no range check.
  std::array<std::string, 256> utf8;
  GlyphTable() {
    for (int b = 0; b < 256; ++b) appendUtf8(utf8[b], b == 0 ? U' ' : kUnicode[b]);
  }
};

const GlyphTable& glyphs() {
  // Built on the first call; C++ guarantees that this happens once even when threads race. The
  // views given out by cp437GlyphUtf8 point into it.
  static const GlyphTable table;
  return table;
}

// Code points 0x80 and up, sorted, with their byte: the reverse map.
struct ReverseTable {
  // The 95 (0x5F) ASCII glyphs are left out, which leaves 161 places, plus 6 variants. Byte 0 is
  // skipped as well, so 166 of the 167 places are filled and count, not the array size, marks the
  // end.
  std::array<std::pair<char32_t, std::uint8_t>, 256 - 0x5F + std::size(kVariants)> entries{};
  std::size_t count = 0;
  ReverseTable() {
    // The test is on the glyph, not the byte, so bytes 1 to 31 and 0x7F get in too.
    for (int b = 0; b < 256; ++b)
      if (kUnicode[b] >= 0x80) entries[count++] = {kUnicode[b], static_cast<std::uint8_t>(b)};
    for (const auto& [cp, b] : kVariants) entries[count++] = {cp, b};
    // The binary search in unicodeToCp437 depends on this order. The unfilled place holds code
    // point 0 and has to stay behind the sorted part.
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
  }
};

const ReverseTable& reverse() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) { return kUnicode[byte]; }

std::string_view cp437GlyphUtf8(std::uint8_t byte) { return glyphs().utf8[byte]; }

std::string cp437ToUtf8(std::string_view cp437Text) {
  std::string out;
  // Only an estimate: line-drawing glyphs such as U+2502 take three bytes, and the string then
  // grows by itself.
  out.reserve(cp437Text.size() * 2);
  for (unsigned char c : cp437Text) out += cp437GlyphUtf8(c);
  return out;
}

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
  // Answered without the table, which holds nothing below 0x80. Both U+0001 and U+263A therefore
  // give byte 1.
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  const ReverseTable& r = reverse();
  auto end = r.entries.begin() + static_cast<std::ptrdiff_t>(r.count);
  auto it = std::lower_bound(r.entries.begin(), end, codePoint,
                             [](const auto& e, char32_t cp) { return e.first < cp; });
  // The search stops at the first entry not below the code point, so a missing one lands on a
  // neighbour: U+20AC stops at U+2190 and gives nullopt.
  if (it == end || it->first != codePoint) return std::nullopt;
  return it->second;
}

Utf8Step decodeUtf8(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {Utf8Step::Status::Ok, b0, 1};
  std::size_t len;
  char32_t cp;
  // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};  // a continuation byte or 0xF8..0xFF cannot start a character
  }
  for (std::size_t i = 1; i < len; ++i) {
    // Checked byte by byte, so a wrong byte before the end wins over a short string: E2 98 is
    // Incomplete, but E2 41 is Invalid.
    if (i >= bytes.size()) return {Utf8Step::Status::Incomplete, 0, 1};
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The default step is Invalid with length 1. The caller skips just the lead byte, and the byte
    // that broke the sequence can still start a character.
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {Utf8Step::Status::Ok, cp, len};
}

std::string utf8ToCp437(std::string_view utf8Text, char replacement) {
  std::string out;
  // Enough for the whole result, since a step takes at least one byte and adds at most one.
  out.reserve(utf8Text.size());
  while (!utf8Text.empty()) {
    const Utf8Step step = decodeUtf8(utf8Text);
    // The cut-off tail gets one replacement however many bytes it has, while invalid bytes in the
    // middle get one each.
    if (step.status == Utf8Step::Status::Incomplete) {  // cut off at the end
      if (replacement != 0) out.push_back(replacement);
      break;
    }
    std::optional<std::uint8_t> byte;
    if (step.status == Utf8Step::Status::Ok) byte = unicodeToCp437(step.codePoint);
    if (byte) out.push_back(static_cast<char>(*byte));
    else if (replacement != 0) out.push_back(replacement);
    utf8Text.remove_prefix(step.status == Utf8Step::Status::Ok ? step.length : 1);
  }
  return out;
}

}  // namespace plattero::platform
