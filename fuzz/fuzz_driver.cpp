// Fuzz target: printer driver files (<name>.PRN), read as the print module
// loads them, and lines printed through the driver read.
//
// Input: a 16-bit little-endian length, the driver file's bytes of that
// length, then text lines (split at LF) to print.
//
// Invariants: only a file of 829 or 1004 bytes is taken; a refused file
// leaves the default driver; a driver taken has every text and count within
// its field and an output mode of 1 to 4, and its 1004 bytes read back as
// the same driver (a 1004-byte file is the driver byte for byte; an
// earlier-form file has the default functions 16 to 21 without codes); a
// printed line is a form feed alone or the margin, the marked-up text and
// CR LF, no longer than the margin plus 19 bytes per character; no control
// sequence is longer than 9 bytes, none in text mode; the output file name
// is made of letters and digits only.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "print/printer_driver.h"

namespace {

using namespace plattero;
using fuzz::check;
using print::DriverFileStatus;
using print::PrinterDriver;

std::string bytesOf(const PrinterDriver& d) { return print::driverFileBytes(d); }

bool fieldsFit(const PrinterDriver& d) {
  if (d.name.length > 8 || d.outputMode < print::kModeLpt1 || d.outputMode > print::kModeAscii)
    return false;
  for (int n = 1; n <= print::kFunctionCount; ++n) {
    const print::PrinterFunction& f = d.function(n);
    if (f.token.length > 3 || f.name.length > 20 || f.count > print::kMaxControlBytes) return false;
  }
  return true;
}

bool plainName(const std::string& base) {
  if (base.empty() || base.size() > 8) return false;
  for (char c : base) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::size_t length = in.number(2);
  const fuzz::Bytes fileBytes = in.take(length);
  const fuzz::Bytes textBytes = in.rest();
  const std::string_view file(reinterpret_cast<const char*>(fileBytes.data()), fileBytes.size());

  const print::DriverFileResult result = print::parseDriverFile(file);
  const bool sized =
      file.size() == print::kDriverFileSize || file.size() == print::kEarlierDriverFileSize;
  check(sized || result.status == DriverFileStatus::BadSize,
        "a driver file of another size was taken");
  if (!result.ok()) {
    check(bytesOf(result.driver) == bytesOf(print::defaultPrinterDriver()),
          "a refused driver file did not leave the default driver");
    return 0;
  }
  const PrinterDriver& driver = result.driver;
  check(fieldsFit(driver), "a driver was taken with a field beyond its limits");
  const std::string stored = bytesOf(driver);
  check(stored.size() == print::kDriverFileSize, "a driver is not 1004 bytes");
  if (result.status == DriverFileStatus::Loaded) {
    check(stored == file, "a 1004-byte driver file was not taken byte for byte");
  } else {
    check(file.size() == print::kEarlierDriverFileSize,
          "a converted driver was not of the earlier form");
    check(std::memcmp(stored.data(), file.data(), 13) == 0,
          "the converted driver lost its leading bytes");
    for (int n = print::kEarlierFunctionCount; n <= print::kFunctionCount; ++n) {
      const print::PrinterFunction& f = driver.function(n);
      check(f.count == 0 && f.token.view() == print::defaultToken(n) &&
                f.name.view() == print::defaultName(n),
            "a converted driver's functions 16 to 21 are not the defaults");
    }
  }
  const print::DriverFileResult again = print::parseDriverFile(stored);
  check(again.status == DriverFileStatus::Loaded && bytesOf(again.driver) == stored,
        "a driver's own bytes do not read back as the same driver");

  for (int n = 1; n <= print::kFunctionCount; ++n) {
    const std::string seq = print::ControlSequence(driver, n);
    check(seq.size() <= static_cast<std::size_t>(print::kMaxControlBytes),
          "a control sequence is too long");
    check(seq.empty() || driver.outputMode != print::kModeText, "a control sequence in text mode");
  }
  check(plainName(print::outputBaseName(driver)), "the output file name is not letters and digits");
  const std::string output = print::outputFileName(driver);
  if (driver.outputMode == print::kModeText || driver.outputMode == print::kModeAscii) {
    check(output == print::outputBaseName(driver) +
                        (driver.outputMode == print::kModeText ? ".TXT" : ".ASC"),
          "the output file of a file mode is not its base name with the mode's extension");
  } else {
    check(output.empty(), "a printer port mode names an output file");
  }

  // Every line of the text printed through the driver.
  std::string_view text(reinterpret_cast<const char*>(textBytes.data()), textBytes.size());
  for (int lines = 0; lines < 64; ++lines) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    const std::string printed = print::printedLine(driver, line);
    std::string withoutNul;
    for (char c : line)
      if (c != '\0') withoutNul += c;
    if (driver.outputMode == print::kModeText) {
      // A text file gets no control byte but its line end.
      bool clean = true;
      for (std::size_t i = 0; i + 2 < printed.size(); ++i) {
        const auto u = static_cast<unsigned char>(printed[i]);
        if (u < 32 || u == 127) clean = false;
      }
      check(clean && printed.size() >= 2 && printed.compare(printed.size() - 2, 2, "\r\n") == 0,
            "a line of the text mode holds a control byte");
    }
    if (!withoutNul.empty() && withoutNul[0] == '\x0c' && driver.outputMode != print::kModeText) {
      check(printed == "\x0c",
            "a line that starts with a form feed printed more than the form feed");
    } else {
      const std::size_t margin = driver.printStart;
      check(printed.size() >= margin + 2 &&
                printed.compare(0, margin, std::string(margin, ' ')) == 0 &&
                printed.compare(printed.size() - 2, 2, "\r\n") == 0,
            "a printed line is not the margin, the text and CR LF");
      check(printed.size() <= margin + 2 + 19 * withoutNul.size(),
            "a printed line grew beyond its bound");
      check(printed.substr(margin, printed.size() - margin - 2) ==
                print::markedUp(driver, withoutNul),
            "a printed line differs from its marked-up text");
    }
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
