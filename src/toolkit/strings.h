// String services: the small text helpers every layer uses.
//
// All work on code page 437 byte strings and only know the blank (32) as
// white space and the letters a to z as lower case; umlauts stay as they
// are. Pure functions without state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::toolkit {

// The text without leading and trailing blanks.
std::string trimBlanks(std::string_view text);
// The text without leading blanks.
std::string trimLeadingBlanks(std::string_view text);
// The text without trailing blanks.
std::string trimTrailingBlanks(std::string_view text);

// The text padded with blanks on the right to `width`; longer texts stay.
std::string padRight(std::string_view text, int width);
// The text padded with blanks on the left to `width`; longer texts stay.
std::string padLeft(std::string_view text, int width);
// The text centred in `width` columns with blanks on both sides (an odd
// blank goes to the right); longer texts stay.
std::string centre(std::string_view text, int width);

// The text with the letters a to z in capitals; all other bytes unchanged.
std::string upperAZ(std::string_view text);

// The number in decimal, right-aligned in `width` columns (0: no padding).
std::string numberToText(std::int64_t value, int width = 0);
// The number a text holds: blanks around it, an optional sign, then digits
// only; nullopt for anything else, an empty text or an overflow.
std::optional<std::int64_t> textToNumber(std::string_view text);

// The lines of a text file's bytes, without their ends. A line ends at CR
// LF, at LF alone or at CR alone; a line end at the very end of the bytes
// starts no further line. The views point into `bytes`.
std::vector<std::string_view> splitTextLines(std::string_view bytes);

}  // namespace plattero::toolkit
