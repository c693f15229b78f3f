// The mouse in a real terminal: raw SGR reports typed into the pane click
// the menu, a list row, the dialogs' buttons and a field of the card form,
// and the terminal is left without mouse reporting and without stray
// reports at the shell, after the normal end and after the fatal window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tmux_session.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPlattero = std::string(PLATTERO_BIN_DIR) + "/plattero";

// The column (from 1, in characters) and row of `text` on the screen, or
// (0, 0) when it is not shown.
std::pair<int, int> positionOf(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row) {
    const std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    int col = 1;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    return {col, row};
  }
  return {0, 0};
}

class MouseEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-mouse-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // plattero in the folder, after the shell command `before` (may be
  // empty); the shell stays afterwards and shows what reached its input: a
  // line typed after the end, echoed between brackets.
  std::string command(const std::string& before = "") const {
    return "cd " + shellQuote(dir_.string()) + " && " + before + "TERM=xterm-256color " +
           shellQuote(kPlattero) +
           "; printf 'ENDE rc=%s\\n' \"$?\"; read -r line; printf '[%s]\\n' \"$line\"; exec sleep "
           "600";
  }

  // A press and release of the left button at a cell, as the terminal sends them.
  static void click(TmuxSession& tmux, int col, int row) {
    const std::string at = std::to_string(col) + ";" + std::to_string(row);
    tmux.type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  }
  // A click on the first place where `text` shows, once it shows.
  static void clickOn(TmuxSession& tmux, const std::string& text, int offset = 1) {
    ASSERT_TRUE(tmux.waitFor(text)) << text << "\n" << tmux.capture();
    const auto [col, row] = positionOf(tmux.capture(), text);
    click(tmux, col + offset, row);
  }

  // The terminal as the shell found it: no alternate screen, no mouse
  // reporting of any kind, and nothing of a report typed at the shell.
  // `status`: the program's exit status (1 after the engine's error window).
  static void expectLeftAsFound(TmuxSession& tmux, int status = 0) {
    ASSERT_TRUE(tmux.waitFor("ENDE rc=" + std::to_string(status))) << tmux.capture();
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(
        tmux.display("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag}"),
        "0000");
    tmux.type("x");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("]")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("[x]"), std::string::npos) << tmux.capture();
  }

  fs::path dir_;
};

TEST_F(MouseEndToEnd, ClicksOnTheMenuAListRowADialogAndAField) {
  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Bytes RAM frei")) << tmux.capture();
  EXPECT_EQ(tmux.display("#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag}"), "101");
  click(tmux, 40, 12);  // "Mit einer [Taste] bestätigen": a click does too
  ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
  clickOn(tmux, " OK ");
  ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
  tmux.type("ABBA");
  tmux.sendKeys({"Enter"});
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();

  // The foot line's "F4:Neu": a second card.
  clickOn(tmux, "F4:Neu");
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.display("#{cursor_flag}") == "1"; }))
      << tmux.capture();
  tmux.type("ZZTOP");
  tmux.sendKeys({"Enter"});
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("PLATTERO (2/0)")) << tmux.capture();

  // A menu title, then an item: Setup pulled down, "Info" chosen.
  clickOn(tmux, " Setup ");
  ASSERT_TRUE(tmux.waitFor("Kartengr")) << tmux.capture();
  clickOn(tmux, "Info  Shift-F10");
  ASSERT_TRUE(tmux.waitFor("Bytes RAM frei")) << tmux.capture();
  click(tmux, 40, 12);
  ASSERT_TRUE(tmux.waitFor("Informationsservice")) << tmux.capture();
  clickOn(tmux, " OK ");
  ASSERT_TRUE(tmux.waitUntil([&] {
    return tmux.capture().find("Informationsservice") == std::string::npos;
  })) << tmux.capture();
  click(tmux, 40, 20);  // beside the Setup menu, still down: it closes
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture().find("Kartengr") == std::string::npos; }))
      << tmux.capture();

  // A list row twice: the list of all cards, ZZTOP chosen with a double click.
  clickOn(tmux, "F10:Liste");
  ASSERT_TRUE(tmux.waitFor("Aufsteigend sortierte Karteikarten-Liste")) << tmux.capture();
  const auto [col, row] = positionOf(tmux.capture(), "ZZTOP");
  ASSERT_GT(row, 0) << tmux.capture();
  click(tmux, col, row);
  click(tmux, col, row);
  ASSERT_TRUE(tmux.waitUntil([&] {
    return tmux.capture().find("Karteikarten-Liste") == std::string::npos &&
           tmux.capture().find("MatchCode: ZZTOP") != std::string::npos;
  })) << tmux.capture();

  // A field: a double click on the carrier field of the idle form starts
  // editing there.
  click(tmux, 20, 9);
  click(tmux, 20, 9);
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.display("#{cursor_flag}") == "1"; }))
      << tmux.capture();
  EXPECT_EQ(tmux.display("#{cursor_x},#{cursor_y}"), "17,8");  // columns and rows from 0
  tmux.type("LP");
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.display("#{cursor_flag}") == "0"; }))
      << tmux.capture();
  EXPECT_NE(tmux.capture().find("Tontr\xc3\xa4ger...: LP"), std::string::npos) << tmux.capture();

  // A dialog's buttons: F8 asks, "Nein" keeps the card, "Ja" deletes it.
  clickOn(tmux, "F8:L\xc3\xb6schen");
  clickOn(tmux, " Nein ");
  ASSERT_TRUE(tmux.waitUntil([&] {
    return tmux.capture().find("Aktuelle Karte") == std::string::npos;
  })) << tmux.capture();
  EXPECT_NE(tmux.capture().find("PLATTERO (2/0)"), std::string::npos) << tmux.capture();
  clickOn(tmux, "F8:L\xc3\xb6schen");
  clickOn(tmux, " Ja ");
  ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();

  // The end: the closing box takes a click too.
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  click(tmux, 34, 16);
  expectLeftAsFound(tmux);
}

// A double click acts once: its second press, which comes after the first
// one answered a dialog or chose a menu item, acts on nothing that stands
// there afterwards (the next card, the foot line's "F8:Löschen").
TEST_F(MouseEndToEnd, ADoubleClickActsOnce) {
  {
    std::ofstream(dir_ / "karten.csv", std::ios::binary)
        << "matchCode\r\nANNA\r\nBERTA\r\nCLARA\r\nDORA\r\nEMMA\r\n";
  }
  TmuxSession tmux(command(shellQuote(kPlattero) + " --import karten.csv >/dev/null && "), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Bytes RAM frei")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("PLATTERO (5/0)")) << tmux.capture();
  const auto doubleClickOn = [&](const std::string& text, int offset) {
    ASSERT_TRUE(tmux.waitFor(text)) << text << "\n" << tmux.capture();
    const auto [col, row] = positionOf(tmux.capture(), text);
    const std::string at = std::to_string(col + offset) + ";" + std::to_string(row);
    const std::string click = "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
    tmux.type(click + click);
  };

  // F10 after a double click: the list opens only when nothing else (a
  // question, the card form's editing) took the second press.
  const auto listOpensAfterIt = [&] {
    tmux.sendKeys({"F10"});
    EXPECT_TRUE(tmux.waitFor("Karteikarten-Liste")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("Aktuelle Karte"), std::string::npos) << tmux.capture();
    tmux.sendKeys({"Escape"});
    EXPECT_TRUE(tmux.waitUntil([&] {
      return tmux.capture().find("Karteikarten-Liste") == std::string::npos;
    })) << tmux.capture();
  };

  // "Ja" of the question: one card goes, no editing starts on the next.
  tmux.sendKeys({"F8"});
  doubleClickOn(" Ja ", 1);
  listOpensAfterIt();
  EXPECT_NE(tmux.capture().find("PLATTERO (4/0)"), std::string::npos) << tmux.capture();

  // The item "Löschen" of the menu Karte deletes without a question: once.
  clickOn(tmux, " Karte ");
  doubleClickOn("L\xc3\xb6schen       DEL, F8", 2);
  listOpensAfterIt();
  EXPECT_NE(tmux.capture().find("PLATTERO (3/0)"), std::string::npos) << tmux.capture();
  tmux.sendKeys({"Escape"});

  // "Abbrechen" of a search's choices ends it; the foot line's
  // "F8:Löschen", at the same place afterwards, is not clicked.
  clickOn(tmux, " suchFunktionen ");
  clickOn(tmux, "nach Inhalt im MatchCode");
  ASSERT_TRUE(tmux.waitFor("Suchwort im MatchCode")) << tmux.capture();
  tmux.type("A");
  tmux.sendKeys({"Enter"});
  doubleClickOn("Abbrechen", 1);
  listOpensAfterIt();
  EXPECT_NE(tmux.capture().find("PLATTERO (3/0)"), std::string::npos) << tmux.capture();

  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  expectLeftAsFound(tmux);
}

TEST_F(MouseEndToEnd, TheFatalWindowLeavesTheTerminalAsFound) {
  {
    TmuxSession first(command(), 80, 25);
    ASSERT_TRUE(first.waitFor("Mit einer [Taste]")) << first.capture();
    first.sendKeys({"Enter"});
    ASSERT_TRUE(first.waitFor("A C H T U N G !")) << first.capture();
    first.sendKeys({"Enter"});
    ASSERT_TRUE(first.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << first.capture();
    first.type("ABBA");
    first.sendKeys({"Enter"});
    first.sendKeys({"Escape"});
    ASSERT_TRUE(first.waitFor("PLATTERO (1/0)")) << first.capture();
    first.sendKeys({"M-x"});
    ASSERT_TRUE(first.waitFor("Auf Wiedersehen!")) << first.capture();
    first.sendKeys({"Enter"});
    ASSERT_TRUE(first.waitFor("ENDE rc=0")) << first.capture();
  }
  // A card index too short for its header: the engine's fatal window.
  fs::resize_file(dir_ / "PLATTERO.MUS", 100);
  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  click(tmux, 40, 12);
  ASSERT_TRUE(tmux.waitFor("E!")) << tmux.capture();
  click(tmux, 40, 5);  // the fatal window waits for a key or a click
  ASSERT_TRUE(tmux.waitFor("Datenverwaltungs-Fehler")) << tmux.capture();
  click(tmux, 5, 5);  // beside " OK ": nothing
  clickOn(tmux, " OK ");
  expectLeftAsFound(tmux, 1);
}

// The profile's ".MAUS:    0" gives the relative mouse of old (movement
// reported too); PLATTERO_MOUSE=1 wins over it for one run and leaves it in
// the profile. Ctrl-Z stops the program with the mouse off and fg takes the
// terminal again in the mode that was in force.
TEST_F(MouseEndToEnd, ProfileKeyEnvironmentAndCtrlZ) {
  const struct {
    const char* environment;
    const char* flagsRunning;  // standard, all-motion, SGR
  } cases[] = {{"", "011"}, {"PLATTERO_MOUSE=1 ", "101"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    for (const char* f : {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG", "PLATTERO.PRO"})
      fs::remove(dir_ / f);
    {
      std::ofstream(dir_ / "PLATTERO.PRO", std::ios::binary)
          << "Plattero 1.00 Profildatei\r\n\r\n.MAUS:    0\r\n";
    }
    TmuxSession tmux("set -m; cd " + shellQuote(dir_.string()) + " && " + c.environment +
                         "TERM=xterm-256color " + shellQuote(kPlattero) +
                         "; printf 'GESTOPPT\\n'; read -r line; fg; printf 'ENDE rc=%s\\n' \"$?\"; "
                         "exec sleep 600",
                     80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    tmux.type("ABBA");
    tmux.sendKeys({"Enter", "Escape"});
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();
    const std::string flags = "#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag}";
    EXPECT_EQ(tmux.display(flags), c.flagsRunning);

    tmux.sendKeys({"C-z"});
    ASSERT_TRUE(tmux.waitFor("GESTOPPT")) << tmux.capture();
    EXPECT_EQ(tmux.display("#{alternate_on}#{mouse_any_flag}"), "00");
    tmux.sendKeys({"Enter"});  // fg
    ASSERT_TRUE(tmux.waitUntil([&] { return tmux.display("#{alternate_on}") == "1"; }))
        << tmux.capture();
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();
    EXPECT_EQ(tmux.display(flags), c.flagsRunning);

    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
    EXPECT_EQ(tmux.display("#{mouse_any_flag}"), "0");
    std::ifstream profile(dir_ / "PLATTERO.PRO", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(profile)), {});
    EXPECT_NE(bytes.find(".FLUSH   :0\r\n.MAUS:    0\r\n"), std::string::npos) << bytes;
  }
}

}  // namespace
}  // namespace plattero::e2e
