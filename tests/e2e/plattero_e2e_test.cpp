// plattero in a real terminal: start in an empty folder, the about box, the
// way out with Alt-X or a hang-up, the card files on disk and the terminal
// given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/tmux_session.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPlattero = std::string(PLATTERO_BIN_DIR) + "/plattero";

std::string fileBytes(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PlatteroEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // plattero in the folder under `term`, its process id in plattero.pid;
  // the shell stays afterwards to show the exit status.
  std::string command(const std::string& term, const std::string& args = "") const {
    return "cd " + shellQuote(dir_.string()) + " && TERM=" + term + " sh -c " +
           shellQuote("echo $$ > plattero.pid; exec " + shellQuote(kPlattero) + args) +
           "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600";
  }

  // From the start to the menu: the about box, the first-card prompt of
  // the empty card file and one card.
  static void startAndEnterACard(TmuxSession& tmux) {
    ASSERT_TRUE(tmux.waitFor("P L A T T E R O")) << tmux.capture();
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    EXPECT_TRUE(tmux.waitFor("Bytes RAM frei")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    // The OK box drops keys typed while it closes: wait for the field.
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    tmux.type("ABBA");
    tmux.sendKeys({"Enter"});
    tmux.type("Abba");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();
  }

  // The program has ended with `status` and given the terminal back as found.
  void expectRestored(TmuxSession& tmux, int status = 0) {
    ASSERT_TRUE(tmux.waitFor("ENDE rc=" + std::to_string(status) + "\n")) << tmux.capture();
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.display("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
    // The banner went to the normal screen before the program took over.
    EXPECT_NE(tmux.capture().find("Plattero  Version 1.00"), std::string::npos) << tmux.capture();
  }

  // The card reached the data file and its key the card index, and the
  // header on disk counts exactly one card in use (it is written at close).
  void expectCardOnDisk() {
    const std::string dat = fileBytes(dir_ / "PLATTERO.DAT");
    ASSERT_GE(dat.size(), 2u * 967u);
    EXPECT_EQ(dat.size() % 967, 0u);
    const std::int32_t slots = static_cast<std::int32_t>(dat.size() / 967);
    std::int32_t freeCount = 0;
    for (int i = 3; i >= 0; --i) freeCount = freeCount * 256 + static_cast<unsigned char>(dat[4 + i]);
    EXPECT_EQ(slots - freeCount - 1, 1);
    EXPECT_NE(dat.find("ABBA"), std::string::npos);
    EXPECT_NE(fileBytes(dir_ / "PLATTERO.MUS").find("ABBA"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "PLATTERO.TAG"), 1345u);
  }

  fs::path dir_;
};

TEST_F(PlatteroEndToEnd, StartsInAnEmptyFolderAndLeavesWithAltX) {
  struct Case {
    const char* term;
    int columns, rows;
  } cases[] = {{"xterm-256color", 80, 25}, {"screen", 80, 25}, {"vt100", 80, 25},
               {"xterm", 100, 50}};  // a taller terminal: the program keeps to 80 x 25
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.rows));
    for (const char* f : {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG"}) fs::remove(dir_ / f);
    TmuxSession tmux(command(c.term), c.columns, c.rows);
    startAndEnterACard(tmux);
    EXPECT_NE(tmux.capture().find("Datei   Karte   suchFunktionen"), std::string::npos);
    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    expectRestored(tmux);
    expectCardOnDisk();
  }
}

// In a locale whose character set is not UTF-8 (here the C locale's
// ASCII) the screen is drawn in that set: frames of "+", "-" and "|", "?"
// for what the set lacks, never a byte the terminal could take for a
// control code.
TEST_F(PlatteroEndToEnd, ALocaleWithoutUtf8GetsItsOwnCharacters) {
  TmuxSession tmux(command("xterm LC_ALL=C"), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste] best?tigen")) << tmux.capture();
  const std::string about = tmux.capture();
  EXPECT_NE(about.find("+-----------------------------------+"), std::string::npos) << about;
  EXPECT_NE(about.find("|        Die Kartei f?r Ihre        |"), std::string::npos) << about;
  for (unsigned char c : about) EXPECT_LT(c, 0x80) << about;
  startAndEnterACard(tmux);
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  expectRestored(tmux);
  expectCardOnDisk();
}

// A card file opened by mistake: Escape at the first-card prompt and
// "Nein" end the program normally, with the terminal given back and the
// empty card file left as it is.
TEST_F(PlatteroEndToEnd, EscapeAndNeinAtTheFirstCardPromptEndTheProgram) {
  TmuxSession tmux(command("xterm"), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("Erste Karteikarte erneut erfassen ?")) << tmux.capture();
  tmux.type("N");
  ASSERT_TRUE(tmux.waitFor("Programmende.")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  expectRestored(tmux);
  EXPECT_EQ(fs::file_size(dir_ / "PLATTERO.DAT"), 967u);
  EXPECT_EQ(fs::file_size(dir_ / "PLATTERO.MUS"), 1345u);
  EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.LCK"));
  EXPECT_TRUE(fs::exists(dir_ / "PLATTERO.PRO"));
}

TEST_F(PlatteroEndToEnd, HangUpClosesTheCardFileAndRestoresTheTerminal) {
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    for (const char* f : {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG"}) fs::remove(dir_ / f);
    TmuxSession tmux(command("xterm"), 80, 25);
    startAndEnterACard(tmux);
    const std::string pid = fileBytes(dir_ / "plattero.pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), sig), 0);
    expectRestored(tmux);
    EXPECT_EQ(tmux.capture().find("Auf Wiedersehen!"), std::string::npos);
    expectCardOnDisk();
    EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.LCK"));  // closed in order
  }
}

TEST_F(PlatteroEndToEnd, AStartAfterAKillRebuildsTheCardFileAndTellsTheUser) {
  {
    TmuxSession tmux(command("xterm"), 80, 25);
    startAndEnterACard(tmux);
    int count = 1;
    for (const char* key : {"BEE", "CAN", "DIO"}) {
      tmux.sendKeys({"F4"});
      tmux.type(key);
      tmux.sendKeys({"Enter"});
      tmux.type("x");
      tmux.sendKeys({"Escape"});
      ASSERT_TRUE(tmux.waitFor("PLATTERO (" + std::to_string(++count) + "/0)")) << tmux.capture();
    }
    tmux.sendKeys({"+"});
    ASSERT_TRUE(tmux.waitFor("PLATTERO (4/1)")) << tmux.capture();
    EXPECT_TRUE(fs::exists(dir_ / "PLATTERO.LCK"));
    const std::string pid = fileBytes(dir_ / "plattero.pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    // Nothing restores the terminal after a kill; wait until the process
    // is gone (its parent shell reaps it).
    for (int i = 0; i < 200 && ::kill(std::stoi(pid), 0) == 0; ++i) ::usleep(10'000);
    ASSERT_NE(::kill(std::stoi(pid), 0), 0);
  }
  EXPECT_TRUE(fs::exists(dir_ / "PLATTERO.LCK"));
  const std::string killedData = fileBytes(dir_ / "PLATTERO.DAT");

  TmuxSession tmux(command("xterm"), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("wurde nicht ordnungsgem\xC3\xA4\xC3\x9F geschlossen")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("PLATTERO.DA~, PLATTERO.MU~, PLATTERO.TA~"), std::string::npos);
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("4 Karten gefunden, davon 1 markiert.")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("PLATTERO (4/1)")) << tmux.capture();
  EXPECT_EQ(fileBytes(dir_ / "PLATTERO.DA~"), killedData);
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  expectRestored(tmux);
  EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.LCK"));
}

TEST_F(PlatteroEndToEnd, ASecondProgramDoesNotOpenAnOpenCardFile) {
  TmuxSession first(command("xterm"), 80, 25);
  startAndEnterACard(first);
  TmuxSession second("cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
                         "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600",
                     80, 25);
  ASSERT_TRUE(second.waitFor("Mit einer [Taste]")) << second.capture();
  second.sendKeys({"Enter"});
  ASSERT_TRUE(second.waitFor("anderen Plattero-Programm")) << second.capture();
  second.sendKeys({"Enter"});
  // Refused: a failure for the shell.
  ASSERT_TRUE(second.waitFor("ENDE rc=2")) << second.capture();
  // The first one works on undisturbed and closes its card file.
  first.sendKeys({"M-x"});
  ASSERT_TRUE(first.waitFor("Auf Wiedersehen!")) << first.capture();
  first.sendKeys({"Enter"});
  expectRestored(first);
  expectCardOnDisk();
  EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.LCK"));
}

TEST_F(PlatteroEndToEnd, CrashSignalsRestoreTheTerminalAndReportTheRuntimeError) {
  struct Case {
    int sig;
    const char* text;
  } cases[] = {{SIGSEGV, "Laufzeitfehler: 216 Programm gestoppt"},
               {SIGFPE, "Laufzeitfehler: 200 Programm gestoppt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    for (const char* f : {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG"}) fs::remove(dir_ / f);
    TmuxSession tmux(command("xterm"), 80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    const std::string pid = fileBytes(dir_ / "plattero.pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), c.sig), 0);
    expectRestored(tmux, 3);  // the status of a run-time error
    EXPECT_NE(tmux.capture().find(c.text), std::string::npos) << tmux.capture();
  }
}

TEST_F(PlatteroEndToEnd, HelpVersionAndUnknownOptionsEndWithoutTouchingAFile) {
  struct Case {
    const char* option;
    const char* text;    // in the output
    const char* status;  // the exit status
    bool onStderr;       // the text goes to standard error
  };
  const Case cases[] = {
      {"--help", "Aufruf: plattero", "rc=0", false},
      {"-h", "Aufruf: plattero", "rc=0", false},
      {"--version", "Plattero  Version 1.00", "rc=0", false},
      {"-x", "Aufruf: plattero", "rc=2", true},
      {"-H", "unbekannte Option -H", "rc=2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Standard output is thrown away, so what shows came from standard error.
    const std::string cmd = "cd " + shellQuote(dir_.string()) + " && " + shellQuote(kPlattero) + " " +
                            c.option + (c.onStderr ? " 2>&1 >/dev/null" : " 2>/dev/null") + "; echo rc=$?";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_NE(out.find(c.status), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir_)) << out;
  }
}

}  // namespace
}  // namespace plattero::e2e
