// PrinterSetupMask: the form in which the user enters a printer driver's
// general data (printer name, output target, left margin, paper length,
// perforation), drawn as a little picture of the paper with the values in
// place. The driver editor opens it, edits the name first and the other
// four values afterwards. The mask edits a PrinterSetupValues record the
// caller owns; the mask window is open from open() to close().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "toolkit/field_input.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::print {

// The numbers take two digits in the mask; one a driver file holds above 99
// (up to 255) is shown and edited whole.
struct PrinterSetupValues {
  std::string name;               // at most 8 letters and digits
  std::uint16_t outputMode = 1;   // 1 to 4
  std::uint16_t printStart = 0;   // 0 to 99, or the file's value up to 255
  std::uint16_t paperLength = 0;  // 0 to 99, or the file's value up to 255
  std::uint16_t perforation = 0;  // 0 to 99, or the file's value up to 255
};

// The fields of the mask, in edit order.
inline constexpr int kSetupName = 1;
inline constexpr int kSetupOutputMode = 2;
inline constexpr int kSetupPrintStart = 3;
inline constexpr int kSetupPaperLength = 4;
inline constexpr int kSetupPerforation = 5;

class PrinterSetupMask {
 public:
  // `input` edits the fields; both must outlive the mask.
  PrinterSetupMask(shell::AppContext& ctx, toolkit::FieldInput& input) : ctx_(ctx), input_(input) {}
  ~PrinterSetupMask();
  PrinterSetupMask(const PrinterSetupMask&) = delete;
  PrinterSetupMask& operator=(const PrinterSetupMask&) = delete;

  // OpenPrinterSetupMask: the framed window from column 11, row 5 to column
  // 65, row 21 (light grey on black; black on cyan on a colour display),
  // the mask text, and fields 1 to 5.
  void open(const PrinterSetupValues& values);
  // Closes the window; nothing when it is closed.
  void close();
  bool isOpen() const { return depth_ > 0; }

  // ShowPrinterSetupFields: writes the listed fields.
  void show(const PrinterSetupValues& values, std::initializer_list<int> fields);
  // EditPrinterSetupFields: edits the listed fields in order (Enter or Down
  // to the next, leaving after the last; Up to the previous, staying on the
  // first; Escape leaves at once). The name takes letters and digits only.
  // The output mode is edited again until it is 1 to 4; Escape there keeps
  // the old mode unless 1 to 4 was typed. Returns how the last field was
  // left.
  toolkit::FieldExit edit(PrinterSetupValues& values, std::initializer_list<int> fields);

 private:
  toolkit::FieldExit editField(PrinterSetupValues& values, int field);

  shell::AppContext& ctx_;
  toolkit::FieldInput& input_;
  std::uint8_t attr_ = 7;  // mask colours
  int depth_ = 0;          // console window depth with the mask open; 0 = closed
};

}  // namespace plattero::print
