// The print jobs: card images from the screen, all and marked cards, and
// the title list with its page layout, compared byte for byte.
#include "print/print_jobs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cards/card_commands.h"
#include "cards/marks.h"
#include "print/print_app.h"
#include "shell/command_line.h"
#include "shell/lifecycle.h"
#include "shell/work_card_file.h"

namespace plattero::print {
namespace {

using namespace std::string_literals;
using shell::CardSet;
using storage::CardRecord;
using testing::PrintApp;
using testing::readBytes;
using testing::setCodes;
namespace keys = toolkit::keys;

const std::string kCrLf = "\r\n";
const std::string kHeader = "Interpret                               Titel";
const std::string kRule = std::string(39, '-') + " " + std::string(45, '-');

std::string blankLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kCrLf;
  return s;
}

std::string pad(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

class PrintJobsTest : public ::testing::Test {
 protected:
  PrintJobsTest() {
    // A text driver: the output file LIST.TXT, no control sequences.
    PrinterDriver d = defaultPrinterDriver();
    d.name.assign("LIST");
    d.outputMode = kModeText;
    app.use(d);
    app.openWith({});
  }

  // Adds a card with artist and title; the first one added becomes current.
  void add(const std::string& key, const std::string& artist, const std::string& title,
           bool marked = false) {
    CardRecord card{};
    storage::clearCard(card);
    card.matchCode.assign(key);
    card.artist.assign(artist);
    card.title.assign(title);
    std::string k = key;
    app.ctx.engine.AddCard(app.ctx.WorkCardFile, card, k);
    if (marked) cards::MarkCard(app.ctx, card);
  }

  // Cards K001 ... with artist "Artist n" and title "Title n".
  void addNumbered(int count) {
    for (int i = 1; i <= count; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "K%03d", i);
      add(key, "Artist " + std::to_string(i), "Title " + std::to_string(i));
    }
  }

  std::string line(int i) {
    return pad("Artist " + std::to_string(i), 39) + " " + pad("Title " + std::to_string(i), 39) +
           kCrLf;
  }

  void makeCurrent(const std::string& key) {
    app.ctx.state.CurrentCard.matchCode.assign(key);
    cards::rereadCurrentCard(app.ctx);
    app.ctx.commands.showCurrentCard(app.ctx);
  }

  PrintApp app;
  PrintModule& print = *app.print;
};

TEST_F(PrintJobsTest, ListPagesAtPaperLength72) {
  addNumbered(70);
  makeCurrent("K007");
  PrintCardList(print, CardSet::All);
  std::string page1 = blankLines(3) + kHeader + kCrLf + kRule + kCrLf;
  for (int i = 1; i <= 64; ++i) page1 += line(i);
  page1 += blankLines(3);
  std::string page2 = blankLines(3) + kHeader + kCrLf + kRule + kCrLf;
  for (int i = 65; i <= 70; ++i) page2 += line(i);
  EXPECT_EQ(readBytes("LIST.TXT"), page1 + page2);
  EXPECT_TRUE(app.backend.shownAnywhere("- Ausdruck einer Liste -"));
  EXPECT_TRUE(app.backend.shownAnywhere("Karte Nr.: 1 "));
  EXPECT_TRUE(app.backend.shownAnywhere("Karte Nr.: 70"));
  EXPECT_FALSE(app.backend.shownAnywhere("Karte Nr.: 71"));
  EXPECT_FALSE(app.ctx.dialogs.infoWindow.isOpen());
  EXPECT_EQ(app.currentKey(), "K007");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST_F(PrintJobsTest, ShortPaperAndMarginAndCutFields) {
  // Paper length 11: 3 cards a page. The margin goes before driver lines,
  // not before blank lines.
  print.driver().paperLength = 11;
  print.driver().printStart = 2;
  add("A", std::string(45, 'x'), "T.BF");  // an artist of 45 is cut to 39
  add("B", "b", "");
  add("C", "c", "c");
  add("D", "d", "d");
  PrintCardList(print, CardSet::All);
  const std::string m = "  ";
  const std::string expected =
      blankLines(3) + m + kHeader + kCrLf + m + kRule + kCrLf + m + std::string(39, 'x') + " " +
      pad("T.BF", 39) + kCrLf + m + pad("b", 39) + " " + pad("", 39) + kCrLf + m + pad("c", 39) +
      " " + pad("c", 39) + kCrLf + blankLines(3) + blankLines(3) + m + kHeader + kCrLf + m + kRule +
      kCrLf + m + pad("d", 39) + " " + pad("d", 39) + kCrLf;
  EXPECT_EQ(readBytes("LIST.TXT"), expected);

  // Paper length 10 or less: one line per card, nothing else.
  print.driver().paperLength = 10;
  print.driver().printStart = 0;
  print.OpenPrinterOutput();
  app.fresh();
  PrintCardList(print, CardSet::All);
  EXPECT_EQ(readBytes("LIST.TXT"), std::string(39, 'x') + " " + pad("T.BF", 39) + kCrLf +
                                       pad("b", 39) + " " + pad("", 39) + kCrLf + pad("c", 39) +
                                       " " + pad("c", 39) + kCrLf + pad("d", 39) + " " +
                                       pad("d", 39) + kCrLf);
}

TEST_F(PrintJobsTest, EmptyCardFilePrintsNothing) {
  PrintCardList(print, CardSet::All);
  PrintCards(print, CardSet::All);
  EXPECT_EQ(readBytes("LIST.TXT"), "");
}

TEST_F(PrintJobsTest, MarkedCardsAndASecondRunAppended) {
  print.driver().paperLength = 5;
  add("A", "a", "1");
  add("B", "b", "2", true);
  add("C", "c", "3");
  add("D", "d", "4", true);
  PrintCardList(print, CardSet::Marked);
  PrintCardList(print, CardSet::Marked);
  const std::string once =
      pad("b", 39) + " " + pad("2", 39) + kCrLf + pad("d", 39) + " " + pad("4", 39) + kCrLf;
  EXPECT_EQ(readBytes("LIST.TXT"), once + once);
}

TEST_F(PrintJobsTest, EscapeEndsTheList) {
  print.driver().paperLength = 5;
  addNumbered(5);
  app.backend.key(keys::kEscape);  // typed while the first card prints
  app.backend.key(keys::kEnter);   // "Ausdruck vom Benutzer abgebrochen"
  PrintCardList(print, CardSet::All);
  EXPECT_TRUE(app.backend.shownAnywhere("Ausdruck vom Benutzer abgebrochen"));
  EXPECT_EQ(readBytes("LIST.TXT"), line(1));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(PrintJobsTest, AWriteErrorEndsTheListWithOneBox) {
  ::setenv("PLATTERO_LPT1", "/dev/full", 1);
  print.driver().outputMode = kModeLpt1;
  print.OpenPrinterOutput();
  app.fresh();
  addNumbered(3);
  app.backend.key(keys::kEnter);  // the one error box
  PrintCardList(print, CardSet::All);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_FALSE(app.backend.shownAnywhere("Karte Nr.: 2"));
  EXPECT_FALSE(app.ctx.dialogs.infoWindow.isOpen());
}

// PLATTERO_PRINT_CHARSET=utf-8: the list in UTF-8 with LF line ends, the
// blank lines of its pages too.
TEST_F(PrintJobsTest, AListInUtf8HasLfLineEnds) {
  ::setenv("PLATTERO_PRINT_CHARSET", "UTF-8", 1);
  const std::shared_ptr<PrintModule> utf8 = registerPrintCommands(app.ctx);
  ::unsetenv("PLATTERO_PRINT_CHARSET");
  utf8->driver() = print.driver();
  utf8->driver().paperLength = 11;
  utf8->OpenPrinterOutput();
  add("A", "M\x81ller", "Gr\x81\xE1" "e");
  PrintCardList(*utf8, CardSet::All);
  const std::string expected = "\n\n\n" + kHeader + "\n" + kRule + "\n" + "M\xC3\xBCller" + std::string(33, ' ') +
                               " Gr\xC3\xBC\xC3\x9F" "e" + std::string(34, ' ') + "\n";
  EXPECT_EQ(readBytes("LIST.TXT"), expected);
  EXPECT_TRUE(utf8->utf8Output());
  EXPECT_FALSE(print.utf8Output());
}

// What a card image of the screen's card window prints: Elite on, rows 4
// to 22 of columns 4 to 77 without trailing blanks, Elite off, empty lines.
std::string imageOfScreen(PrintApp& app, int emptyLines) {
  std::string s = "\x1bM";
  for (int row = 4; row <= 22; ++row) {
    std::string text = app.text(4, row, 74);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    s += text + kCrLf;
  }
  return s + "\x1bP" + blankLines(emptyLines);
}

class CardImageTest : public PrintJobsTest {
 protected:
  CardImageTest() {
    PrinterDriver& d = print.driver();
    d.name.assign("IMG");
    d.outputMode = kModeAscii;
    setCodes(d, 2, {27, 'M'});
    setCodes(d, 3, {27, 'P'});
    setCodes(d, 8, {27, 'E'});
    setCodes(d, 16, {'<'});
    setCodes(d, 17, {'>'});
    print.OpenPrinterOutput();
    app.fresh();
  }
};

TEST_F(CardImageTest, CurrentCardAtEveryCardSize) {
  add("ABBA", "Abba", "Arrival");
  makeCurrent("ABBA");
  for (int size : {24, 20, 19, 18, 5}) {
    SCOPED_TRACE(size);
    app.ctx.settings.cardSize = static_cast<std::uint8_t>(size);
    print.OpenPrinterOutput();
    app.fresh();
    PrintCurrentCard(print);
    const std::string image = imageOfScreen(app, std::max(0, size - 18));
    EXPECT_EQ(readBytes("IMG.ASC"), image);
    // card size + 1 lines in all (19 rows at least)
    EXPECT_EQ(std::count(image.begin(), image.end(), '\n'), std::max(19, size + 1));
  }
  EXPECT_NE(readBytes("IMG.ASC").find("ABBA"), std::string::npos);
}

TEST_F(CardImageTest, MarkupAndControlCharactersInFields) {
  add("K1", ".BFLoud", "bell\x10");
  makeCurrent("K1");
  PrintCurrentCard(print);
  const std::string out = readBytes("IMG.ASC");
  EXPECT_NE(out.find("\x1b"
                     "ELoud"),
            std::string::npos);
  EXPECT_EQ(out.find(".BF"), std::string::npos);
  EXPECT_NE(out.find("bell<\x10>"), std::string::npos);
}

TEST_F(CardImageTest, AllAndMarkedCardsOneImageEach) {
  add("A1", "first", "");
  add("B2", "second", "", true);
  add("C3", "third", "", true);
  makeCurrent("A1");
  PrintCards(print, CardSet::All);
  std::string out = readBytes("IMG.ASC");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x1b'), 6);  // Elite on and off per card
  EXPECT_LT(out.find("first"), out.find("second"));
  EXPECT_LT(out.find("second"), out.find("third"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 * 25);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Drucke Karte Nr. 3");
  EXPECT_EQ(app.currentKey(), "A1");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_NE(app.row(4).find("A1"), std::string::npos);  // shown again

  print.OpenPrinterOutput();
  app.fresh();
  PrintCards(print, CardSet::Marked);
  out = readBytes("IMG.ASC");
  EXPECT_EQ(out.find("first"), std::string::npos);
  EXPECT_NE(out.find("second"), std::string::npos);
  EXPECT_NE(out.find("third"), std::string::npos);
  EXPECT_EQ(app.currentKey(), "A1");
}

TEST_F(CardImageTest, EscapeInThePrinterBoxEndsTheCards) {
  print.driver().outputMode = kModeLpt1;
  print.OpenPrinterOutput();
  app.fresh();
  addNumbered(3);
  makeCurrent("K001");
  // The printer goes off-line after the first card's rows.
  int queries = 0;
  app.platform.printerStatusHook = [&](int) -> std::uint8_t {
    return ++queries > 48 ? 0x08 : 0x90;
  };
  app.backend.key(keys::kEscape);
  PrintCards(print, CardSet::All);
  const std::string out = readBytes("LPT1");
  EXPECT_NE(out.find("K001"), std::string::npos);
  EXPECT_EQ(out.find("K002"), std::string::npos);
  EXPECT_EQ(app.currentKey(), "K001");
  EXPECT_TRUE(app.backend.shownAnywhere("Druckerfehler"));
}

// The menu: the pulled-down menu is out of the way while the card window
// is printed and while the checks show their boxes.
TEST(PrintMenu, PrintsTheCardWithoutTheMenuAndChecksMarksFirst) {
  PrintApp app;
  app.openWith({"ABBA", "QUEEN"});
  shell::CloseWorkCardFile(app.ctx);
  PrinterDriver d = defaultPrinterDriver();
  d.name.assign("MENU");
  d.outputMode = kModeText;
  app.use(d);

  app.ok();                                                            // the about box
  app.backend.keys({toolkit::altLetter('A'), toolkit::Key::ch('k')});  // Karteikarte
  app.backend.idle(1);
  // Item 4 without marks: the message, no printer check, nothing printed.
  app.backend.keys({keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
  app.ok();
  app.backend.idle(1);
  app.backend.keys({keys::kEscape, keys::kAltX});
  app.backend.idle(1);
  app.backend.key(keys::kEnter);  // the closing box
  std::ostringstream errors;
  EXPECT_EQ(shell::runApplication(app.ctx, shell::CommandLine{}, errors), 0);
  EXPECT_TRUE(app.backend.scriptEmpty());
  const std::string out = readBytes("MENU.TXT");
  EXPECT_NE(out.find("ABBA"), std::string::npos);
  EXPECT_EQ(out.find("Karteikarte"), std::string::npos);  // the menu was not printed
  EXPECT_EQ(out.find("Liste der Titel"), std::string::npos);
  // The marks check's box stands on the screen without the menu, never over it.
  const auto messageShown = [&](bool withMenu) {
    return app.backend.anyFrame([&](const auto& frame) {
      bool message = false, menu = false;
      for (const std::string& row : frame) {
        message = message || row.find("Es sind keine Karten markiert!") != std::string::npos;
        menu = menu || row.find("Alle Karten drucken") != std::string::npos;
      }
      return message && menu == withMenu;
    });
  };
  EXPECT_TRUE(messageShown(false));
  EXPECT_FALSE(messageShown(true));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
}

}  // namespace
}  // namespace plattero::print
