#include "platform/terminal_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/cp437.h"

namespace plattero::platform {
namespace {

// Where ISO-8859-15 differs from ISO-8859-1: the byte and its character.
constexpr std::pair<std::uint8_t, char32_t> kLatin9[] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

// The ASCII character that stands in for a glyph no set at hand has.
char asciiLookAlike(char32_t cp) {
  if (cp >= 0x2500 && cp <= 0x257F) {  // box drawing
    switch (cp) {
      case 0x2500: case 0x2550: return '-';  // ─ ═
      case 0x2502: case 0x2551: return '|';  // │ ║
      default: return '+';                   // corners, tees, crosses
    }
  }
  switch (cp) {
    case 0x00A0: return ' ';                // no-break space
    case 0x2591: case 0x2592: return ':';   // ░ ▒
    case 0x2593: case 0x2588: case 0x2584: case 0x258C: case 0x2590: case 0x2580:
    case 0x25A0: return '#';                // ▓ █ ▄ ▌ ▐ ▀ ■
    case 0x25BA: case 0x2192: return '>';   // ► →
    case 0x25C4: case 0x2190: return '<';   // ◄ ←
    case 0x25B2: case 0x2191: return '^';   // ▲ ↑
    case 0x25BC: case 0x2193: return 'v';   // ▼ ↓
    case 0x2022: case 0x25CB: return 'o';   // • ○
    case 0x2219: case 0x00B7: return '.';   // ∙ ·
    case 0x2261: return '=';                // ≡
    default: return '?';
  }
}

// The byte of an 8-bit set for a character; nullopt when the set lacks it.
// Only printable bytes come out: never a control code 0x80 to 0x9F.
std::optional<std::uint8_t> eightBitByte(TerminalCharset charset, char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  if (charset == TerminalCharset::Ascii) return std::nullopt;
  if (charset == TerminalCharset::Latin9) {
    for (const auto& [byte, c] : kLatin9) {
      if (c == cp) return byte;
      if (byte == cp) return std::nullopt;  // Latin-1's character, gone in Latin-9
    }
  }
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<std::uint8_t>(cp);
  return std::nullopt;
}

struct Tables {
  std::array<std::string, 256> latin1, latin9, ascii;  // the bytes of each glyph
  GlyphTable utf8View, latin1View, latin9View, asciiView;

  static void build(TerminalCharset charset, std::array<std::string, 256>& bytes, GlyphTable& view) {
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = b == 0 ? U' ' : cp437ToUnicode(static_cast<std::uint8_t>(b));
      const auto own = eightBitByte(charset, cp);
      bytes[b] = std::string(1, own ? static_cast<char>(*own) : asciiLookAlike(cp));
      view[b] = bytes[b];
    }
  }

  Tables() {
    for (int b = 0; b < 256; ++b) utf8View[b] = cp437GlyphUtf8(static_cast<std::uint8_t>(b));
    build(TerminalCharset::Latin1, latin1, latin1View);
    build(TerminalCharset::Latin9, latin9, latin9View);
    build(TerminalCharset::Ascii, ascii, asciiView);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// The codeset part of a locale name ("de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1"); "C" and "POSIX" give ASCII's name.
std::string codesetOfLocaleName(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return "";
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return std::string(codeset);
}

}  // namespace

TerminalCharset charsetFromCodeset(std::string_view codeset) {
  std::string key;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (key == "utf8") return TerminalCharset::Utf8;
  if (key == "iso88591" || key == "latin1" || key == "l1") return TerminalCharset::Latin1;
  if (key == "iso885915" || key == "latin9" || key == "l9") return TerminalCharset::Latin9;
  return TerminalCharset::Ascii;
}

TerminalCharset localeCharset() {
  // No locale variable at all says nothing about the terminal (a service
  // or a bare session where none was ever set up): the program keeps
  // writing UTF-8 as it always has. A locale that is set, "C" included,
  // is taken at its word.
  bool anySet = false;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && value[0] != '\0') anySet = true;
  }
  if (!anySet) return TerminalCharset::Utf8;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = ::nl_langinfo(CODESET);
    codeset = name != nullptr ? name : "";
  } else {
    // A locale the system has not installed: its name still says what the
    // terminal was set up for.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(var);
      if (value != nullptr && value[0] != '\0') {
        codeset = codesetOfLocaleName(value);
        break;
      }
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return charsetFromCodeset(codeset);
}

const GlyphTable& terminalGlyphs(TerminalCharset charset) {
  const Tables& t = tables();
  switch (charset) {
    case TerminalCharset::Utf8: return t.utf8View;
    case TerminalCharset::Latin1: return t.latin1View;
    case TerminalCharset::Latin9: return t.latin9View;
    case TerminalCharset::Ascii: break;
  }
  return t.asciiView;
}

std::string cp437ToTerminal(TerminalCharset charset, std::string_view cp437Text) {
  if (charset == TerminalCharset::Utf8) return cp437ToUtf8(cp437Text);
  const GlyphTable& glyphs = terminalGlyphs(charset);
  std::string out;
  out.reserve(cp437Text.size());
  for (unsigned char c : cp437Text) out += glyphs[c];
  return out;
}

std::optional<char32_t> eightBitCharacter(TerminalCharset charset, std::uint8_t byte) {
  if (byte < 0x80) return byte;
  if (byte < 0xA0 || charset == TerminalCharset::Utf8 || charset == TerminalCharset::Ascii)
    return std::nullopt;
  if (charset == TerminalCharset::Latin9)
    for (const auto& [b, c] : kLatin9)
      if (b == byte) return c;
  return byte;
}

std::string terminalToCp437(TerminalCharset charset, std::string_view bytes, char replacement) {
  if (charset == TerminalCharset::Utf8) return utf8ToCp437(bytes, replacement);
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    std::optional<std::uint8_t> cp437;
    if (const auto ch = eightBitCharacter(charset, b)) cp437 = unicodeToCp437(*ch);
    if (cp437) out.push_back(static_cast<char>(*cp437));
    else if (replacement != 0) out.push_back(replacement);
  }
  return out;
}

}  // namespace plattero::platform
