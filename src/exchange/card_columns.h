// The columns of an exported card: one per field of the card record, named
// as the record's fields, in record order.
//
// Export and import share this table, so a column always means the same
// bytes of the record. Values travel as UTF-8 without trailing blanks; the
// two title-directory columns carry their nine lines. Everything here is
// pure: no file, no engine.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "storage/card_record.h"

namespace plattero::exchange {

// How a column's value is stored in the record.
enum class ColumnKind {
  Line,       // one line field of its own
  Block,      // a line of the artist block (artist, title, labelSource)
  TitleList,  // one column of the title directory: 9 lines
};

struct Column {
  const char* name;      // the column name of the CSV header and the JSON key
  std::size_t offset;    // byte offset of the (first) field in the record
  std::size_t capacity;  // characters a line holds
  ColumnKind kind;
};

inline constexpr int kColumnCount = 20;

// The columns in record order: mark, matchCode, artist, ... titleListRight.
const std::array<Column, kColumnCount>& columns();

// The position of the column named `name` in columns(), or -1.
int columnIndex(std::string_view name);

// Positions of the two columns with a meaning of their own.
inline constexpr int kMarkColumn = 0;
inline constexpr int kMatchCodeColumn = 1;

// The code page 437 text of line `line` of the column in the card (line 0
// for every kind but TitleList), as stored: the length byte's characters,
// trailing blanks included.
std::string_view storedText(const storage::CardRecord& card, const Column& column, int line = 0);

// Sets line `line` of the column. Requires: text.size() <= column.capacity.
void setStoredText(storage::CardRecord& card, const Column& column, std::string_view text,
                   int line = 0);

// The text without its trailing blanks.
std::string_view trimTrailingBlanks(std::string_view text);

// Appends a code page 437 text as UTF-8: every byte as the character its
// glyph shows (1 to 31 and 127 as their graphic glyphs, so no control code
// reaches the output), byte 0 as U+0000. utf8ToCardText turns it back.
void appendUtf8(std::string& out, std::string_view cp437Text);

// Why a UTF-8 value could not become code page 437 text.
struct TextProblem {
  std::size_t position = 0;  // byte offset in the value
  std::string message;       // German, code page 437
};

// A UTF-8 value as code page 437 text: every character the code page holds
// becomes its byte (the graphic glyphs included). Returns false with the
// problem for bytes that are not UTF-8 and characters the code page lacks.
bool utf8ToCardText(std::string_view utf8, std::string& cp437, TextProblem& problem);

}  // namespace plattero::exchange
