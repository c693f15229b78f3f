// The driver commands: choosing a driver file, and the editor with its
// setup mask, control-code screen and translation-table screen.
#include "print/driver_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "print/print_app.h"

namespace plattero::print {
namespace {

using testing::boldDriver;
using testing::PrintApp;
using testing::readBytes;
using testing::setCodes;
using testing::writeBytes;
namespace keys = toolkit::keys;

class DriverEditorTest : public ::testing::Test {
 protected:
  // Replaces a number field's preset (up to three digits) by `n`.
  void number(unsigned n) {
    app.backend.keys({keys::kDel, keys::kDel, keys::kDel});
    app.backend.type(std::to_string(n));
  }
  void enter(int times = 1) {
    for (int i = 0; i < times; ++i) app.backend.key(keys::kEnter);
  }
  void escape() { app.backend.key(keys::kEscape); }
  PrinterDriver& driver() { return print.driver(); }

  PrintApp app;
  PrintModule& print = *app.print;
};

TEST_F(DriverEditorTest, ControlCodeScreen) {
  // 999 at control byte 2 of a row with count 3.
  driver() = boldDriver("EDIT", kModeAscii);
  setCodes(driver(), 1, {1, 2, 3});
  enter(3);
  number(999);
  enter();
  app.backend.type("Z");  // the cursor is on the next row's name
  escape();
  EditControlCodes(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere(" Drucker Installation: "));
  EXPECT_EQ(driver().function(1).count, 1);
  EXPECT_EQ(driver().function(1).codes[0], 1);
  for (int k = 1; k < 9; ++k) EXPECT_EQ(driver().function(1).codes[k], 0) << k;
  EXPECT_EQ(driver().function(2).name.str(), "Zlite ein");
  EXPECT_EQ(app.console.windowDepth(), 0);

  // 0 at control byte 1 of a row with count 0: no bytes, on to the next row.
  driver() = boldDriver("EDIT", kModeAscii);
  enter(3);
  app.backend.type("Q");
  escape();
  EditControlCodes(print);
  EXPECT_EQ(driver().function(1).count, 0);
  EXPECT_EQ(driver().function(2).name.str(), "Qlite ein");

  // 300 stores a byte 0, and it is sent.
  driver() = boldDriver("EDIT", kModeAscii);
  enter(2);
  number(300);
  enter();
  escape();
  EditControlCodes(print);
  EXPECT_EQ(driver().function(1).count, 1);
  EXPECT_EQ(ControlSequence(driver(), 1), std::string(1, '\0'));

  // Up from the name of row 5, row 4 having count 2: control byte 2 of row 4.
  driver() = boldDriver("EDIT", kModeAscii);
  setCodes(driver(), 4, {27, 71});
  enter(9);  // rows 1 to 3: name, token, byte 1 (0 ends the row)
  enter(5);  // row 4: name, token, 27, 71, byte 3 (0 ends the row)
  app.backend.key(keys::kUp);
  number(99);
  escape();
  EditControlCodes(print);
  EXPECT_EQ(driver().function(4).codes[0], 27);
  EXPECT_EQ(driver().function(4).codes[1], 99);
  EXPECT_EQ(driver().function(4).count, 2);
  EXPECT_TRUE(app.backend.scriptEmpty());

  // Up from the name of row 1 stays there; a nonzero byte beyond the count
  // extends the count; the screen ends after row 21.
  driver() = boldDriver("EDIT", kModeAscii);
  driver().function(5).count = 1;
  driver().function(5).codes[0] = 27;
  driver().function(5).codes[2] = 9;
  app.backend.key(keys::kUp);
  app.backend.type("N");
  enter(3);  // row 1
  // Each row: name, token, its bytes up to the first 0, which ends it.
  for (int r = 2; r <= 21; ++r) {
    switch (r) {
      case 5:
        enter(4);
        break;  // 27, then 0
      case 8:
      case 9:
      case 17:
        enter(5);
        break;  // two bytes, then 0
      case 16:
        enter(6);
        break;  // three bytes, then 0
      default:
        enter(3);
        break;
    }
  }
  EditControlCodes(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(driver().function(1).name.str(), "Normale Schrift");
  EXPECT_EQ(driver().function(5).count, 3);
  EXPECT_EQ(ControlSequence(driver(), 5), std::string("\x1b\0\x09", 3));
}

TEST_F(DriverEditorTest, TranslationTableScreen) {
  driver() = boldDriver("TAB", kModeAscii);
  number(300);                 // code 0: 300 is stored as 44
  app.backend.key(keys::kUp);  // Up at code 0 goes to code 15
  number(7);
  app.backend.key(keys::kDown);  // on to code 16, the top of the next column
  number(8);
  escape();
  EditTranslationTable(print);
  app.console.closeWindow();
  EXPECT_EQ(driver().translation[0], 44);
  EXPECT_EQ(driver().translation[15], 7);
  EXPECT_EQ(driver().translation[16], 8);
  EXPECT_EQ(driver().translation[1], 1);
  EXPECT_TRUE(
      app.backend.shownAnywhere(" Zeichensatz-\x9A"
                                "bersetzungstabelle V2.01 "));
  EXPECT_TRUE(
      app.backend.shownAnywhere("Ver\x84nderung der Zeichensatz(\x81"
                                "bersetzungs-)tabelle."));

  // Every cell can be changed, and the screen ends after the last one.
  for (int code = 0; code < 256; ++code) {
    number(static_cast<unsigned>(255 - code));
    enter();
  }
  EditTranslationTable(print);
  app.console.closeWindow();
  EXPECT_TRUE(app.backend.scriptEmpty());
  for (int code = 0; code < 256; ++code) EXPECT_EQ(driver().translation[code], 255 - code);
}

TEST_F(DriverEditorTest, ANewNameSavedWithJaStartsFromTheActiveDriver) {
  PrinterDriver base = boldDriver("BASE", kModeAscii);
  driver() = base;
  app.backend.keys({keys::kDel, keys::kDel, keys::kDel, keys::kDel});
  app.backend.type("NEWDRV");
  enter();     // name: no NEWDRV.PRN, the active driver goes on under it
  enter(4);    // output mode, print start, paper length, perforation
  enter(2);    // function 1: name, token
  number(65);  // control byte 1
  escape();
  escape();  // the translation table
  enter();   // "Ja"
  EditPrinterDriver(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere("Codes in \"NEWDRV.PRN\"speichern?"));
  PrinterDriver expected = base;
  expected.name.assign("NEWDRV");
  setCodes(expected, 1, {65});
  EXPECT_EQ(readBytes("NEWDRV.PRN"), driverFileBytes(expected));
  EXPECT_EQ(driverFileBytes(driver()), driverFileBytes(expected));
  EXPECT_EQ(print.PrinterDriverName(), "NEWDRV");
  EXPECT_EQ(print.outputTarget(), "NEWDRV.ASC");
  EXPECT_EQ(app.console.windowDepth(), 0);
}

TEST_F(DriverEditorTest, NeinLoadsTheFileBack) {
  const PrinterDriver old = boldDriver("OLD", kModeText);
  writeBytes("OLD.PRN", driverFileBytes(old));
  ASSERT_TRUE(print.LoadPrinterDriver("OLD"));
  enter();     // the name: OLD.PRN is loaded again
  enter(2);    // output mode, print start
  number(50);  // paper length
  enter(2);
  escape();   // the control codes
  number(9);  // translation of code 0
  escape();
  app.backend.type("n");  // "Nein"
  EditPrinterDriver(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(driverFileBytes(driver()), driverFileBytes(old));
  EXPECT_EQ(readBytes("OLD.PRN"), driverFileBytes(old));
}

TEST_F(DriverEditorTest, EscapeUpOrNoNameChangeNothing) {
  driver() = boldDriver("SAME", kModeAscii);
  const std::string before = driverFileBytes(driver());
  for (int way = 0; way < 3; ++way) {
    if (way == 0) escape();
    if (way == 1) app.backend.key(keys::kUp);
    if (way == 2) {
      app.backend.keys({keys::kDel, keys::kDel, keys::kDel, keys::kDel});
      enter();
    }
    EditPrinterDriver(print);
    EXPECT_EQ(driverFileBytes(driver()), before) << way;
    EXPECT_EQ(app.console.windowDepth(), 0) << way;
  }
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_FALSE(std::filesystem::exists("SAME.PRN"));
}

TEST_F(DriverEditorTest, OutputModeOneToFourAndPaperLengthAtLeastOne) {
  driver() = boldDriver("MODE", kModeLpt2);
  enter();  // the name
  number(5);
  enter();  // 5: edited again
  number(0);
  enter();  // 0: edited again
  number(3);
  enter();
  enter();    // print start
  number(0);  // paper length 0 is stored as 1
  enter(2);
  escape();
  escape();
  escape();  // not saved
  EditPrinterDriver(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shownAnywhere("Erfassung der allgemeinen Druckerdaten"));
  EXPECT_EQ(driver().outputMode, 3);
  EXPECT_EQ(driver().paperLength, 1);

  // Escape in the output mode keeps the old one unless 1 to 4 was typed.
  for (unsigned typed : {7u, 2u}) {
    enter();
    number(typed);
    escape();
    escape();
    escape();
    escape();
    EditPrinterDriver(print);
    EXPECT_EQ(driver().outputMode, typed == 2 ? 2 : 3) << typed;
  }
  EXPECT_TRUE(app.backend.scriptEmpty());
  // The mask showed its picture and the name on underscores.
  EXPECT_TRUE(app.backend.shownAnywhere("Druckername.: MODE____"));
  EXPECT_TRUE(app.backend.shownAnywhere("\xC0 4. ASC mit  Steuercodes"));
}

// A driver file may hold numbers above the mask's two digits (255 blanks of
// margin): they are shown whole and kept when the field is passed with
// Enter; a number typed in their place fits the picture again.
TEST_F(DriverEditorTest, NumbersAboveTwoDigitsAreShownAndKeptWhole) {
  PrinterDriver big = boldDriver("BIG", kModeAscii);
  big.printStart = 255;
  big.paperLength = 200;
  big.perforation = 150;
  driver() = big;
  enter(5);  // name, output mode, print start, paper length, perforation
  escape();  // control codes
  escape();  // translation table
  escape();  // not saved
  EditPrinterDriver(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shown(7, "\xC3\xC4\xC4\xC4" "255\xC4\xC4"));
  EXPECT_TRUE(app.backend.shown(12, "Zeilen:200 "));
  EXPECT_TRUE(app.backend.shown(17, "Steuercodes          150 Perforation"));
  EXPECT_EQ(driver().printStart, 255);
  EXPECT_EQ(driver().paperLength, 200);
  EXPECT_EQ(driver().perforation, 150);

  // 12 typed over 255: the ruler is whole again; 300 is kept within its byte.
  app.backend.frames.clear();
  enter(2);
  number(12);
  enter();
  number(300);
  enter(2);
  escape();
  escape();
  escape();
  EditPrinterDriver(print);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(app.backend.shown(7, "\xC3\xC4\xC4\xC4\xC4" "12\xC4"));
  EXPECT_EQ(driver().printStart, 12);
  EXPECT_EQ(driver().paperLength, 255);
}

TEST_F(DriverEditorTest, SelectingADriverFile) {
  writeBytes("GOOD.PRN", driverFileBytes(boldDriver("Fine", kModeAscii)));
  std::string bad = driverFileBytes(boldDriver("Bad", kModeAscii));
  bad[9] = 7;
  writeBytes("ZBAD.PRN", bad);

  // The first file of the list.
  app.backend.keys({keys::kDown, keys::kEnter});
  app.ok();
  SelectPrinterDriver(print);
  EXPECT_TRUE(app.backend.shownAnywhere(
      "Bitte w\x84hlen Sie eine Drucker-Datei aus. [ESC] f\x81r Textdrucker"));
  EXPECT_TRUE(app.backend.shownAnywhere("Steuercodes \"Fine\" geladen"));
  EXPECT_EQ(print.PrinterDriverName(), "GOOD");
  EXPECT_EQ(print.outputTarget(), "Fine.ASC");

  // A damaged one: it says so, and the default driver is active.
  app.backend.keys({keys::kEnd, keys::kEnter});
  app.ok();
  app.ok();
  SelectPrinterDriver(print);
  EXPECT_TRUE(app.backend.shownAnywhere("Fehler beim Laden. LPT1 als Textdrucker angew\x84hlt"));
  EXPECT_TRUE(driver().name.empty());
  EXPECT_EQ(print.PrinterDriverName(), "");
  EXPECT_EQ(print.outputTarget(), "LPT1");

  // Escape: the default driver too.
  ASSERT_TRUE(print.LoadPrinterDriver("GOOD"));
  escape();
  enter();
  SelectPrinterDriver(print);
  EXPECT_TRUE(
      app.backend.shownAnywhere("ESC gedr\x81"
                                "ckt -> LPT1 als Textdrucker angew\x84hlt"));
  EXPECT_EQ(print.PrinterDriverName(), "");
  EXPECT_EQ(print.outputTarget(), "LPT1");
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.console.windowDepth(), 0);
}

}  // namespace
}  // namespace plattero::print
