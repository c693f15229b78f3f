#include "print/print_module.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::print {
namespace {

constexpr std::uint8_t kOutOfPaper = 0x20;  // status bit 5
constexpr std::uint8_t kOffLine = 0x08;     // status bit 3: I/O error or off-line
constexpr int kStatusPollMillis = 100;      // between two status reads in the error box
constexpr int kErrorRuleLength = 47;
constexpr int kKeysAfterWaitMillis = 1000;  // output waits shorter than this read no keys

bool printerOk(std::uint8_t status) { return (status & (kOutOfPaper | kOffLine)) == 0; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The name under which `fileName` is held in `dir` ("" = the current
// folder): the exact name when it is a file there, else the first file
// (in name order) whose name differs from it in letter case only.
std::optional<std::string> nameInFolder(const std::string& dir, const std::string& fileName) {
  if (platform::isRegularFile(dir + fileName)) return fileName;
  std::vector<std::string> matches;
  std::error_code ec;
  std::filesystem::directory_iterator it(
      std::filesystem::path(dir.empty() ? std::string(".") : dir), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (equalsIgnoringCase(name, fileName) && platform::isRegularFile(dir + name))
      matches.push_back(name);
  }
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

// The base name of a driver file name: without its last four characters
// (the extension ".PRN" in any letter case).
std::string baseOf(const std::string& fileName) {
  return fileName.size() > kDriverExtension.size()
             ? fileName.substr(0, fileName.size() - kDriverExtension.size())
             : fileName;
}

}  // namespace

PrintModule::PrintModule(shell::AppContext& ctx) : ctx_(ctx), input_(ctx.console, ctx.insertMode) {
  print::ResetPrinterDriver(driver_);
  statusPort_ = 0;
  target_ = platform::printerTarget(0);
  form_ = platform::printOutputInUtf8() ? TextForm::Utf8 : TextForm::Cp437;
  output_.setWaitHook([this](int waited) { return outputMayWait(waited); });
}

PrintModule::~PrintModule() {
  // At the end nobody waits for a command that has not ended yet.
  output_.setWaitHook([](int) { return false; });
  ClosePrinterOutput();
}

bool PrintModule::outputMayWait(int waitedMillis) {
  // A cancelled command waits for nothing. A short wait (a spooler taking
  // its job, a printer's buffer) leaves typed keys alone; after that Escape
  // cancels the job, like the printer error box, a termination signal ends
  // the program here as at any prompt, and other keys are dropped.
  if (printCancelled_) return false;
  if (waitedMillis < kKeysAfterWaitMillis) return true;
  while (const std::optional<toolkit::Key> key = ctx_.console.pollKey()) {
    if (*key == toolkit::keys::kEscape) {
      printCancelled_ = true;
      errorShown_ = true;  // the user's own choice: no error box
      return false;
    }
  }
  return true;
}

void PrintModule::ResetPrinterDriver() {
  print::ResetPrinterDriver(driver_);
  fileBaseName_.clear();
}

bool PrintModule::LoadPrinterDriver(const std::string& name) {
  const std::string base = name.substr(0, 8);
  loadedFromProgramDir_ = false;
  if (base.empty()) return false;
  const std::string wanted = base + std::string(kDriverExtension);
  // The second folder is the program's own.
  const std::vector<std::string> folders = platform::dataFolders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::optional<std::string> fileName = nameInFolder(folders[i], wanted);
    if (!fileName) continue;
    const platform::FileRead read = platform::readFile(folders[i] + *fileName, kDriverFileSize + 1);
    if (!read.opened) continue;  // a file that cannot be read is not there
    if (read.error != 0) {
      ctx_.dialogs.diskErrorBox.report();
      return false;
    }
    DriverFileResult result = parseDriverFile(read.bytes);
    if (!result.ok()) {
      // A damaged file never replaces the active driver.
      ctx_.dialogs.messageBox.showWithOk("Druckerdatei " + *fileName +
                                         " ist besch\x84"
                                         "digt und wurde nicht geladen");
      return false;
    }
    driver_ = result.driver;
    fileBaseName_ = baseOf(*fileName).substr(0, 8);
    loadedFromProgramDir_ = i == 1;
    OpenPrinterOutput();
    return true;
  }
  return false;
}

bool PrintModule::SavePrinterDriver(const std::string& name) {
  const std::string base = name.substr(0, 8);
  if (base.empty()) return false;
  const std::string dir = loadedFromProgramDir_ ? platform::programDirectory() : std::string();
  const std::string wanted = base + std::string(kDriverExtension);
  // An existing file of that name in another letter case is replaced, not
  // joined by a second one.
  const std::string fileName = nameInFolder(dir, wanted).value_or(wanted);
  if (platform::replaceFile(dir + fileName, driverFileBytes(driver_)) != 0) {
    ctx_.dialogs.diskErrorBox.report();
    return false;
  }
  fileBaseName_ = baseOf(fileName).substr(0, 8);
  return true;
}

void PrintModule::OpenPrinterOutput() {
  ClosePrinterOutput();
  if (driver_.name.empty()) driver_.outputMode = kModeLpt1;
  std::string target;
  switch (driver_.outputMode) {
    case kModeLpt2:
      target = platform::printerTarget(1);
      break;
    case kModeText:
    case kModeAscii:
      target = outputFileName(driver_);
      break;
    default:
      target = platform::printerTarget(0);
      break;
  }
  statusPort_ = driver_.outputMode - 1;
  target_ = target;
}

void PrintModule::ClosePrinterOutput() { (void)output_.close(); }

void PrintModule::endJob() {
  // A pipe's command gets its job; a file is let go until the next command.
  const int err = output_.isPipe() ? output_.endJob() : output_.close();
  if (err != 0) failOutput();
}

bool PrintModule::openOutput() {
  const int err = output_.open(target_);
  if (err == 0) return true;
  if (!errorShown_) {
    errorShown_ = true;
    if (err == PrinterOutput::kRefusedLink)
      ctx_.dialogs.messageBox.showLinesWithOk(
          {"Druckausgabe nach " + target_.substr(0, 50) + " abgelehnt:",
           "der Name ist ein symbolischer Link, der nicht auf einen Drucker f\x81hrt."});
    else if (err == PrinterOutput::kRefusedSecondName)
      ctx_.dialogs.messageBox.showLinesWithOk(
          {"Druckausgabe nach " + target_.substr(0, 50) + " abgelehnt:",
           "die Datei hat noch einen anderen Namen (ein harter Link)."});
    else
      reportOutputError();
  }
  printCancelled_ = true;
  return false;
}

void PrintModule::reportOutputError() {
  // A file gets the disk error box; a printer device or a command is named.
  const std::string& target = target_;
  struct stat st {};
  const bool special = (!target.empty() && target[0] == '|') ||
                       (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
  if (special) {
    ctx_.dialogs.messageBox.showWithOk("Druckausgabe nach " + target.substr(0, 50) +
                                       " nicht m\x94glich");
  } else {
    ctx_.dialogs.diskErrorBox.report();
  }
}

void PrintModule::failOutput() {
  if (!errorShown_) {
    errorShown_ = true;
    reportOutputError();
  }
  printCancelled_ = true;
}

bool PrintModule::writeDirect(std::string_view bytes) {
  if (bytes.empty()) return true;
  // The target is opened by the first byte a print command writes.
  if (!output_.isOpen() && !openOutput()) return false;
  if (output_.write(bytes) != 0) {
    failOutput();
    return false;
  }
  return true;
}

bool PrintModule::WriteMarkedUp(std::string_view text) {
  return writeDirect(markedUp(driver_, text, form_));
}

bool PrintModule::PrintLine(std::string_view text) {
  if (!PrinterReady()) return false;
  return writeDirect(printedLine(driver_, text, form_));
}

void PrintModule::ClearPrintCancel() {
  printCancelled_ = false;
  errorShown_ = false;
}

bool PrintModule::PrinterReady() {
  if (printCancelled_) return false;
  const auto status = [this]() -> std::uint8_t {
    if (statusPort_ > 1 || ctx_.noPrinterStatus) return platform::kPrinterReadyStatus;
    return ctx_.platform.printerStatus(statusPort_);
  };
  if (printerOk(status())) return true;

  toolkit::Console& console = ctx_.console;
  const int width = kErrorRuleLength + 4;
  const int col1 = (toolkit::kColumns - width) / 2 + 1;
  const int row1 = (toolkit::kRows - 6) / 2 + 1;
  toolkit::WindowSpec layout;
  layout.outer = toolkit::Rect{col1, row1, col1 + width - 1, row1 + 5};
  layout.frame = toolkit::Frame::Double;
  layout.attr = ctx_.dialogs.messageBox.attr();
  layout.shadow = ctx_.settings.shadow;
  layout.title = " Druckerfehler ";
  console.openWindow(layout);
  console.showCursor(false);
  const int inner = width - 2;
  const auto centred = [&](int row, const std::string& text) {
    std::string line(static_cast<std::size_t>(inner), ' ');
    const std::size_t at = (line.size() - std::min(text.size(), line.size())) / 2;
    line.replace(at, std::min(text.size(), line.size()), text.substr(0, line.size()));
    console.writeAt(1, row, line, layout.attr);
  };
  centred(3, std::string(kErrorRuleLength, '\xC4'));
  centred(4, "Fehler beheben oder mit [ESC] abbrechen");
  for (;;) {
    const std::uint8_t now = status();
    if (now & kOutOfPaper)
      centred(2, "\"Drucker hat kein Papier mehr\"");
    else if (now & kOffLine)
      centred(2, "\"Drucker ist Off-Line geschaltet\"");
    else
      centred(2, "Fehlernummer: " + std::to_string(now));
    bool escape = false;
    if (const std::optional<toolkit::Key> key = console.pollKey())
      escape = *key == toolkit::keys::kEscape;
    if (escape) {
      printCancelled_ = true;
      break;
    }
    if (printerOk(now)) break;
    ctx_.platform.sleepMillis(kStatusPollMillis);
  }
  console.closeWindow();
  return true;
}

void PrintModule::PrintScreenRows(int c1, int r1, int c2, int r2) {
  toolkit::Console& console = ctx_.console;
  const toolkit::Rect window = console.outputWindow();
  for (int row = r1; row <= r2; ++row) {
    if (!PrinterReady()) continue;
    std::string line;
    for (int col = c1; col <= c2; ++col)
      line +=
          static_cast<char>(console.screen().at(window.col1 + col - 1, window.row1 + row - 1).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > 80) line.resize(80);
    PrintLine(line);
  }
}

}  // namespace plattero::print
