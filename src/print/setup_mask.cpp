#include "print/setup_mask.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::print {
namespace {

using toolkit::FieldExit;

constexpr toolkit::Rect kMaskWindow{11, 5, 65, 21};
// The mask's inside starts here: field positions count from it.
constexpr int kInsideCol = 12;
constexpr int kInsideRow = 6;
constexpr std::uint8_t kFieldAttr = toolkit::makeAttr(0, 7);  // black on light grey
constexpr std::uint8_t kPaperAttr = toolkit::makeAttr(7, 7);  // the sheets in the picture

// Both positions count from 1 inside the frame: {16, 1} is screen column 12 + 16 - 1 = 27, row 6.
// For a number, the width is also the count of digits in its input picture.
struct FieldPlace {
  int col;  // inside the mask
  int row;
  int width;
};

// The places fit gaps left in kMaskText: the print start at {31, 2} lands on columns 42 and 43 of
// row 7, where the drawn line is interrupted. Moving a field needs a matching change there.
FieldPlace placeOf(int field) {
  switch (field) {
    case kSetupName:
      return {16, 1, 8};
    case kSetupOutputMode:
      return {16, 3, 1};
    case kSetupPrintStart:
      return {31, 2, 2};
    case kSetupPaperLength:
      return {35, 7, 2};
    default:
      return {38, 12, 2};
  }
}

// Unlike FieldPlace, these are absolute screen positions.
struct MaskLine {
  int col;
  int row;
  const char* text;
};

// The picture of the mask (code page 437 box characters; \x18 up, \x19
// down and \x1F a down triangle).
constexpr MaskLine kMaskText[] = {
    {13, 6, "Druckername.:           Druckbeginn"},
    {37, 7,
     "\xC3\xC4\xC4\xC4\xC4  "
     "\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"},
    {13, 8,
     "Druckausgabe:                    \xC2  "
     "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
    {27, 9, "\x18                  \xB3  \xB3             \xB3"},
    {13, 10,
     "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9          Papier- \xB3  \xB3     "
     "        \xB3"},
    {13, 11, "\xC3 1. Port 1 (LST1)       l\x84nge in\xB3  \xB3             \xB3"},
    {13, 12, "\xB3                        Zeilen:    \xB3             \xB3"},
    {13, 13, "\xC3 2. Port 2 (LST2)               \xB3  \xB3             \xB3"},
    {13, 14, "\xB3                                \xB3  \xB3             \xB3"},
    {13, 15,
     "\xC3 3. TXT ohne Steuercodes        \x1F  "
     "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"},
    {13, 16, "\xB3                                    \x18"},
    {13, 17, "\xC0 4. ASC mit  Steuercodes              Perforation"},
    {50, 18, "\x19"},
    {49, 19, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
    {49, 20, "\xB3             \xB3"},
};

// Reads the first run of digits and ignores what surrounds it: " 72" gives 72, "7 2" gives 7, and
// text without a digit gives 0.
std::uint16_t numberOf(const std::string& text) {
  std::uint16_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
      any = true;
    } else if (any) {
      break;
    }
  }
  return value;
}

// The number of field 2 to 5 in the values (const or not).
template <typename Values>
auto& numberField(Values& values, int field) {
  // The name would fall through to the perforation here, so callers must handle it first.
  switch (field) {
    case kSetupOutputMode:
      return values.outputMode;
    case kSetupPrintStart:
      return values.printStart;
    case kSetupPaperLength:
      return values.paperLength;
    default:
      return values.perforation;
  }
}

// The fixed width lets a short number cover the old digits: 7 in width 2 gives " 7". A number that
// is too long keeps its last digits, so 123 gives "23".
std::string rightAligned(unsigned value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) > width) s = s.substr(s.size() - static_cast<std::size_t>(width));
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// The cells a number field takes: its width, or as many as the value has
// digits (a driver file holds values up to 255 where the mask takes two
// digits): a value is shown whole, the field growing to the left.
int shownWidth(unsigned value, int width) {
  return std::max(width, static_cast<int>(std::to_string(value).size()));
}

// The character of the mask's picture at an absolute position; a blank
// where the picture has none.
char pictureAt(int col, int row) {
  for (const MaskLine& line : kMaskText) {
    const int length = static_cast<int>(std::char_traits<char>::length(line.text));
    if (line.row == row && col >= line.col && col < line.col + length) return line.text[col - line.col];
  }
  return ' ';
}

}  // namespace

PrinterSetupMask::~PrinterSetupMask() { close(); }

void PrinterSetupMask::open(const PrinterSetupValues& values) {
  // A second open() must not stack another window on the first, whose depth would then be lost.
  close();
  toolkit::Console& console = ctx_.console;
  const bool colour = !ctx_.monochrome();
  attr_ = colour ? toolkit::makeAttr(0, 3) : toolkit::makeAttr(7, 0);
  toolkit::WindowSpec layout;
  layout.outer = kMaskWindow;
  layout.frame = toolkit::Frame::Single;
  layout.attr = attr_;
  layout.shadow = ctx_.settings.shadow;
  console.openWindow(layout);
  // Taken after openWindow, so it counts the mask's own window; close() compares against it.
  depth_ = console.windowDepth();
  console.showCursor(false);
  for (const MaskLine& line : kMaskText) console.writeAbs(line.col, line.row, line.text, attr_);
  if (colour) {
    // This has to follow the text, whose lines write blanks in the mask colours here. Columns 50
    // to 62 lie between the sheet's borders at 49 and 63.
    for (int row : {9, 10, 11, 12, 13, 14, 20})
      console.fillAbs(toolkit::Rect{50, row, 62, row}, toolkit::Cell{' ', kPaperAttr});
  }
  show(values,
       {kSetupName, kSetupOutputMode, kSetupPrintStart, kSetupPaperLength, kSetupPerforation});
}

void PrinterSetupMask::close() {
  // Another depth means the mask is not the window on top, so nothing is closed then; the mask
  // counts as closed either way.
  if (depth_ > 0 && ctx_.console.windowDepth() == depth_) ctx_.console.closeWindow();
  depth_ = 0;
}

void PrinterSetupMask::show(const PrinterSetupValues& values, std::initializer_list<int> fields) {
  for (int field : fields) {
    const FieldPlace p = placeOf(field);
    const int col = kInsideCol + p.col - 1;
    const int row = kInsideRow + p.row - 1;
    if (field == kSetupName) {
      std::string text = values.name.substr(0, 8);
      text.resize(8, '_');
      ctx_.console.writeAbs(col, row, text, kFieldAttr);
      continue;
    }
    const unsigned value = numberField(values, field);
    const int width = shownWidth(value, p.width);
    // The picture comes back where a wider value stood before.
    if (width == p.width && p.width > 1)
      ctx_.console.writeAbs(col - 1, row, std::string(1, pictureAt(col - 1, row)), attr_);
    ctx_.console.writeAbs(col - (width - p.width), row, rightAligned(value, width), kFieldAttr);
  }
}

FieldExit PrinterSetupMask::editField(PrinterSetupValues& values, int field) {
  const FieldPlace p = placeOf(field);
  const int col = kInsideCol + p.col - 1;
  const int row = kInsideRow + p.row - 1;
  if (field == kSetupName) {
    const FieldExit exit =
        input_.edit(values.name, col, row, "NNNNNNNN", kFieldAttr, toolkit::Coords::Absolute);
    show(values, {kSetupName});
    return exit;
  }
  std::uint16_t& value = numberField(values, field);
  // A value wider than the field is edited whole.
  const int width = shownWidth(value, p.width);
  const std::string picture(static_cast<std::size_t>(width), '9');
  std::string text = std::to_string(value);
  FieldExit exit = FieldExit::Next;
  if (field == kSetupOutputMode) {
    const std::uint16_t old = value;
    for (;;) {
      exit = input_.edit(text, col, row, picture, kFieldAttr, toolkit::Coords::Absolute);
      const std::uint16_t typed = numberOf(text);
      if (typed >= 1 && typed <= 4) {
        value = typed;
        break;
      }
      if (exit == FieldExit::Escape) {
        value = old;
        break;
      }
    }
  } else {
    exit = input_.edit(text, col - (width - p.width), row, picture, kFieldAttr, toolkit::Coords::Absolute);
    value = numberOf(text);
  }
  show(values, {field});
  return exit;
}

// Values reach the record as each field is left, so Escape does not undo earlier fields; a caller
// that wants to cancel needs its own copy. An empty list returns Next.
FieldExit PrinterSetupMask::edit(PrinterSetupValues& values, std::initializer_list<int> fields) {
  const std::vector<int> list(fields);
  FieldExit exit = FieldExit::Next;
  std::size_t i = 0;
  while (i < list.size()) {
    exit = editField(values, list[i]);
    if (exit == FieldExit::Escape) break;
    if (exit == FieldExit::Previous) {
      // Up on the first field stays there, unless it is the only one: then
      // the edit ends with Up (the driver editor takes that as Escape).
      if (i > 0)
        --i;
      else if (list.size() == 1)
        break;
    } else {
      ++i;
    }
  }
  ctx_.console.showCursor(false);
  return exit;
}

}  // namespace plattero::print
