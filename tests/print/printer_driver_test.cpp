// The driver record, its file bytes and the markup, on byte strings.
#include "print/printer_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace plattero::print {
namespace {

using namespace std::string_literals;

void setCodes(PrinterDriver& d, int n, std::initializer_list<std::uint8_t> codes) {
  PrinterFunction& f = d.function(n);
  std::memset(f.codes, 0, sizeof f.codes);
  int i = 0;
  for (std::uint8_t c : codes) f.codes[i++] = c;
  f.count = static_cast<std::uint8_t>(codes.size());
}

// Bold 27 69 / 27 70, underline on 27 45 1 (off left without codes), the
// control-character wrappers [ and ].
PrinterDriver markupDriver(std::uint8_t mode = kModeAscii) {
  PrinterDriver d = defaultPrinterDriver();
  d.name.assign("TEST");
  d.outputMode = mode;
  setCodes(d, 8, {27, 69});
  setCodes(d, 9, {27, 70});
  setCodes(d, 14, {27, 45, 1});
  setCodes(d, 16, {'['});
  setCodes(d, 17, {']'});
  return d;
}

TEST(PrinterDriver, DefaultDriver) {
  const PrinterDriver d = defaultPrinterDriver();
  EXPECT_TRUE(d.name.empty());
  EXPECT_EQ(d.outputMode, 1);
  EXPECT_EQ(d.paperLength, 72);
  EXPECT_EQ(d.printStart, 0);
  EXPECT_EQ(d.perforation, 6);
  EXPECT_EQ(d.function(1).token.str(), ".BN");
  EXPECT_EQ(d.function(16).name.str(), "\"ASCII < 32\" ein");
  EXPECT_EQ(d.function(21).token.str(), ".  ");
  EXPECT_EQ(d.function(21).name.str(), "frei");
  for (int n = 1; n <= kFunctionCount; ++n) EXPECT_EQ(d.function(n).count, 0) << n;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(d.translation[i], i);
  EXPECT_FALSE(tokenActive(d.function(18)));
  EXPECT_TRUE(tokenActive(d.function(8)));
  // Its file: the name's length byte 0 at offset 0, mode at 9, the table at 748.
  const std::string bytes = driverFileBytes(d);
  ASSERT_EQ(bytes.size(), 1004u);
  EXPECT_EQ(bytes[9], 1);
  EXPECT_EQ(bytes[10], 72);
  EXPECT_EQ(bytes.substr(13, 4), "\x03.BN"s);
  EXPECT_EQ(bytes.substr(13 + 4, 16), "\x0fNormale Schrift"s);
  EXPECT_EQ(static_cast<unsigned char>(bytes[748 + 200]), 200);
}

TEST(PrinterDriver, MarkupCases) {
  const std::string bold =
                        "\x1b"
                        "E",
                    boldOff =
                        "\x1b"
                        "F",
                    under = "\x1b-\x01";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"A.BFbold.EF", "A" + bold + "bold" + boldOff},
      {".BF", bold},                // a token at the start
      {"end.EF", "end" + boldOff},  // and at the end
      {".BFx.EF.BF", bold + "x" + boldOff + bold},
      {".XY unknown", ".XY unknown"},  // no such token
      {".bf", ".bf"},                  // letter case counts
      {"..BF", "." + bold},            // a doubled marker
      {".BF.BF", bold + bold},
      {".B.BF", ".B" + bold},
      {"x.EUy", "x.EUy"},  // a token without control bytes stays
      // ... and while it stays unwritten it hides lower-numbered tokens
      {".EU.BFx", ".EU.BFx"},
      {".BF.EU.EF", bold + ".EU.EF"},
      {".EU.BU", ".EU.BU"},
      // a higher-numbered one still replaces, taking the text before it along
      {".EU.BA", ".EU["},
      {".BUx", under + "x"},
      {"BF", "BF"},
      {".B\x07"
       "F",
       ".B[\x07]F"},                       // a control character splits a token
      {".EU\x01.BF", ".EU[\x01]" + bold},  // and ends the pending text
      {"\x01\x1f", "[\x01][\x1f]"},
      {"", ""},
  };
  const PrinterDriver d = markupDriver();
  for (const Case& c : cases) EXPECT_EQ(markedUp(d, c.text), c.expected) << c.text;
}

TEST(PrinterDriver, TranslationTableComesFirst) {
  PrinterDriver d = markupDriver();
  d.translation[static_cast<unsigned char>('x')] = 1;  // becomes a control character
  d.translation[0x84] = '{';                           // "ä" printed as "{"
  EXPECT_EQ(markedUp(d, "x\x84.BF"),
            "[\x01]{\x1b"
            "E");
  d.translation[static_cast<unsigned char>('.')] = ',';  // every token begins with a dot
  EXPECT_EQ(markedUp(d, "a.BFb"), "a,BFb");
  // A token typed in its translated form is found.
  d.translation[static_cast<unsigned char>('#')] = '.';
  EXPECT_EQ(markedUp(d, "#BF"),
            "\x1b"
            "E");
}

TEST(PrinterDriver, NoSequencesInModeThreeOrWithoutAName) {
  for (PrinterDriver d : {markupDriver(kModeText), markupDriver(kModeLpt1)}) {
    if (d.outputMode == kModeLpt1) d.name.clear();
    // A text file gets a blank for a control byte; a printer gets it as it is.
    EXPECT_EQ(markedUp(d, ".BFa\x01.EF"), d.outputMode == kModeText ? ".BFa .EF" : ".BFa\x01.EF");
    for (int n = 1; n <= kFunctionCount; ++n) EXPECT_EQ(ControlSequence(d, n), "");
  }
  // Mode 4, same driver: the bytes are sent.
  EXPECT_EQ(markedUp(markupDriver(kModeAscii), ".BFa"),
            "\x1b"
            "Ea");
}

TEST(PrinterDriver, ControlSequenceCounts) {
  PrinterDriver d = markupDriver();
  setCodes(d, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(ControlSequence(d, 1), "\x01\x02\x03\x04\x05\x06\x07\x08\x09");
  setCodes(d, 1, {27, 0});  // a byte 0 inside the count is sent
  EXPECT_EQ(ControlSequence(d, 1), "\x1b\0"s);
  EXPECT_EQ(markedUp(d, ".BN!"), "\x1b\0!"s);
  d.function(1).codes[5] = 99;  // bytes beyond the count are not
  EXPECT_EQ(ControlSequence(d, 1), "\x1b\0"s);
  d.function(1).count = 0;
  EXPECT_EQ(ControlSequence(d, 1), "");
  EXPECT_EQ(markedUp(d, ".BN"), ".BN");
  // A token counts only with three characters once trailing blanks go.
  d.function(1).token.assign("BN ");
  setCodes(d, 1, {'*'});
  EXPECT_EQ(markedUp(d, "BN x"), "BN x");
  d.function(1).token.assign(" BN");
  EXPECT_EQ(markedUp(d, "a BN"), "a*");
}

TEST(PrinterDriver, PrintedLine) {
  PrinterDriver d = markupDriver();
  EXPECT_EQ(printedLine(d, "\x0c rest .BF"), "\x0c");
  EXPECT_EQ(printedLine(d,
                        "\0\x0c"
                        "x"s),
            "\x0c");  // zeros go first
  EXPECT_EQ(printedLine(d, "a\0b"s), "ab\r\n");
  EXPECT_EQ(printedLine(d, "\0\0"s), "\r\n");
  d.printStart = 5;
  EXPECT_EQ(printedLine(d, "ab"), "     ab\r\n");
  EXPECT_EQ(printedLine(d, ""), "     \r\n");
  // The margin is not translated.
  d.translation[' '] = '_';
  EXPECT_EQ(printedLine(d, "a b.BF"),
            "     a_b\x1b"
            "E\r\n");
}

std::string bytesOf(const PrinterDriver& d) { return driverFileBytes(d); }

TEST(PrinterDriver, FileRoundTrip) {
  PrinterDriver d = markupDriver();
  d.paperLength = 66;
  d.perforation = 3;
  d.translation[65] = 97;
  const DriverFileResult r = parseDriverFile(bytesOf(d));
  ASSERT_EQ(r.status, DriverFileStatus::Loaded);
  EXPECT_EQ(bytesOf(r.driver), bytesOf(d));
}

// An earlier 829-byte file: the 13 leading bytes, 16 functions, the table.
std::string earlierFile(const PrinterDriver& d) {
  const std::string full = driverFileBytes(d);
  return full.substr(0, 13 + 16 * 35) + full.substr(748, 256);
}

TEST(PrinterDriver, EarlierFormatIsConverted) {
  PrinterDriver old = markupDriver();
  old.paperLength = 70;
  for (int n = 1; n <= 16; ++n) old.function(n).name.assign("Alt " + std::to_string(n));
  old.function(15).token.assign(".XU");
  setCodes(old, 15, {1, 2, 3});
  old.function(16).token.assign(".ZZ");  // dropped with its codes
  old.translation[66] = 98;
  const DriverFileResult r = parseDriverFile(earlierFile(old));
  ASSERT_EQ(r.status, DriverFileStatus::Converted);
  const PrinterDriver& d = r.driver;
  EXPECT_EQ(d.name.str(), "TEST");
  EXPECT_EQ(d.paperLength, 70);
  EXPECT_EQ(d.translation[66], 98);
  EXPECT_EQ(d.function(8).count, 2);
  EXPECT_EQ(d.function(8).codes[1], 69);
  EXPECT_EQ(d.function(15).token.str(), ".XU");
  EXPECT_EQ(d.function(15).count, 3);
  for (int n = 1; n <= 21; ++n) EXPECT_EQ(d.function(n).name.str(), defaultName(n)) << n;
  for (int n = 16; n <= 21; ++n) {
    EXPECT_EQ(d.function(n).token.str(), defaultToken(n)) << n;
    EXPECT_EQ(d.function(n).count, 0) << n;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(d.function(n).codes[k], 0) << n;
  }
  EXPECT_EQ(ControlSequence(d, 16), "");
}

TEST(PrinterDriver, DamagedFilesAreRefused) {
  const std::string good = driverFileBytes(markupDriver());
  for (std::size_t size : {0u, 1u, 828u, 830u, 1003u, 1005u, 2008u}) {
    std::string bytes = good;
    bytes.resize(size, '\0');
    EXPECT_EQ(parseDriverFile(bytes).status, DriverFileStatus::BadSize) << size;
  }
  struct Damage {
    const char* what;
    std::size_t offset;
    unsigned char value;
  } damages[] = {
      {"name length 9", 0, 9},
      {"output mode 0", 9, 0},
      {"output mode 5", 9, 5},
      {"token length 4", 13 + 35 * 2, 4},
      {"name length 21", 13 + 4, 21},
      {"count 10", 13 + 34, 10},
      {"last count 255", 13 + 35 * 20 + 34, 255},
      {"last token length 200", 13 + 35 * 20, 200},
  };
  for (const Damage& dmg : damages) {
    std::string bytes = good;
    bytes[dmg.offset] = static_cast<char>(dmg.value);
    const DriverFileResult r = parseDriverFile(bytes);
    EXPECT_EQ(r.status, DriverFileStatus::BadField) << dmg.what;
    EXPECT_EQ(bytesOf(r.driver), bytesOf(defaultPrinterDriver())) << dmg.what;
    // The same damage in the earlier form, where the entry exists there.
    if (dmg.offset < 13 + 16 * 35) {
      std::string old = earlierFile(markupDriver());
      old[dmg.offset] = static_cast<char>(dmg.value);
      EXPECT_EQ(parseDriverFile(old).status, DriverFileStatus::BadField) << dmg.what << " (829)";
    }
  }
  // Limits themselves are fine.
  std::string edge = good;
  edge[0] = 8;
  edge[9] = 4;
  edge[13 + 34] = 9;
  EXPECT_TRUE(parseDriverFile(edge).ok());
}

TEST(PrinterDriver, OutputFileNamesComeFromLettersAndDigitsOnly) {
  struct Case {
    std::string name;
    std::uint8_t mode;
    std::string file;
  } cases[] = {
      {"EPSON", kModeText, "EPSON.TXT"}, {"Nadel24", kModeAscii, "Nadel24.ASC"},
      {"../x", kModeText, "x.TXT"},      {"|rm -rf", kModeAscii, "rmrf.ASC"},
      {"/", kModeText, "DRUCKER.TXT"},   {"a\\b.c", kModeText, "abc.TXT"},
      {"..", kModeAscii, "DRUCKER.ASC"}, {"\x84x", kModeText, "x.TXT"},
      {"EPSON", kModeLpt1, ""},          {"EPSON", kModeLpt2, ""},
  };
  for (const Case& c : cases) {
    PrinterDriver d = defaultPrinterDriver();
    d.name.assign(c.name);
    d.outputMode = c.mode;
    EXPECT_EQ(outputFileName(d), c.file) << c.name;
  }
}

// The plain-text mode writes no control byte of a card: each becomes a
// blank, so that the file's lines stay as they are and showing the file
// cannot drive a terminal. The printer modes send what their driver says.
TEST(PrinterDriver, ATextFileGetsABlankForEveryControlByte) {
  struct Case {
    std::string text;
    std::string text3;    // mode 3
    std::string printer;  // mode 4, the same driver
  } cases[] = {
      {"a\x1b]52;c;eA==\x07z", "a ]52;c;eA== z", "a[\x1b]]52;c;eA==[\x07]z"},
      {"\x7f\x1f\x01", "   ", "\x7f[\x1f][\x01]"},
      {"x\x0cy", "x y", "x[\x0c]y"},
      {"\x0cpage", "\x0cpage", "\x0c"},  // printedLine: a form feed line
      {"\x84\x9a", "\x84\x9a", "\x84\x9a"},  // umlauts are no control bytes
  };
  PrinterDriver text = markupDriver(kModeText);
  PrinterDriver codes = markupDriver(kModeAscii);
  for (const Case& c : cases) {
    if (c.text[0] == '\x0c') {
      EXPECT_EQ(printedLine(text, c.text), " page\r\n");
      EXPECT_EQ(printedLine(codes, c.text), c.printer);
      continue;
    }
    EXPECT_EQ(printedLine(text, c.text), c.text3 + "\r\n") << c.text;
    EXPECT_EQ(printedLine(codes, c.text), c.printer + "\r\n") << c.text;
  }
  // A character the table turns into a control byte is blanked too.
  text.translation[static_cast<unsigned char>('x')] = 27;
  EXPECT_EQ(markedUp(text, "axb"), "a b");
}

// UTF-8 output: the text as the UTF-8 of its glyphs, LF line ends, the
// control sequences (and the control bytes a printer prints) unchanged.
TEST(PrinterDriver, Utf8OutputEncodesTheTextAndNotTheCodes) {
  PrinterDriver d = markupDriver(kModeAscii);
  setCodes(d, 10, {27, 'W', 0x81});  // a code byte above 127 stays one byte
  EXPECT_EQ(printedLine(d, "M\x81ller.BF\xE1.EF", TextForm::Utf8),
            "M\xC3\xBCller\x1b" "E\xC3\x9F\x1b" "F\n");
  EXPECT_EQ(printedLine(d, "a.BD\x01", TextForm::Utf8), "a\x1bW\x81[\x01]\n");
  d.printStart = 2;
  EXPECT_EQ(printedLine(d, "", TextForm::Utf8), "  \n");
  EXPECT_EQ(printedLine(d, "\x0c", TextForm::Utf8), "\x0c");
  EXPECT_EQ(lineEnd(TextForm::Utf8), "\n");
  EXPECT_EQ(lineEnd(TextForm::Cp437), "\r\n");
  // Without it the bytes stay exactly as they are.
  EXPECT_EQ(printedLine(d, "M\x81ller"), "  M\x81ller\r\n");
  // In mode 3 the blanked control bytes are plain blanks.
  EXPECT_EQ(printedLine(markupDriver(kModeText), "\x84\x1b", TextForm::Utf8), "\xC3\xA4 \n");
}

}  // namespace
}  // namespace plattero::print
