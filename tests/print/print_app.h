// PrintApp: a program context with the card and print layers registered, on
// the test back end, in a temporary folder, with helpers for driver files
// and print output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cards/cards_app.h"
#include "print/print_module.h"
#include "print/printer_driver.h"

namespace plattero::print::testing {

namespace keys = toolkit::keys;

// The bytes of a file; empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Function n with the given control bytes.
inline void setCodes(PrinterDriver& d, int n, std::initializer_list<std::uint8_t> codes) {
  PrinterFunction& f = d.function(n);
  std::memset(f.codes, 0, sizeof f.codes);
  int i = 0;
  for (std::uint8_t c : codes) f.codes[i++] = c;
  f.count = static_cast<std::uint8_t>(codes.size());
}

// A named driver with bold (27 69 / 27 70) and the control-character
// wrappers (27 73 1 / 27 73 0) in the given mode.
inline PrinterDriver boldDriver(const std::string& name, std::uint8_t mode) {
  PrinterDriver d = defaultPrinterDriver();
  d.name.assign(name);
  d.outputMode = mode;
  setCodes(d, 8, {27, 69});
  setCodes(d, 9, {27, 70});
  setCodes(d, 16, {27, 73, 1});
  setCodes(d, 17, {27, 73, 0});
  return d;
}

struct PrintApp : cards::testing::CardsApp {
  PrintApp() {
    ::unsetenv("PLATTERO_LPT1");
    ::unsetenv("PLATTERO_LPT2");
    print = registerPrintCommands(ctx);
  }
  ~PrintApp() {
    ::unsetenv("PLATTERO_LPT1");
    ::unsetenv("PLATTERO_LPT2");
  }

  // Makes the driver active, with its output file (if any) empty.
  void use(const PrinterDriver& d) {
    print->driver() = d;
    print->OpenPrinterOutput();
    fresh();
  }

  // Starts the output afresh: a print file is added to, never emptied, so
  // a case that wants its own output removes the file first.
  void fresh() {
    print->ClosePrinterOutput();
    const std::string target = print->outputTarget();
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec)))
      std::filesystem::remove(target, ec);
  }

  // What the output holds so far (a pipe's command gets its job first).
  std::string output(const std::string& file) {
    print->endJob();
    return readBytes(file);
  }

  std::shared_ptr<PrintModule> print;
};

}  // namespace plattero::print::testing
