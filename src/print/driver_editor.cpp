/*
 * Runs the dialogs that choose a printer driver and change it, working directly on the print
 * module's active driver. EditPrinterDriver leads through the steps in a fixed order: setup mask,
 * control codes, translation table, then the question whether to save. The two table screens write
 * each field into the driver as soon as it is left, so there is no separate working copy;
 * answering no to the save question loads the driver file again instead. SelectPrinterDriver falls
 * back to the default driver when the choice is cancelled or loading fails.
 */
#include "print/driver_editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "print/print_module.h"
#include "print/setup_mask.h"
#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::print {
namespace {

using toolkit::FieldExit;

constexpr toolkit::Rect kControlWindow{3, 2, 69, 24};
constexpr toolkit::Rect kTableWindow{3, 4, 69, 21};
constexpr std::uint8_t kFieldAttr = toolkit::makeAttr(0, 7);  // input fields: black on light grey
constexpr int kNameColumn = 1;
constexpr int kTokenColumn = 22;
constexpr int kPositionName = 1;
constexpr int kPositionToken = 2;
constexpr int kLastPosition = 2 + kMaxControlBytes;  // control byte 9
constexpr int kDeleteRest = 999;                     // clears the row from the byte on

// The colours of the editor's windows: the message colours, light grey on
// black on a monochrome display.
std::uint8_t editorAttr(shell::AppContext& ctx) {
  return ctx.monochrome() ? toolkit::makeAttr(7, 0) : ctx.settings.messages.attr();
}

// Leaves the window open and the cursor hidden; each call needs a matching closeWindow.
void openEditorWindow(shell::AppContext& ctx, const toolkit::Rect& outer,
                      const std::string& title) {
  toolkit::WindowSpec layout;
  layout.outer = outer;
  layout.frame = toolkit::Frame::Double;
  layout.attr = editorAttr(ctx);
  layout.shadow = ctx.settings.shadow;
  layout.title = title;
  ctx.console.openWindow(layout);
  ctx.console.setTextAttr(layout.attr);
  ctx.console.showCursor(false);
}

// Reads the leading digits and stops at the first other character: "12a" gives 12, an empty or
// blank field 0.
unsigned numberOf(const std::string& text) {
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

std::string rightAligned3(unsigned value) {
  std::string s = std::to_string(value);
  // The min keeps the unsigned subtraction from wrapping for texts over three characters, which
  // come back uncut; 7 becomes two blanks and "7".
  return std::string(3 - std::min<std::size_t>(3, s.size()), ' ') + s;
}

std::string upperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The printer name shown in the mask: the letters and digits of the
// driver's name, as the mask's name field takes them.
std::string maskName(const PrinterDriver& driver) {
  // Other characters are skipped and the result ends at eight: "EPSON LX-80" gives "EPSONLX8".
  std::string name;
  for (char c : driver.name.view())
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) &&
        name.size() < 8)
      name += c;
  return name;
}

// The mask edits this copy, so the driver keeps its values until EditPrinterDriver writes them
// back.
PrinterSetupValues setupValuesOf(const PrinterDriver& driver) {
  PrinterSetupValues v;
  v.name = maskName(driver);
  v.outputMode = driver.outputMode;
  v.printStart = driver.printStart;
  v.paperLength = driver.paperLength;
  v.perforation = driver.perforation;
  return v;
}

// Byte k counts from 1. Three digits and a gap make four columns: byte 1 stands at 26, byte 9 at
// 58.
int byteColumn(int k) { return kTokenColumn + 4 * k; }

// Draws row r of the control-code screen. A nonzero byte beyond the count
// extends the count to it.
void drawFunctionRow(toolkit::Console& console, PrinterFunction& f, int r) {
  // Blanked first, so that a shorter new name leaves no letters of the old one behind.
  console.writeAt(kNameColumn, r, std::string(20, ' '));
  console.writeAt(kNameColumn, r, f.name.view());
  std::string token(f.token.view());
  token.resize(3, ' ');
  console.writeAt(kTokenColumn, r, token);
  for (int k = 1; k <= kMaxControlBytes; ++k) {
    const std::uint8_t byte = f.codes[k - 1];
    if (k <= f.count || byte != 0) {
      console.writeAt(byteColumn(k), r, rightAligned3(byte));
      if (f.count < k) f.count = static_cast<std::uint8_t>(k);
    } else {
      console.writeAt(byteColumn(k), r, "   ");
    }
  }
}

}  // namespace

void SelectPrinterDriver(PrintModule& print) {
  shell::AppContext& ctx = print.context();
  ctx.dialogs.messageLine.show(
      "Bitte w\x84hlen Sie eine Drucker-Datei aus. [ESC] f\x81r Textdrucker");
  // Escape puts back the folder the list started in, as the card file lists
  // do; a chosen driver is loaded from its folder, which stays current.
  const std::string folder = platform::currentFolder();
  const std::string chosen = ctx.dialogs.filePicker.pick("*.PRN");
  if (chosen == toolkit::kPickCancelled) {
    platform::changeFolder(folder);
    print.ResetPrinterDriver();
    print.OpenPrinterOutput();
    ctx.dialogs.messageBox.showWithOk(
        "ESC gedr\x81"
        "ckt -> LPT1 als Textdrucker angew\x84hlt");
    return;
  }
  // The name without its extension: from the last dot after the last
  // folder separator on.
  std::string base = chosen;
  // A dot before the last separator belongs to a folder: "A.B/EPSON" stays whole, while
  // "A.B/EPSON.PRN" loses ".PRN".
  const std::size_t separator = base.find_last_of("\\/");
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
    base.erase(dot);
  if (print.LoadPrinterDriver(base.substr(0, 8))) {
    ctx.dialogs.messageBox.showWithOk("Steuercodes \"" + print.driver().name.str() + "\" geladen");
  } else {
    // A failed load ends as Escape does: default driver first, then the output opened for it.
    print.ResetPrinterDriver();
    print.OpenPrinterOutput();
    ctx.dialogs.messageBox.showWithOk("Fehler beim Laden. LPT1 als Textdrucker angew\x84hlt");
  }
}

void EditControlCodes(PrintModule& print) {
  shell::AppContext& ctx = print.context();
  toolkit::Console& console = ctx.console;
  PrinterDriver& driver = print.driver();
  openEditorWindow(ctx, kControlWindow,
                   " Drucker Installation: " + upperCase(print.PrinterDriverName()) + " ");
  // This first drawing can also raise the counts, so the cursor moves below work with counts that
  // cover every nonzero byte.
  for (int r = 1; r <= kFunctionCount; ++r) drawFunctionRow(console, driver.function(r), r);

  toolkit::FieldInput& input = print.input();
  int row = 1;
  int pos = kPositionName;
  while (row <= kFunctionCount) {
    ctx.dialogs.messageLine.show("Erfassung der Steuercodes");
    PrinterFunction& f = driver.function(row);
    bool goesOn = true;
    FieldExit exit = FieldExit::Next;
    if (pos == kPositionName) {
      std::string name = f.name.str();
      exit = input.edit(name, kNameColumn, row, std::string(20, 'X'), kFieldAttr);
      f.name.assign(name);
    } else if (pos == kPositionToken) {
      std::string token = f.token.str();
      exit = input.edit(token, kTokenColumn, row, "XXX", kFieldAttr);
      f.token.assign(token);
    } else {
      // Positions 1 and 2 are name and token, so position 3 is byte 1, stored in codes[0].
      const int k = pos - 2;
      ctx.dialogs.messageLine.show(
          "F\x81r Code 0 Zahl zwischen 256 und 998 angeben. 999 l\x94scht ab akt. Pos.");
      std::string text = std::to_string(f.codes[k - 1]);
      exit = input.edit(text, byteColumn(k), row, "999", kFieldAttr);
      const unsigned value = numberOf(text);
      std::uint8_t byte = 0;  // 0, 999 and 256 to 998 store a byte 0
      if (value == kDeleteRest) {
        // The bytes must be cleared as well as the count lowered, since drawFunctionRow would
        // count any nonzero one again. 999 at byte 4 clears six bytes, 4 to 9, and leaves a count
        // of 3.
        std::memset(f.codes + (k - 1), 0, static_cast<std::size_t>(kMaxControlBytes - k + 1));
        f.count = static_cast<std::uint8_t>(k - 1);
        // Stops the count from being raised below and sends the cursor to the next row.
        goesOn = false;
      } else if (value == 0) {
        // A typed 0 ends the row without raising the count. To store a counted zero byte one types
        // 256 to 998: 300 at byte 3 stores 0 and makes the count at least 3.
        goesOn = false;
      } else if (value <= 255) {
        byte = static_cast<std::uint8_t>(value);
      }
      f.codes[k - 1] = byte;
      if (goesOn && f.count < k) f.count = static_cast<std::uint8_t>(k);
    }
    drawFunctionRow(console, f, row);
    console.showCursor(false);
    // Tested after the field is stored and redrawn, so Escape leaves the screen but does not take
    // back earlier entries.
    if (exit == FieldExit::Escape) break;
    if (!goesOn) {
      // After the last function this passes kFunctionCount and ends the loop.
      ++row;
      pos = kPositionName;
    } else if (exit == FieldExit::Previous) {
      if (pos > kPositionName) {
        --pos;
      } else if (row > 1) {
        --row;
        // Goes to the last counted byte of the row above: count 3 gives position 5, which is byte
        // 3; count 0 gives the token field.
        pos = driver.function(row).count + 2;
      }
    } else if (++pos > kLastPosition) {
      ++row;
      pos = kPositionName;
    }
  }
  console.closeWindow();
}

void EditTranslationTable(PrintModule& print) {
  shell::AppContext& ctx = print.context();
  toolkit::Console& console = ctx.console;
  PrinterDriver& driver = print.driver();
  openEditorWindow(ctx, kTableWindow,
                   " Zeichensatz-\x9A"
                   "bersetzungstabelle V2.01 ");
  ctx.dialogs.messageLine.show(
      "Ver\x84nderung der Zeichensatz(\x81"
      "bersetzungs-)tabelle.");
  // Codes run down columns of 16, each four wide for the character and its three digits: code 65
  // stands at column 17, row 2.
  const auto cellColumn = [](int code) { return 4 * (code / 16) + 1; };
  const auto cellRow = [](int code) { return code % 16 + 1; };
  for (int code = 0; code < 256; ++code) {
    console.writeAt(cellColumn(code), cellRow(code), std::string(1, static_cast<char>(code)));
    console.writeAt(cellColumn(code) + 1, cellRow(code), rightAligned3(driver.translation[code]),
                    kFieldAttr);
  }
  toolkit::FieldInput& input = print.input();
  int code = 0;
  for (;;) {
    std::string text = std::to_string(driver.translation[code]);
    const FieldExit exit = input.edit(text, cellColumn(code) + 1, cellRow(code), "999", kFieldAttr);
    // The field takes up to 999, but the low eight bits are what is kept: 300 is stored as 44.
    driver.translation[code] = static_cast<std::uint8_t>(numberOf(text) & 0xFF);
    console.writeAt(cellColumn(code) + 1, cellRow(code), rightAligned3(driver.translation[code]),
                    kFieldAttr);
    console.showCursor(false);
    if (exit == FieldExit::Escape) break;
    if (exit == FieldExit::Previous) {
      // Going back from code 0 leads to 15, the foot of the same column.
      code = code == 0 ? 15 : code - 1;
    } else {
      // Going forward from the last code ends the screen, as Escape does on any cell.
      if (code == 255) break;
      ++code;
    }
  }
}

void EditPrinterDriver(PrintModule& print) {
  shell::AppContext& ctx = print.context();
  PrinterDriver& driver = print.driver();
  // A driver without a name is replaced by the default one, so the mask starts from defined
  // values.
  if (driver.name.empty()) print.ResetPrinterDriver();

  PrinterSetupMask mask(ctx, print.input());
  PrinterSetupValues values = setupValuesOf(driver);
  mask.open(values);
  const FieldExit nameExit = mask.edit(values, {kSetupName});
  std::string name = values.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Anything but a forward exit with a name ends here, before the mask's values reach the driver.
  if (nameExit != FieldExit::Next || name.empty()) {
    mask.close();
    return;
  }

  // A driver file of that name replaces the active driver; without one the
  // active driver goes on under the new name.
  driver.name.assign(name);
  // The name is assigned first, so that it stands if no file loads. The file name is then set too,
  // because the save question and the saving go by PrinterDriverName.
  if (!print.LoadPrinterDriver(name)) print.setDriverFileName(name);

  // Read again, because loading may have replaced the values the mask was opened with.
  values = setupValuesOf(driver);
  mask.show(values, {kSetupOutputMode, kSetupPrintStart, kSetupPaperLength, kSetupPerforation});
  ctx.dialogs.messageLine.show("Erfassung der allgemeinen Druckerdaten");
  mask.edit(values, {kSetupOutputMode, kSetupPrintStart, kSetupPaperLength, kSetupPerforation});
  // A three-digit value (one the file held) is kept within its byte.
  const auto byteOf = [](unsigned v) { return static_cast<std::uint8_t>(std::min(v, 255u)); };
  driver.outputMode = byteOf(values.outputMode);
  driver.printStart = byteOf(values.printStart);
  // A paper length of 0 is stored as 1.
  driver.paperLength = byteOf(values.paperLength == 0 ? 1 : values.paperLength);
  driver.perforation = byteOf(values.perforation);
  mask.close();

  EditControlCodes(print);
  EditTranslationTable(print);

  // The driver's file: the one it was loaded from, or the name typed.
  const std::string file = print.PrinterDriverName();
  ctx.dialogs.messageLine.show("");
  // Any answer other than 1 discards the edits by loading the file again.
  if (ctx.dialogs.yesNoPrompt.ask("Codes in \"" + file + ".PRN\"speichern?") == 1)
    print.SavePrinterDriver(file);
  else
    print.LoadPrinterDriver(file);
  print.OpenPrinterOutput();
  // Closes the translation table's window, which stayed open under the question; the control-code
  // screen has closed its own.
  ctx.console.closeWindow();
}

}  // namespace plattero::print
