// The field table of the card form: which FieldNumber is which field of a
// CardRecord, where it sits on the screen and how it is edited.
//
// Line fields are single ShortStrings edited with the toolkit's field input;
// blocks are groups of lines edited with the block editor (the artist block
// 3 and the two title-directory columns 18 and 27). The numbers 4, 5, 19 to
// 26, 28 to 35 and 37 belong to no field: the form passes over them. The
// table is constant; the functions here read and write a card passed in.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/card_record.h"

namespace plattero::cards {

// The number of a field of the card form (1 to 37).
using FieldNumber = int;

enum class FieldKind { None, Line, Block };

// Place and shape of one field, in absolute screen coordinates.
struct FieldInfo {
  FieldKind kind = FieldKind::None;
  int col = 0;    // first column
  int row = 0;    // first row
  int width = 0;  // characters per line (the picture length of a line field)
  int lines = 0;  // lines of a block; 1 for a line field
};

// The table entry of a number; kind None for a number that is no field.
FieldInfo fieldInfo(FieldNumber number);

// All fields, in the order a whole card is shown.
inline constexpr std::array<FieldNumber, 18> DisplayList = {3,  6,  8,  7,  9,  10, 11, 13, 12,
                                                            14, 36, 15, 16, 17, 18, 27, 1,  2};
// The fields a user edits, in the order they are visited.
inline constexpr std::array<FieldNumber, 16> EditList = {3,  6,  8,  7,  9,  10, 11, 13,
                                                         12, 14, 36, 15, 16, 17, 18, 27};
// The MatchCode alone, and the mark alone.
inline constexpr std::array<FieldNumber, 1> MatchCodeList = {2};
inline constexpr std::array<FieldNumber, 1> MarkList = {1};

// The position in `list` of the field under the cell (col, row), or nullopt
// when no field of the list is there.
std::optional<std::size_t> fieldIndexAt(std::span<const FieldNumber> list, int col, int row);

// The value of a line field. Requires: fieldInfo(number).kind == Line.
std::string lineValue(const storage::CardRecord& card, FieldNumber number);
// Sets a line field (cut to its capacity; the bytes behind stay).
// Requires: fieldInfo(number).kind == Line.
void setLineValue(storage::CardRecord& card, FieldNumber number, std::string_view value);

// The lines of a block as stored (each at its stored length).
// Requires: fieldInfo(number).kind == Block.
std::vector<std::string> blockValue(const storage::CardRecord& card, FieldNumber number);
// Stores the lines of a block at full width: each line cut or padded with
// blanks to the block's width; missing lines become blank lines.
// Requires: fieldInfo(number).kind == Block.
void setBlockValue(storage::CardRecord& card, FieldNumber number,
                   const std::vector<std::string>& lines);

// A line field's value as it is kept when the field is left: trailing
// blanks, commas and full stops removed.
std::string cleanFieldValue(std::string_view value);

}  // namespace plattero::cards
