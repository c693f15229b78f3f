// PrinterDriver: one printer driver exactly as its file <name>.PRN holds it,
// and the pure operations on it: the default driver, reading and writing the
// file's bytes, and turning a text line into the bytes the printer gets.
//
// A driver names a printer, where its output goes, its page length and left
// margin, 21 printer functions (a markup token such as ".BF" and up to nine
// control bytes each) and a 256-entry character translation table. The file
// holds the 1004-byte record and nothing else; the earlier 829-byte form with
// 16 functions is converted when it is read. Nothing here touches a file or
// the screen: the print module (print_module.h) owns the active driver and
// the output channel and calls these functions.
//
// Layout (all multi-byte fields are length-prefixed strings, padded to their
// size with whatever bytes were there):
//   0   9  name          at most 8 characters; empty: no driver loaded
//   9   1  output mode   1 LPT1, 2 LPT2, 3 <name>.TXT without control codes,
//                        4 <name>.ASC with control codes
//   10  1  paper length  lines per page
//   11  1  print start   blanks before every printed line
//   12  1  perforation   lines (kept and edited, used by no print job)
//   13  735 functions    21 entries of 35 bytes, numbers 1 to 21:
//                          0 4 token (at most 3), 4 21 name (at most 20),
//                          25 9 control bytes, 34 1 count (0 to 9)
//   748 256 translation  byte i is the code printed for character i
// The earlier form has the same 13 leading bytes, 16 functions (13 to 572)
// and the table at 573.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "storage/short_string.h"

namespace plattero::print {

inline constexpr int kFunctionCount = 21;         // functions of a driver
inline constexpr int kEarlierFunctionCount = 16;  // functions of the earlier form
inline constexpr int kMaxControlBytes = 9;        // control bytes per function
inline constexpr std::size_t kDriverFileSize = 1004;
inline constexpr std::size_t kEarlierDriverFileSize = 829;

// Functions the printing code uses by number besides their tokens.
inline constexpr int kFunctionEliteOn = 2;      // sent before every card image
inline constexpr int kFunctionEliteOff = 3;     // sent after every card image
inline constexpr int kFunctionControlOn = 16;   // sent before every character below 32
inline constexpr int kFunctionControlOff = 17;  // sent after every character below 32

// The output modes.
inline constexpr std::uint8_t kModeLpt1 = 1;
inline constexpr std::uint8_t kModeLpt2 = 2;
inline constexpr std::uint8_t kModeText = 3;   // <name>.TXT, no control sequences
inline constexpr std::uint8_t kModeAscii = 4;  // <name>.ASC, with control sequences

struct PrinterFunction {
  storage::ShortString<3> token;              // markup token; active when exactly 3 characters
  storage::ShortString<20> name;              // shown in the control-code screen
  std::uint8_t codes[kMaxControlBytes] = {};  // control bytes 1 to 9
  std::uint8_t count = 0;                     // control bytes in use, 0 to 9
};

// A value-initialised record is all zeros; ResetPrinterDriver or
// defaultPrinterDriver() gives the default driver.
struct PrinterDriver {
  storage::ShortString<8> name;               // printer name; empty: no driver loaded
  std::uint8_t outputMode = 0;                // 1 to 4
  std::uint8_t paperLength = 0;               // lines per page
  std::uint8_t printStart = 0;                // left margin in blanks
  std::uint8_t perforation = 0;               // lines
  PrinterFunction functions[kFunctionCount];  // functions[n - 1] is function n
  std::uint8_t translation[256] = {};         // code printed for each character

  // Function n, 1 to 21.
  PrinterFunction& function(int n) { return functions[n - 1]; }
  const PrinterFunction& function(int n) const { return functions[n - 1]; }
};

static_assert(sizeof(PrinterFunction) == 35);
static_assert(sizeof(PrinterDriver) == kDriverFileSize);
static_assert(std::is_trivially_copyable_v<PrinterDriver>);
static_assert(std::is_standard_layout_v<PrinterDriver>);
static_assert(offsetof(PrinterDriver, outputMode) == 9);
static_assert(offsetof(PrinterDriver, perforation) == 12);
static_assert(offsetof(PrinterDriver, functions) == 13);
static_assert(offsetof(PrinterDriver, translation) == 748);
static_assert(offsetof(PrinterFunction, codes) == 25);
static_assert(offsetof(PrinterFunction, count) == 34);

// The default token and name of function n (1 to 21).
std::string_view defaultToken(int n);
std::string_view defaultName(int n);

// Writes the default driver into `driver`: empty name, output mode 1, paper
// length 72, print start 0, perforation 6, the default tokens and names, no
// control bytes, the identity translation table. Like every string
// assignment of the record, it leaves the bytes behind each text as they
// were.
void ResetPrinterDriver(PrinterDriver& driver);

// A fresh default driver (all leftover bytes 0).
PrinterDriver defaultPrinterDriver();

// The outcome of reading a driver file's bytes.
enum class DriverFileStatus {
  Loaded,     // a 1004-byte driver
  Converted,  // an 829-byte driver of the earlier form, converted
  BadSize,    // neither 829 nor 1004 bytes
  BadField,   // a length byte, a count or the output mode outside its limits
};

struct DriverFileResult {
  DriverFileStatus status = DriverFileStatus::BadSize;
  PrinterDriver driver{};  // the driver read; the default one when refused

  bool ok() const {
    return status == DriverFileStatus::Loaded || status == DriverFileStatus::Converted;
  }
};

// Reads a driver file's bytes. A file of 829 bytes is converted from the
// earlier form: its 13 leading bytes, its table and its functions 1 to 15
// are kept, every name takes its default, and functions 16 to 21 become the
// defaults without control bytes. Any other size than 829 and 1004, a text
// longer than its field, a count above 9 or an output mode outside 1 to 4
// refuses the file.
DriverFileResult parseDriverFile(std::string_view bytes);

// The 1004 bytes of the driver's file.
std::string driverFileBytes(const PrinterDriver& driver);

// True when the function's token counts: exactly three characters once
// trailing blanks are removed.
bool tokenActive(const PrinterFunction& function);

// The control bytes of function n (1 to 21); empty in output mode 3, for a
// driver without a name and for a function without control bytes.
std::string ControlSequence(const PrinterDriver& driver, int n);

// The bytes the printed text is written in: code page 437 with CR LF, as
// a DOS printer takes them, or UTF-8 with LF for a Linux spooler or a text
// file (control sequences go out as they are in both).
enum class TextForm { Cp437, Utf8 };

// The line end of a text form: CR LF, or LF for UTF-8.
std::string_view lineEnd(TextForm form);

// What WriteMarkedUp writes for one text line: every character translated
// through the table; a token completed anywhere in the text so far (since the
// last replacement or control character) replaced by its control sequence,
// the highest-numbered token found winning even when its sequence is empty
// (an empty sequence replaces nothing and the token stays as typed);
// characters below 32 wrapped in the sequences of functions 16 and 17. In
// output mode 3 (text without control codes) a translated character 0 to 31
// or 127 is written as a blank instead, so no control byte of a card reaches
// the text file. With TextForm::Utf8 the text characters are written as the
// UTF-8 of their code page 437 glyphs.
std::string markedUp(const PrinterDriver& driver, std::string_view text,
                     TextForm form = TextForm::Cp437);

// What PrintLine writes for one text line: characters 0 dropped; a line
// that then starts with a form feed is that form feed alone (not in mode 3,
// where the form feed is a card's character like any other); otherwise the
// margin blanks, markedUp(text) and the line end of the form.
std::string printedLine(const PrinterDriver& driver, std::string_view text,
                        TextForm form = TextForm::Cp437);

// The base name of the output file of modes 3 and 4: the letters A-Z, a-z
// and digits of the driver's name, at most 8 of them, or "DRUCKER" when the
// name has none. Nothing else of the name (a "/", a "..", a "|") ever
// reaches a path.
std::string outputBaseName(const PrinterDriver& driver);

// The output file of modes 3 and 4: outputBaseName with ".TXT" (mode 3) or
// ".ASC" (mode 4); empty for modes 1 and 2.
std::string outputFileName(const PrinterDriver& driver);

}  // namespace plattero::print
