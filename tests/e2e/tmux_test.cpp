// The toolkit in a real terminal: toolkit-demo run in tmux under several
// TERM values (with and without colours), its menu, field and message window
// used by keys, ended by keys and by signals, and the terminal checked to be
// as it was before. The tests are named toolkit_e2e/... for ctest -R.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace plattero::e2e {
namespace {

const std::string kDemo = std::string(PLATTERO_BIN_DIR) + "/toolkit-demo";

// Runs the demo between two marker lines of the shell; the shell stays
// after it so that the restored terminal can be looked at.
std::string demoCommand(const std::string& env) {
  return "printf 'VORHER\\n'; env " + env + " " + shellQuote(kDemo) +
         "; printf 'NACHHER rc=%s\\n' \"$?\"; exec sleep 600";
}

// The pane shows the shell again: the alternate screen left, the cursor
// visible, the text from before the program there.
void expectRestored(TmuxSession& tmux, const std::string& what) {
  ASSERT_TRUE(tmux.waitFor("NACHHER rc=0")) << what << "\n" << tmux.capture();
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("VORHER"), std::string::npos) << what << "\n" << screen;
  EXPECT_EQ(screen.find("Toolkit-Demo"), std::string::npos) << what << "\n" << screen;
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0") << what;
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << what;
  EXPECT_EQ(tmux.display("#{mouse_any_flag}#{mouse_sgr_flag}"), "00") << what;
  EXPECT_EQ(tmux.display("#{wrap_flag}"), "1") << what;
}

// Line `row` (1-based) of a captured screen; empty past its end.
std::string screenLine(const std::string& screen, int row) {
  std::size_t begin = 0;
  for (int r = 1; r < row; ++r) {
    begin = screen.find('\n', begin);
    if (begin == std::string::npos) return {};
    ++begin;
  }
  return screen.substr(begin, screen.find('\n', begin) - begin);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Where the demo puts its line field: column 34, row 11 of the screen, which
// tmux counts from 0.
const std::string kFieldCursor = "33 10";

class TmuxTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

// Every key reaches the menu's command hook, which shows its code, whether
// the menu then acts on it or not.
TEST_P(TmuxTest, KeysReachTheProgramAndTheTerminalIsRestored) {
  const std::string env = GetParam();
  TmuxSession tmux(demoCommand(env));
  ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
  const std::string first = tmux.capture();
  EXPECT_NE(first.find("Toolkit-Demo"), std::string::npos);
  EXPECT_NE(first.find("Taste drücken"), std::string::npos) << first;  // code page 437 shown as UTF-8
  EXPECT_NE(first.find("╔"), std::string::npos);

  struct Step {
    std::vector<std::string> keys;  // tmux key names; empty: type `text`
    const char* text;
    const char* expected;
  } steps[] = {
      {{"F1"}, "", "Taste: 187 (erweitert) #1"},
      {{"Up"}, "", "Taste: 200 (erweitert) #2"},
      {{"C-Left"}, "", "Taste: 243 (erweitert) #3"},
      {{"F10"}, "", "Taste: 196 (erweitert) #4"},
      {{}, "ä", "Taste: 132 (Zeichen) \"ä\" #5"},
      {{"C-j"}, "", "Taste: 10 (Zeichen) #6"},
      {{"M-d"}, "", "Taste: 160 (erweitert) #7"},  // its menu is the current one: nothing else
      {{"Enter"}, "", "Taste: 13 (Zeichen) #8"},   // pulls the menu down
      {{"Down"}, "", "Taste: 208 (erweitert) #9"},
      {{"Escape"}, "", "Taste: 27 (Zeichen) #10"},  // closes the menu
  };
  for (const Step& step : steps) {
    if (step.keys.empty()) tmux.type(step.text);
    else tmux.sendKeys(step.keys);
    EXPECT_TRUE(tmux.waitFor(step.expected)) << env << ": " << step.expected << "\n" << tmux.capture();
  }
  tmux.sendKeys({"M-x"});
  expectRestored(tmux, env + ", Alt-X");
}

// The menu bar, a pulled-down menu, the line field and a message window as
// a user meets them.
TEST_P(TmuxTest, MenuFieldAndMessageWork) {
  const std::string env = GetParam();
  TmuxSession tmux(demoCommand(env));
  ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
  const std::string bar = screenLine(tmux.capture(), 1);
  EXPECT_EQ(bar, "  Datei   Hilfe") << env;  // tmux drops the blanks at the end

  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitUntil([&] { return startsWith(screenLine(tmux.capture(), 3), "│ Eingabe "); }))
      << env << "\n" << tmux.capture();
  const std::string pulled = tmux.capture();
  EXPECT_TRUE(startsWith(screenLine(pulled, 2), "┌──────────────┐")) << pulled;
  EXPECT_TRUE(startsWith(screenLine(pulled, 4), "│ Nachricht    │")) << pulled;
  EXPECT_TRUE(startsWith(screenLine(pulled, 5), "│ Ende   Alt-X │")) << pulled;
  EXPECT_TRUE(startsWith(screenLine(pulled, 6), "└──────────────┘")) << pulled;

  // "Eingabe" and "Ende" share their letter: the first of them is chosen.
  tmux.type("e");
  const auto cursor = [&] { return tmux.display("#{cursor_flag} #{cursor_x} #{cursor_y}"); };
  ASSERT_TRUE(tmux.waitUntil([&] { return cursor() == "1 " + kFieldCursor; }))
      << env << ": cursor " << cursor() << "\n" << tmux.capture();
  EXPECT_FALSE(startsWith(screenLine(tmux.capture(), 2), "┌")) << "the menu is hidden around the field";

  tmux.type("Käse für Bären");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("Wert: Käse für Bären")) << env << "\n" << tmux.capture();
  ASSERT_TRUE(tmux.waitFor("Ausgang: weiter")) << env << "\n" << tmux.capture();
  const std::string after = tmux.capture();
  EXPECT_NE(after.find("Eingabe:  Käse für Bären"), std::string::npos) << after;
  EXPECT_TRUE(startsWith(screenLine(after, 3), "│ Eingabe ")) << "the menu is down again\n" << after;
  EXPECT_TRUE(tmux.waitUntil([&] { return tmux.display("#{cursor_flag}") == "0"; })) << env;

  tmux.type("n");
  ASSERT_TRUE(tmux.waitFor("Eine Nachricht aus dem Demo.")) << env << "\n" << tmux.capture();
  const std::string message = tmux.capture();
  EXPECT_NE(message.find("Umlaute: äöü ÄÖÜ ß"), std::string::npos) << message;
  EXPECT_NE(message.find("═ OK ═"), std::string::npos) << message;
  tmux.sendKeys({"Space"});
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture().find("Nachricht aus") == std::string::npos; }))
      << env << "\n" << tmux.capture();
  EXPECT_NE(tmux.capture().find("Wert: Käse für Bären"), std::string::npos) << "restored beneath the message";

  // Alt and a title's letter switch to that menu, pulled down.
  tmux.sendKeys({"M-h"});
  ASSERT_TRUE(tmux.waitUntil([&] { return startsWith(screenLine(tmux.capture(), 3), "░░░░░░░░│ Info │"); }))
      << env << "\n" << tmux.capture();

  tmux.sendKeys({"M-x"});
  expectRestored(tmux, env + ", menu, field and message");
}

// Each way out of the program gives the terminal back.
TEST_P(TmuxTest, EveryWayOutRestoresTheTerminal) {
  const std::string env = GetParam();
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } waysOut[] = {
      {"Escape on the idle bar", {"Escape"}},
      {"Alt-X with a menu down", {"Enter", "M-x"}},
      {"the item Ende", {"Enter", "End", "Enter"}},
  };
  for (const auto& way : waysOut) {
    TmuxSession tmux(demoCommand(env));
    ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
    tmux.sendKeys(way.keys);
    expectRestored(tmux, env + ", " + way.what);
  }
}

INSTANTIATE_TEST_SUITE_P(toolkit_e2e, TmuxTest,
                         ::testing::Values("TERM=xterm-256color", "TERM=screen-256color", "TERM=linux",
                                           "TERM=xterm-256color NO_COLOR=1",
                                           "TERM=xterm-256color COLORTERM=truecolor"));

// The demo shows its process id; the signals go to it directly.
class TmuxSignalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TmuxSignalTest, EndingSignalRestoresTheTerminal) {
  TmuxSession tmux(demoCommand("TERM=xterm-256color"));
  ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
  const std::string screen = tmux.capture();
  const std::size_t at = screen.find("PID ");
  ASSERT_NE(at, std::string::npos);
  const int pid = std::stoi(screen.substr(at + 4));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  expectRestored(tmux, "signal " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(toolkit_e2e, TmuxSignalTest, ::testing::Values(SIGHUP, SIGTERM, SIGQUIT));

// Stopped from outside, the program gives the terminal back; continued, it
// takes it over again and draws its screen anew.
class TmuxStopTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TmuxStopTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  // With job control on, the program runs in a process group of its own
  // (in an orphaned group a stop would be ignored); the shell reports the
  // stop, waits for a line and then continues the program with fg.
  TmuxSession tmux("set -m; printf 'VORHER\\n'; env " + std::string(GetParam()) + " " + shellQuote(kDemo) +
                   "; printf 'GESTOPPT\\n'; read line; fg; printf 'NACHHER rc=%s\\n' \"$?\"; exec sleep 600");
  ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
  const std::string screen = tmux.capture();
  const int pid = std::stoi(screen.substr(screen.find("PID ") + 4));
  ASSERT_GT(pid, 1);

  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux.waitFor("GESTOPPT")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("VORHER"), std::string::npos) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");

  tmux.sendKeys({"Enter"});  // the shell's fg continues the program
  ASSERT_TRUE(tmux.waitFor("Toolkit-Demo")) << tmux.capture();
  EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitFor("Taste: 188 (erweitert) #1")) << "keys arrive raw again\n" << tmux.capture();
  tmux.sendKeys({"M-x"});
  expectRestored(tmux, "after a stop");
}

INSTANTIATE_TEST_SUITE_P(toolkit_e2e, TmuxStopTest, ::testing::Values("TERM=xterm-256color", "TERM=linux"));

}  // namespace
}  // namespace plattero::e2e
