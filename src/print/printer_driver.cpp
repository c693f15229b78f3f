#include "print/printer_driver.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace plattero::print {
namespace {

struct DefaultFunction {
  const char* token;
  const char* name;
};

// Tokens and names of functions 1 to 21.
constexpr std::array<DefaultFunction, kFunctionCount> kDefaults = {{
    {".BN", "Normale Schrift"},
    {".BE", "Elite ein"},
    {".EE", "Elite aus"},
    {".BG", "Doppeldruck ein"},
    {".EG", "Doppeldruck aus"},
    {".BS", "Schmal ein"},
    {".ES", "Schmal aus"},
    {".BF", "Fett ein"},
    {".EF", "Fett aus"},
    {".BD", "Doppelt Breit ein"},
    {".ED", "Doppelt Breit aus"},
    {".BI", "Kursiv ein"},
    {".EI", "Kursiv aus"},
    {".BU", "Unterstreichen ein"},
    {".EU", "Unterstreichen aus"},
    {".BA", "\"ASCII < 32\" ein"},
    {".EA", "\"ASCII < 32\" aus"},
    {".  ", "frei"},
    {".  ", "frei"},
    {".  ", "frei"},
    {".  ", "frei"},
}};

constexpr std::size_t kLeadingBytes = 13;  // name, mode, paper length, start, perforation
// Both file forms hold function entries of this size, so changing the layout of PrinterFunction
// makes existing driver files unreadable.
constexpr std::size_t kFunctionSize = sizeof(PrinterFunction);

bool functionFits(const PrinterFunction& f) {
  return f.token.length <= 3 && f.name.length <= 20 && f.count <= kMaxControlBytes;
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The 3-character text of an active token.
std::string_view activeToken(const PrinterFunction& f) { return f.token.view(); }

}  // namespace

// n must lie between 1 and kFunctionCount; it is not checked, and 0 would index far outside the
// table.
std::string_view defaultToken(int n) { return kDefaults[static_cast<std::size_t>(n - 1)].token; }
std::string_view defaultName(int n) { return kDefaults[static_cast<std::size_t>(n - 1)].name; }

void ResetPrinterDriver(PrinterDriver& driver) {
  driver.name.clear();
  driver.outputMode = kModeLpt1;
  driver.paperLength = 72;
  driver.printStart = 0;
  driver.perforation = 6;
  for (int n = 1; n <= kFunctionCount; ++n) {
    PrinterFunction& f = driver.function(n);
    f.token.assign(defaultToken(n));
    f.name.assign(defaultName(n));
    std::memset(f.codes, 0, sizeof f.codes);
    f.count = 0;
  }
  // Identity table: each byte prints as itself until the driver changes it.
  for (int i = 0; i < 256; ++i) driver.translation[i] = static_cast<std::uint8_t>(i);
}

PrinterDriver defaultPrinterDriver() {
  PrinterDriver driver{};
  ResetPrinterDriver(driver);
  return driver;
}

// The size alone selects the file form, as there is no signature to test. The bytes go into a
// separate record that is copied to the result only after all checks, so a failed result still
// carries the default driver.
DriverFileResult parseDriverFile(std::string_view bytes) {
  DriverFileResult result;
  result.driver = defaultPrinterDriver();
  PrinterDriver read{};
  if (bytes.size() == kDriverFileSize) {
    std::memcpy(&read, bytes.data(), kDriverFileSize);
    result.status = DriverFileStatus::Loaded;
  } else if (bytes.size() == kEarlierDriverFileSize) {
    // The earlier form: the leading bytes, 16 functions, the table.
    const char* p = bytes.data();
    std::memcpy(reinterpret_cast<char*>(&read), p, kLeadingBytes);
    std::memcpy(read.functions, p + kLeadingBytes, kEarlierFunctionCount * kFunctionSize);
    // With only 16 entries stored, the table starts at 13 + 16 * kFunctionSize, right behind them,
    // and not where the present record keeps it.
    std::memcpy(read.translation, p + kLeadingBytes + kEarlierFunctionCount * kFunctionSize, 256);
    result.status = DriverFileStatus::Converted;
  } else {
    result.status = DriverFileStatus::BadSize;
    return result;
  }

  // Every length byte, count and the mode within the record's limits; the
  // earlier form is checked as it was stored, before the conversion.
  const int functions =
      result.status == DriverFileStatus::Converted ? kEarlierFunctionCount : kFunctionCount;
  bool fits =
      read.name.length <= 8 && read.outputMode >= kModeLpt1 && read.outputMode <= kModeAscii;
  for (int n = 1; n <= functions && fits; ++n) fits = functionFits(read.function(n));
  if (!fits) {
    result.status = DriverFileStatus::BadField;
    return result;
  }

  if (result.status == DriverFileStatus::Converted) {
    // Entries 1 to 16 keep tokens and codes under the default names; 16 to 21
    // are the defaults without control bytes (the old 16th is dropped).
    for (int n = 1; n <= kEarlierFunctionCount; ++n) read.function(n).name.assign(defaultName(n));
    for (int n = kEarlierFunctionCount; n <= kFunctionCount; ++n) {
      PrinterFunction& f = read.function(n);
      f.token.assign(defaultToken(n));
      f.name.assign(defaultName(n));
      std::memset(f.codes, 0, sizeof f.codes);
      f.count = 0;
    }
  }
  result.driver = read;
  return result;
}

// Raw memory image of the record, which parseDriverFile reads back; a converted driver is
// therefore saved in the present, longer form.
std::string driverFileBytes(const PrinterDriver& driver) {
  return std::string(reinterpret_cast<const char*>(&driver), kDriverFileSize);
}

// Trailing blanks don't count, so ".BE" is active, while the ".  " of a free function shrinks to
// "." and is never searched for.
bool tokenActive(const PrinterFunction& function) {
  std::string_view t = function.token.view();
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t.size() == 3;
}

std::string ControlSequence(const PrinterDriver& driver, int n) {
  const PrinterFunction& f = driver.function(n);
  if (driver.outputMode == kModeText || driver.name.empty() || f.count == 0) return {};
  // The count is limited again because a driver can also be changed in memory, without passing the
  // file check.
  const int count = f.count < kMaxControlBytes ? f.count : kMaxControlBytes;
  return std::string(reinterpret_cast<const char*>(f.codes), static_cast<std::size_t>(count));
}

std::string_view lineEnd(TextForm form) { return form == TextForm::Utf8 ? "\n" : "\r\n"; }

namespace {

// Appends text characters in the output's form.
void appendText(std::string& out, std::string_view text, TextForm form) {
  if (form == TextForm::Cp437) {
    out += text;
    return;
  }
  for (char c : text) out += platform::cp437GlyphUtf8(static_cast<std::uint8_t>(c));
}

bool isControlCharacter(unsigned char c) { return c < 32 || c == 127; }

}  // namespace

std::string markedUp(const PrinterDriver& driver, std::string_view text, TextForm form) {
  // The sequences and tokens once, not per character.
  std::array<std::string, kFunctionCount + 1> sequence;
  std::array<bool, kFunctionCount + 1> active{};
  for (int n = 1; n <= kFunctionCount; ++n) {
    sequence[static_cast<std::size_t>(n)] = ControlSequence(driver, n);
    active[static_cast<std::size_t>(n)] = tokenActive(driver.function(n));
  }
  const std::string& controlOn = sequence[kFunctionControlOn];
  const std::string& controlOff = sequence[kFunctionControlOff];

  std::string out;
  std::string pending;
  // Whether function n's token occurs in `pending`. Pending text only grows
  // until it is written, so a token found once stays found, and only a token
  // ending at the newest character can be new: this is the same as searching
  // the whole pending text after every character.
  std::array<bool, kFunctionCount + 1> found{};
  const bool plainText = driver.outputMode == kModeText;
  for (unsigned char original : text) {
    char ch = static_cast<char>(driver.translation[original]);
    // A text file gets no control byte of a card (an escape sequence in a
    // field would reach the terminal of whoever shows the file).
    if (plainText && isControlCharacter(static_cast<unsigned char>(ch))) ch = ' ';
    if (static_cast<unsigned char>(ch) < 32) {
      appendText(out, pending, form);
      out += controlOn;
      out += ch;
      out += controlOff;
      pending.clear();
      found.fill(false);
      continue;
    }
    pending += ch;
    int winner = 0;
    for (int n = 1; n <= kFunctionCount; ++n) {
      const auto i = static_cast<std::size_t>(n);
      if (!active[i]) continue;
      if (!found[i]) {
        const std::string_view token = activeToken(driver.function(n));
        found[i] = pending.size() >= token.size() &&
                   std::string_view(pending).substr(pending.size() - token.size()) == token;
      }
      if (found[i]) winner = n;
    }
    if (winner != 0 && !sequence[static_cast<std::size_t>(winner)].empty()) {
      pending.resize(pending.size() - 3);
      appendText(out, pending, form);
      out += sequence[static_cast<std::size_t>(winner)];
      pending.clear();
      found.fill(false);
    }
  }
  appendText(out, pending, form);
  return out;
}

std::string printedLine(const PrinterDriver& driver, std::string_view text, TextForm form) {
  std::string line;
  line.reserve(text.size());
  for (char c : text)
    if (c != '\0') line += c;
  if (!line.empty() && line[0] == '\x0c' && driver.outputMode != kModeText) return "\x0c";
  std::string out(driver.printStart, ' ');
  out += markedUp(driver, line, form);
  out += lineEnd(form);
  return out;
}

// Dropping everything but ASCII letters and digits keeps separators and dots out of the file name:
// "My-Drv 1" becomes "MyDrv1", and "--" falls back to the fixed name.
std::string outputBaseName(const PrinterDriver& driver) {
  std::string base;
  for (char c : driver.name.view())
    if (isAsciiLetterOrDigit(c) && base.size() < 8) base += c;
  return base.empty() ? std::string("DRUCKER") : base;
}

// Empty for the port modes, which have no file.
std::string outputFileName(const PrinterDriver& driver) {
  if (driver.outputMode == kModeText) return outputBaseName(driver) + ".TXT";
  if (driver.outputMode == kModeAscii) return outputBaseName(driver) + ".ASC";
  return {};
}

}  // namespace plattero::print
