// TerminalCharset: the character set a terminal shows and sends.
//
// Texts in memory are code page 437; the terminal shows the character set
// of the user's locale. Most terminals are UTF-8. A terminal in an 8-bit
// set (a Latin-1 xterm, the Linux console in 8-bit mode) takes the bytes
// 0x80 to 0x9F as control codes, so UTF-8 sent there would start device
// control strings and the like (the last byte of "═" is 0x90, DCS). The set
// is read from the locale once at start; for every set this module gives
// the bytes that show a code page 437 glyph (the set's own character where
// it has the glyph, otherwise an ASCII look-alike, "+", "-" and "|" for
// frames, or "?"), and in no set but UTF-8 a byte from 0x80 to 0x9F. Typed
// bytes are read back the same way. The tables are constant; the functions
// hold no state (localeCharset() excepted, see there).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plattero::platform {

enum class TerminalCharset {
  Utf8,    // every glyph as its UTF-8 bytes
  Latin1,  // ISO-8859-1
  Latin9,  // ISO-8859-15 (Latin-1 with the euro sign and seven other changes)
  Ascii,   // ASCII only: the C locale and every other set
};

// The set a codeset name stands for, as nl_langinfo(CODESET) gives it
// ("UTF-8", "ISO-8859-1", "ISO-8859-15", "ANSI_X3.4-1968") or as a locale
// name spells it after its full stop ("utf8", "iso88591", "ISO8859-15");
// letter case, "-" and "_" do not count. Anything else is Ascii.
TerminalCharset charsetFromCodeset(std::string_view codeset);

// The set of the user's locale: setlocale(LC_CTYPE, "") and
// nl_langinfo(CODESET), after which the program's own LC_CTYPE is put back
// (nothing else in the program changes with the locale). A locale that the
// system does not have counts by the codeset in its name (LC_ALL, LC_CTYPE,
// LANG, the first one set). With none of the three set the result is Utf8
// (nothing was said; the program writes as it always has); a locale set to
// C or POSIX is Ascii.
// Requires: no other thread uses the locale meanwhile (call it at start).
TerminalCharset localeCharset();

// The bytes to send for every code page 437 byte; 0 is a blank.
using GlyphTable = std::array<std::string_view, 256>;

// The glyph table of `charset`; it and its views stay valid forever.
const GlyphTable& terminalGlyphs(TerminalCharset charset);

// A code page 437 text as a terminal in `charset` shows it.
std::string cp437ToTerminal(TerminalCharset charset, std::string_view cp437Text);

// The Unicode character a terminal in the 8-bit set `charset` sends as the
// byte `byte` (0xA0 to 0xFF; below 0x80 the byte itself); nullopt for the
// control codes 0x80 to 0x9F, for bytes from 0x80 in Ascii, and for every
// byte from 0x80 in Utf8 (there they are parts of sequences).
std::optional<char32_t> eightBitCharacter(TerminalCharset charset, std::uint8_t byte);

// Text a terminal in `charset` sent (a typed line), in code page 437.
// Characters the code page lacks, and bytes that are no character, become
// `replacement`, or are left out when it is 0.
std::string terminalToCp437(TerminalCharset charset, std::string_view bytes,
                            char replacement = '?');

}  // namespace plattero::platform
