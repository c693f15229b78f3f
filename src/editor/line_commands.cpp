/*
 * Implements the editor's line and rectangle commands on plain text, without screen or keyboard,
 * and stores blocks in files. The line commands return a new line padded or cut to kLineLength,
 * while the rectangle commands change the buffer in place through putChar, which ignores positions
 * outside it. Rows and columns count from 1. A saved block passes from blockLines to
 * writeBlockFile; a loaded one passes from readBlockFile to pasteLines, which clips it to the
 * field.
 */
#include "editor/line_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/full_io.h"

namespace plattero::editor {

namespace {

constexpr char kHorizontal = static_cast<char>(196);
constexpr char kVertical = static_cast<char>(179);
constexpr char kTopLeft = static_cast<char>(218);
constexpr char kTopRight = static_cast<char>(191);
constexpr char kBottomLeft = static_cast<char>(192);
constexpr char kBottomRight = static_cast<char>(217);

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The words of the first `width` characters of the line.
std::vector<std::string> wordsOf(std::string_view line, int width) {
  std::vector<std::string> words;
  // Text beyond the width is ignored and a word crossing it is cut: "ab cdef" at width 5 gives
  // "ab" and "cd".
  const std::string_view part = line.substr(0, std::min<std::size_t>(line.size(), width));
  std::size_t i = 0;
  while (i < part.size()) {
    while (i < part.size() && part[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < part.size() && part[i] != ' ') ++i;
    // Fails just when blanks ended the text, so no empty word is added.
    if (i > start) words.emplace_back(part.substr(start, i - start));
  }
  return words;
}

// True when (col, row) lies in the buffer.
bool inBuffer(const EditBuffer& buffer, int col, int row) {
  // The column is tested against kLineLength, not the stored length of the line, because putChar
  // pads a short line before it writes.
  return row >= 1 && row <= static_cast<int>(buffer.size()) && col >= 1 && col <= kLineLength;
}

void putChar(EditBuffer& buffer, int col, int row, char c) {
  if (!inBuffer(buffer, col, row)) return;
  std::string& line = buffer[static_cast<std::size_t>(row - 1)];
  // Without this padding the index below could lie past the end of a short line.
  if (static_cast<int>(line.size()) < kLineLength) line = padLine(line);
  line[static_cast<std::size_t>(col - 1)] = c;
}

}  // namespace

std::string padLine(std::string_view text) {
  // Longer text is cut without notice; callers that must not lose characters test for room first.
  std::string line(text.substr(0, std::min<std::size_t>(text.size(), kLineLength)));
  line.resize(kLineLength, ' ');
  return line;
}

std::string centreLine(std::string_view line, int width) {
  // Leading blanks are skipped, but at most width - 1 of them, so a blank line also ends the
  // search inside the field.
  std::size_t start = 0;
  while (static_cast<int>(start) < width - 1 && start < line.size() && line[start] == ' ') ++start;
  std::string text = trimRight(std::string(line.substr(std::min(start, line.size()))));
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  // Blanks are added in turn on the right and on the left, so an odd one goes to the right: "abc"
  // at width 6 becomes one blank, "abc", two blanks. Text already as wide as the field is not
  // moved.
  while (text.size() < w) {
    text.push_back(' ');
    if (text.size() < w) text.insert(text.begin(), ' ');
  }
  return padLine(text);
}

std::string normaliseLine(std::string_view line, int width) {
  std::string result;
  for (const std::string& word : wordsOf(line, width)) {
    if (!result.empty()) result.push_back(' ');
    result += word;
  }
  return padLine(result);
}

std::string justifyLine(std::string_view line, int width) {
  // Starts from single gaps at the left margin, so justifying a line again does not widen gaps
  // left from the last time.
  std::string text = normaliseLine(line, width);
  int longWords = 0;
  for (const std::string& word : wordsOf(text, width))
    if (word.size() >= 2) ++longWords;
  // With fewer than three words of two or more letters the line stays normalised and is not
  // stretched. The width test keeps the index of the last column within the line.
  if (longWords < 3 || width < 2 || width > kLineLength) return text;

  // The text reaches the right edge as soon as the field's last column holds a character; both
  // loops stop there.
  const auto lastBlank = [&] { return text[static_cast<std::size_t>(width - 1)] == ' '; };
  // One pass widens each gap by at most one blank, rightmost first, so spare blanks are spread
  // evenly. "ab cd ef" at width 10 has two to spare: the gap before "ef" gets one, then the gap
  // before "cd", and the line is full. The pass limit ends the loop if no gap can be widened.
  for (int pass = 0; pass < width && lastBlank(); ++pass) {
    // From the right: a gap ends at column j when j is a blank and j + 1
    // starts a word; column 1 is never a gap (the text starts there).
    for (int j = width; j >= 2 && lastBlank(); --j) {
      const std::size_t i = static_cast<std::size_t>(j - 1);
      if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] != ' ') {
        text.insert(i, 1, ' ');
        // The insertion made the line one too long; what is cut off is a blank, since the text
        // ends before the last column of the field.
        text.resize(kLineLength);
      }
    }
  }
  return text;
}

std::string ruleLine(int width) {
  // Clamped before the conversion, because a negative width would turn into a huge unsigned
  // length.
  return padLine(std::string(static_cast<std::size_t>(std::clamp(width, 0, kLineLength)),
                             kHorizontal));
}

std::string dateText(const platform::LocalTime& time) {
  // The remainders keep each number to two digits, so day 5, month 3, year 2004 gives "05.03.04",
  // eight characters.
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", time.day % 100, time.month % 100,
                time.year % 100);
  return text;
}

std::string insertAt(std::string_view line, int col, std::string_view text) {
  std::string result(line);
  // A column before the line counts as its start and one behind it as its end, since insert throws
  // on a position past the end.
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(col, 1) - 1),
                                               result.size());
  result.insert(at, text);
  return padLine(result);
}

bool roomToInsert(std::string_view line, int col, int count, int width) {
  // The inserted text itself must end inside the field.
  if (col - 1 + count > width) return false;
  // Inserting pushes the last count columns of the field out of it, so these, and whatever follows
  // them, must be blank. A line that ends before them has room.
  const auto from = static_cast<std::size_t>(std::max(width - count, 0));
  return from >= line.size() || line.find_first_not_of(' ', from) == std::string_view::npos;
}

void blockBegin(Block& block, int col, int row) {
  block.left = col;
  block.top = row;
  // A begin set behind the old end pulls the end along, so the rectangle is not inverted: columns
  // 5 to 10 with a begin at 12 become 12 to 12. Rows are adjusted independently.
  if (block.right < block.left) block.right = col;
  if (block.bottom < block.top) block.bottom = block.top;
}

void blockEnd(Block& block, int col, int row) {
  block.right = col;
  block.bottom = row;
  // Mirrors blockBegin: an end set before the begin moves the begin, so 5 to 10 with an end at 3
  // becomes 3 to 3.
  if (block.right < block.left) block.left = block.right;
  if (block.bottom < block.top) block.top = block.bottom;
}

void deleteBlock(EditBuffer& buffer, const Block& block) {
  if (!block.marked()) return;
  // Overwrites with blanks; text to the right and below does not close up.
  for (int row = block.top; row <= block.bottom; ++row)
    for (int col = block.left; col <= block.right; ++col) putChar(buffer, col, row, ' ');
}

void frameBlock(EditBuffer& buffer, const Block& block) {
  if (!block.marked()) return;
  // The border is drawn on the outermost cells of the block and replaces the text there; the
  // inside is kept.
  for (int col = block.left + 1; col < block.right; ++col) {
    putChar(buffer, col, block.top, kHorizontal);
    putChar(buffer, col, block.bottom, kHorizontal);
  }
  for (int row = block.top + 1; row < block.bottom; ++row) {
    putChar(buffer, block.left, row, kVertical);
    putChar(buffer, block.right, row, kVertical);
  }
  // In a block of one row the corners share cells and the later calls win, so the bottom corners
  // remain visible.
  putChar(buffer, block.left, block.top, kTopLeft);
  putChar(buffer, block.right, block.top, kTopRight);
  putChar(buffer, block.left, block.bottom, kBottomLeft);
  putChar(buffer, block.right, block.bottom, kBottomRight);
}

std::vector<std::string> blockLines(const EditBuffer& buffer, const Block& block) {
  std::vector<std::string> lines;
  for (int row = block.top; row <= block.bottom; ++row) {
    std::string line;
    // Rows and columns outside the buffer read as blanks, so each line has right - left + 1
    // characters, trailing blanks included.
    const std::string padded = row >= 1 && row <= static_cast<int>(buffer.size())
                                   ? padLine(buffer[static_cast<std::size_t>(row - 1)])
                                   : padLine("");
    for (int col = block.left; col <= block.right; ++col)
      line.push_back(col >= 1 && col <= kLineLength ? padded[static_cast<std::size_t>(col - 1)]
                                                    : ' ');
    lines.push_back(line);
  }
  return lines;
}

void pasteLines(EditBuffer& buffer, const std::vector<std::string>& lines, int col, int row,
                int width, int lineCount) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int r = row + static_cast<int>(k);
    // Clips to the field, not the buffer: in a field of four lines, a paste at row 3 takes the
    // first two lines.
    if (r > lineCount) break;
    for (std::size_t j = 0; j < lines[k].size(); ++j) {
      const int c = col + static_cast<int>(j);
      if (c > width) break;
      // Replaces the character under it, also with a blank; existing text is not pushed aside.
      putChar(buffer, c, r, lines[k][j]);
    }
  }
}

namespace {

// A block file is a few lines of a card's text; a file larger than this is
// not one (and is not read into memory).
constexpr std::size_t kBlockFileLimit = 1 << 20;

// The lines as the text of a block file.
std::string blockText(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too; readBlockFile counts on either form and adds no empty
  // line for it.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

bool writeBlockFile(const std::string& name, const std::vector<std::string>& lines) {
  if (name.empty()) return false;
  struct stat info{};
  // A failing stat, as for a name that does not exist yet, skips this branch and leads to the
  // creation of the file.
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // A device or other special file is written to as it stands; renaming
    // over it would replace it. Nothing waits: a named pipe nobody reads
    // cannot be opened, and one that takes nothing ends the save.
    if (S_ISDIR(info.st_mode)) return false;
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the process.
    const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string text = blockText(lines);
    const bool written = platform::writeAll(fd, text.data(), text.size());
    // close stands first so that the descriptor is released even when writing failed; its own
    // error also counts as a failed save.
    return ::close(fd) == 0 && written;
  }
  // Through a fresh temporary file (never a link left at its name), synced
  // and renamed over the old one.
  return platform::replaceFile(name, blockText(lines)) == 0;
}

std::optional<std::vector<std::string>> readBlockFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const platform::FileRead file = platform::readWholeFile(name, kBlockFileLimit);
  // An empty file passes this test and gives an empty list, which is distinct from nullopt: the
  // paste then changes nothing and no message appears.
  if (!file.opened || file.tooLarge || file.error != 0) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.bytes.size()) {
    std::size_t end = file.bytes.find('\n', start);
    // The last line may lack its line feed; it then runs to the end of the file.
    if (end == std::string::npos) end = file.bytes.size();
    std::string line = file.bytes.substr(start, end - start);
    // Removes the carriage return written by blockText, while files with bare line feeds are read
    // as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // After a final line feed start equals the size and the loop ends, so "a\r\nb\r\n" and
    // "a\r\nb" both give two lines.
    start = end + 1;
  }
  return lines;
}

}  // namespace plattero::editor
