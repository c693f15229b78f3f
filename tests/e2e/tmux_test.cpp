// The toolkit in a real terminal: toolkit-demo run in tmux under several
// TERM values, typed into, ended by keys and by signals, and the terminal
// checked to be as it was before.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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

class TmuxTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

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
      {{"Down"}, "", "Taste: 208 (erweitert) #3"},
      {{"C-Left"}, "", "Taste: 243 (erweitert) #4"},
      {{"F10"}, "", "Taste: 196 (erweitert) #5"},
      {{}, "ä", "Taste: 132 (Zeichen) \"ä\" #6"},
      {{"C-j"}, "", "Taste: 10 (Zeichen) #7"},
      {{"Enter"}, "", "Taste: 13 (Zeichen) #8"},
      {{"M-d"}, "", "Taste: 160 (erweitert) #9"},
  };
  for (const Step& step : steps) {
    if (step.keys.empty()) tmux.type(step.text);
    else tmux.sendKeys(step.keys);
    EXPECT_TRUE(tmux.waitFor(step.expected)) << env << ": " << step.expected << "\n" << tmux.capture();
  }
  tmux.sendKeys({"M-x"});
  expectRestored(tmux, env + ", Alt-X");
}

TEST_P(TmuxTest, EscapeEndsTheProgram) {
  const std::string env = GetParam();
  TmuxSession tmux(demoCommand(env));
  ASSERT_TRUE(tmux.waitFor("Taste: -")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  expectRestored(tmux, env + ", Escape");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxTest,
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

INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignalTest, ::testing::Values(SIGHUP, SIGTERM, SIGQUIT));

}  // namespace
}  // namespace plattero::e2e
