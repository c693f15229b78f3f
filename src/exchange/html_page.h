// The frame of the HTML pages the modes write (the catalogue, the
// statistics): one self-contained UTF-8 document with its style sheet
// inline (screen and print), nothing loaded from elsewhere, and every text
// escaped. Pure functions appending to a string.
#pragma once

#include <string>
#include <string_view>

namespace plattero::platform {
struct LocalTime;
}

namespace plattero::exchange {

// Appends a code page 437 text as UTF-8 with "&", "<", ">" and the quotation
// mark escaped, the control codes as the glyphs the program shows for them
// and byte 0 as a blank: safe inside an element and inside a quoted
// attribute.
void appendHtmlText(std::string& out, std::string_view cp437Text);

// The start of a page up to and including its header: the document head
// with the style sheet, "<body>", the heading `title` (code page 437) and
// the line under it (code page 437).
void appendHtmlPageStart(std::string& out, std::string_view title, std::string_view subtitle);

// The end of a page: `script` (may be empty) in a script element, then the
// closing tags.
void appendHtmlPageEnd(std::string& out, std::string_view script);

// "22.12.2026".
std::string germanDate(const platform::LocalTime& date);

// A number with points between the thousands ("12.345"), and an amount of
// cents as money ("12.345,50").
std::string groupedNumber(long long n);
std::string moneyText(long long cents);

}  // namespace plattero::exchange
