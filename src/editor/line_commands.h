// Line and block commands of the block editor, on a plain edit buffer.
//
// The block editor of the card form works on an EditBuffer: up to 25 lines
// of code page 437 text, each kept padded with blanks to 100 characters.
// The field shows the first `width` columns of its first `lines` lines.
// These functions do the text work of the editor's own commands (centre,
// justify, normalise, rule line, date, rectangular blocks, block files)
// without a screen, so they are tested directly. Coordinates are 1-based
// (column 1 to width, row 1 to the number of lines), as the cursor of the
// editor core counts them. Nothing here keeps state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace plattero::editor {

// Characters every buffer line is padded to, and lines the buffer can hold.
inline constexpr int kLineLength = 100;
inline constexpr int kMaxLines = 25;

// The buffer: each line exactly kLineLength characters.
using EditBuffer = std::vector<std::string>;

// A line cut or padded with blanks to exactly kLineLength characters.
std::string padLine(std::string_view text);

// The rectangle of a marked block in buffer coordinates; no block is marked
// while `left` is 0.
struct Block {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool marked() const { return left != 0; }
  constexpr bool operator==(const Block&) const = default;
};

// Centres the text of the line in `width` columns: leading blanks (within
// the first width - 1 columns) and trailing blanks removed, then blanks
// added alternately right and left until it is `width` long (an odd
// surplus ends up on the right). Returns the padded line.
std::string centreLine(std::string_view line, int width);

// The words of columns 1 to `width`, separated by single blanks, from
// column 1 on. Returns the padded line.
std::string normaliseLine(std::string_view line, int width);

// Normalises the line, then, when it holds three or more words of at least
// two characters, widens the gaps between words from the right, one blank
// per gap and pass, until the last word ends in column `width`.
std::string justifyLine(std::string_view line, int width);

// A line of `width` horizontal box characters (code 196).
std::string ruleLine(int width);

// Today's date as "DD.MM.YY".
std::string dateText(const platform::LocalTime& time);

// Inserts `text` into the line before column `col` (1-based), cut to
// kLineLength.
std::string insertAt(std::string_view line, int col, std::string_view text);

// True when `count` characters inserted before column `col` stay inside a
// field of `width` columns: neither they nor a character pushed right by
// them would go past column `width`.
bool roomToInsert(std::string_view line, int col, int count, int width);

// Sets the block begin to (col, row); the end moves along when it lies
// left of or above the new begin.
void blockBegin(Block& block, int col, int row);
// Sets the block end to (col, row); the begin moves along when it lies
// right of or below the new end.
void blockEnd(Block& block, int col, int row);

// Blanks every character of the block rectangle; nothing when no block is
// marked.
void deleteBlock(EditBuffer& buffer, const Block& block);
// Draws a single-line frame on the outline of the block; nothing when no
// block is marked.
void frameBlock(EditBuffer& buffer, const Block& block);

// The rows of the block, each from its left to its right column.
// Requires: block.marked().
std::vector<std::string> blockLines(const EditBuffer& buffer, const Block& block);

// Copies `lines` into the buffer from (col, row) on, overwriting: line k
// goes into row row + k - 1, character j into column col + j - 1; what falls
// beyond column `width` or row `lineCount` is dropped.
void pasteLines(EditBuffer& buffer, const std::vector<std::string>& lines, int col, int row,
                int width, int lineCount);

// Writes the lines as a code page 437 text file with CR LF line ends. The
// file is written under a temporary name beside it (platform::replaceFile:
// created afresh, never through a link) and renamed over the old one, so a
// failed save never destroys an existing block file; a special file that
// exists (a device) is written to directly.
// Returns false when the file cannot be written. `name` is used as a file
// name as it stands.
bool writeBlockFile(const std::string& name, const std::vector<std::string>& lines);

// Reads a block file line by line (CR LF or LF alone); nullopt when no
// regular file of that name can be read or it is larger than 1 MiB.
std::optional<std::vector<std::string>> readBlockFile(const std::string& name);

}  // namespace plattero::editor
