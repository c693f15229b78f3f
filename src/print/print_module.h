// PrintModule: the printing layer's state for one program run: the active
// printer driver, the output channel, the cancel flag of the running print
// command, and the operations every print job goes through.
//
// Every text line reaches the printer through PrintLine (margin, markup,
// translation, line end); control sequences and the blank lines of the list
// job go straight to the channel through writeDirect. PrinterReady decides
// whether printing may go on: it shows the printer error box while a port's
// printer is out of paper or off-line, and answers false for the rest of
// the command once the user left that box with Escape or an output error was
// reported. Output errors are never silent: the first one of a command shows
// an error box and cancels the command.
//
// The program's start-up calls registerPrintCommands once; the module then
// lives as long as the AppContext's command registry (its lambdas share it)
// and closes the channel when it is destroyed. The module keeps a reference
// to the context, which must outlive it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "print/printer_driver.h"
#include "print/printer_output.h"
#include "toolkit/field_input.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::print {

// The file name extension of driver files.
inline constexpr std::string_view kDriverExtension = ".PRN";

class PrintModule {
 public:
  // InitPrinting: the default driver, printing to LPT1. Nothing is opened
  // or created before a print command writes its first byte.
  explicit PrintModule(shell::AppContext& ctx);
  // ClosePrinterOutput.
  ~PrintModule();
  PrintModule(const PrintModule&) = delete;
  PrintModule& operator=(const PrintModule&) = delete;

  shell::AppContext& context() { return ctx_; }
  // The active driver; the editor changes it in place.
  PrinterDriver& driver() { return driver_; }
  const PrinterDriver& driver() const { return driver_; }

  // --- The driver ---------------------------------------------------------
  // The default driver becomes active (plain text to LPT1, no file).
  void ResetPrinterDriver();
  // Loads <name>.PRN (at most 8 characters of name count), looked for in
  // the current folder, then the program's folder, then the installed data
  // folder; letter case of the file name is ignored when no file matches
  // exactly. True when a driver was loaded; the output is then reopened on
  // its target. A missing file returns false silently; a file that cannot
  // be read shows the disk error box, and one that is no valid driver says
  // so; in both cases the active driver stays as it was.
  bool LoadPrinterDriver(const std::string& name);
  // Writes the active driver to <name>.PRN, in the program's folder when the
  // last load found it there, else in the current folder, through a
  // temporary file renamed over the old one. False (after the disk error
  // box) when it could not be written; an older file then stays whole.
  bool SavePrinterDriver(const std::string& name);
  // The base name of the active driver's file (what the profile stores and
  // LoadPrinterDriver finds again); empty for the default driver.
  std::string PrinterDriverName() const { return fileBaseName_; }
  // Sets that base name: the editor names the driver before it is saved.
  void setDriverFileName(const std::string& base) { fileBaseName_ = base.substr(0, 8); }
  // True when the last load found the driver in the program's folder.
  bool loadedFromProgramDir() const { return loadedFromProgramDir_; }

  // --- The output channel -------------------------------------------------
  // Makes the active driver's target the output (closing the channel): LPT1
  // or LPT2 as the platform maps them, or the driver's .TXT or .ASC file in
  // the current folder. A driver without a name prints to LPT1. The target
  // is opened when a print command writes its first byte, and a file is
  // added to, never emptied.
  void OpenPrinterOutput();
  // Closes the channel (a pipe's command gets its job).
  void ClosePrinterOutput();
  // Ends the running print command's job: a pipe's command gets what was
  // written and the next command starts a new one; a file or a device is
  // closed until the next command prints. A command that failed is reported
  // like an output error.
  void endJob();
  // The target the output goes to.
  const std::string& outputTarget() const { return target_; }
  // True when every target gets UTF-8 with LF line ends instead of code
  // page 437 with CR LF (PLATTERO_PRINT_CHARSET=utf-8).
  bool utf8Output() const { return form_ == TextForm::Utf8; }
  // The line end of the output: CR LF, or LF for UTF-8 output.
  std::string_view lineEnd() const { return print::lineEnd(form_); }

  // --- Printing -----------------------------------------------------------
  // ControlSequence of the active driver.
  std::string ControlSequence(int n) const { return print::ControlSequence(driver_, n); }
  // Writes bytes to the channel as they are. False after an output error
  // (reported once per command, which is then cancelled).
  bool writeDirect(std::string_view bytes);
  // The text translated and marked up, without a line end.
  bool WriteMarkedUp(std::string_view text);
  // Prints one line: nothing when PrinterReady answers false; otherwise
  // printedLine() of the active driver. False when nothing was printed.
  bool PrintLine(std::string_view text);
  // True when printing may go on (see the header comment). With /NOSTAT, or
  // for file output, the printer is always ready.
  bool PrinterReady();
  // Clears the cancel flag (before every menu command and every list job).
  void ClearPrintCancel();
  bool printCancelled() const { return printCancelled_; }
  // The screen printer: prints the rows r1 to r2, columns c1 to c2 of the
  // console's output window, one PrintLine per row with trailing blanks
  // dropped (a row is skipped while PrinterReady answers false).
  void PrintScreenRows(int c1, int r1, int c2, int r2);

  // --- Shared by the driver commands ---------------------------------------
  toolkit::FieldInput& input() { return input_; }

 private:
  // Shows the error box for a failed write or open (once per command) and
  // cancels the command.
  void failOutput();
  void reportOutputError();
  // Opens the channel on the target; false after telling why (once per
  // command), the command then cancelled.
  bool openOutput();
  // The output channel's wait hook, while a printer or a command takes
  // nothing: false gives the job up.
  bool outputMayWait(int waitedMillis);

  shell::AppContext& ctx_;
  PrinterDriver driver_{};
  PrinterOutput output_;
  std::string target_;                  // where the output goes; opened when a command prints
  TextForm form_ = TextForm::Cp437;     // the bytes of the printed text
  int statusPort_ = 0;  // output mode - 1: 0 and 1 have a status
  bool loadedFromProgramDir_ = false;
  bool printCancelled_ = false;  // PrintCancelled
  bool errorShown_ = false;      // an output error was reported in this command
  std::string fileBaseName_;     // base name of the active driver's file
  toolkit::FieldInput input_;
};

// Builds the print module and fills the print slots of ctx.commands:
// printerReady, printCurrentCard, printCardList, printCards,
// clearPrintCancel, loadPrinterDriver, printerDriverName,
// selectPrinterDriver and editPrinterDriver. Returns the module (tests use
// it directly).
std::shared_ptr<PrintModule> registerPrintCommands(shell::AppContext& ctx);

}  // namespace plattero::print
