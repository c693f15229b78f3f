// Fuzz target: block files, read by the block editor's Alt-L and written
// by its Alt-S.
//
// Input: four bytes of field geometry (width 1 to 100, lines 1 to 25, the
// cursor column and row inside the field), then the bytes of the block file.
//
// The file is read as the editor reads it and pasted at the cursor into a
// buffer with a known pattern. Invariants: no line read holds a line end;
// the buffer keeps its lines, each exactly 100 characters; the cells from
// the cursor to the field's right and bottom edge hold the file's
// characters where the file has them, every other cell is unchanged;
// writing the lines read and reading them back gives the same lines, in a
// file of exactly those lines with CR LF ends; saving a block and loading it
// at the block's corner leaves the buffer as it was; and nothing but the two
// block files is left in the folder (no temporary file).
#include <cstdint>
#include <string>
#include <vector>

#include "editor/line_commands.h"
#include "fuzz_support.h"

namespace {

using namespace plattero;
using fuzz::check;

// A buffer whose every cell tells where it is.
editor::EditBuffer patternBuffer() {
  editor::EditBuffer buffer;
  for (int row = 1; row <= editor::kMaxLines; ++row) {
    std::string line;
    for (int col = 1; col <= editor::kLineLength; ++col)
      line.push_back(static_cast<char>('A' + (row * 7 + col) % 26));
    buffer.push_back(line);
  }
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const int width = 1 + in.byte() % editor::kLineLength;
  const int lineCount = 1 + in.byte() % editor::kMaxLines;
  const int col = 1 + in.byte() % width;
  const int row = 1 + in.byte() % lineCount;
  const fuzz::Bytes file = in.rest();

  const std::string path = fuzz::scratchPath("BLOCK.TMP");
  const std::string copy = fuzz::scratchPath("COPY.TMP");
  fuzz::writeFile(path, file);

  const auto lines = editor::readBlockFile(path);
  check(lines.has_value(), "an existing block file was not read");
  std::size_t lineEnds = 0;
  for (unsigned char c : file) lineEnds += c == '\n';
  check(lines->size() <= lineEnds + 1, "more lines than line ends");
  for (const std::string& line : *lines)
    check(line.find('\n') == std::string::npos, "a line read holds a line end");

  // Pasting at the cursor.
  const editor::EditBuffer before = patternBuffer();
  editor::EditBuffer buffer = before;
  editor::pasteLines(buffer, *lines, col, row, width, lineCount);
  check(buffer.size() == before.size(), "pasting changed the number of lines");
  for (int r = 1; r <= editor::kMaxLines; ++r) {
    const std::string& got = buffer[static_cast<std::size_t>(r - 1)];
    check(got.size() == static_cast<std::size_t>(editor::kLineLength),
          "a buffer line is not 100 characters");
    for (int c = 1; c <= editor::kLineLength; ++c) {
      char expected = before[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      const std::size_t k = static_cast<std::size_t>(r - row);
      const std::size_t j = static_cast<std::size_t>(c - col);
      if (r >= row && r <= lineCount && c >= col && c <= width && k < lines->size() &&
          j < (*lines)[k].size()) {
        expected = (*lines)[k][j];
      }
      if (got[static_cast<std::size_t>(c - 1)] != expected)
        fuzz::fail("cell " + std::to_string(c) + "," + std::to_string(r) + " after pasting");
    }
  }

  // Writing what was read and reading it back.
  check(editor::writeBlockFile(copy, *lines), "the block file could not be written");
  fuzz::Bytes written;
  for (const std::string& line : *lines) {
    written.insert(written.end(), line.begin(), line.end());
    written.push_back('\r');
    written.push_back('\n');
  }
  check(fuzz::readFile(copy) == written, "the written block file is not the lines with CR LF");
  const auto again = editor::readBlockFile(copy);
  check(again.has_value() && *again == *lines, "lines written and read back differ");

  // Saving the block from the cursor to the field's corner, then loading it
  // there, changes nothing.
  editor::Block block;
  editor::blockBegin(block, col, row);
  editor::blockEnd(block, width, lineCount);
  const std::vector<std::string> saved = editor::blockLines(buffer, block);
  check(editor::writeBlockFile(copy, saved), "the block could not be saved");
  const auto loaded = editor::readBlockFile(copy);
  check(loaded.has_value() && *loaded == saved, "a saved block reads back differently");
  editor::EditBuffer reloaded = buffer;
  editor::pasteLines(reloaded, *loaded, block.left, block.top, width, lineCount);
  check(reloaded == buffer, "loading a saved block at its corner changed the buffer");

  const std::vector<std::string> strays = fuzz::clearScratchFolder({"BLOCK.TMP", "COPY.TMP"});
  if (!strays.empty()) fuzz::fail("a block file operation left " + strays[0]);
  return 0;
}
