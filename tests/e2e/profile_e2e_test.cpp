// A user's choices survive between runs in a real terminal: a colour and a
// switch changed in Setup, the program ended and started again, and the
// same card file opens on the same card with the same settings. F1 and the
// calendar are looked at on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The last line of a screen capture.
std::string lastLine(const std::string& screen) {
  std::istringstream in(screen);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

class ProfileEndToEnd : public ::testing::Test {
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

  std::string command() const {
    return "cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
           "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600";
  }
  static void enterCard(TmuxSession& tmux, const std::string& key, const std::string& artist) {
    tmux.type(key);
    tmux.sendKeys({"Enter"});
    tmux.type(artist);
    tmux.sendKeys({"Escape"});
  }
  static void quit(TmuxSession& tmux) {
    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  }

  fs::path dir_;
};

TEST_F(ProfileEndToEnd, SetupChangesAndTheLastCardSurviveARestart) {
  {
    TmuxSession tmux(command(), 80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    enterCard(tmux, "ABBA", "Abba");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();
    tmux.sendKeys({"F4"});
    enterCard(tmux, "CAN", "Can");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (2/0)")) << tmux.capture();
    tmux.sendKeys({"F4"});
    enterCard(tmux, "BEE GEES", "Bee Gees");
    ASSERT_TRUE(tmux.waitFor("PLATTERO (3/0)")) << tmux.capture();

    // F1 on the idle bar explains the menu Datei.
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(" Men\xC3\xBC Datei ")) << tmux.capture();
    tmux.sendKeys({"Escape"});

    // Setup: the clock on, the foot line blue on grey.
    tmux.sendKeys({"M-s"});
    ASSERT_TRUE(
        tmux.waitFor("Kartengr\xC3\xB6\xC3\x9F"
                     "e 24"))
        << tmux.capture();
    tmux.sendKeys({"u"});
    ASSERT_TRUE(tmux.waitFor("Uhr           \xE2\x88\x9A")) << tmux.capture();
    tmux.sendKeys({"f"});
    ASSERT_TRUE(tmux.waitFor("Vordergrund :  0")) << tmux.capture();
    tmux.sendKeys({"Right"});
    ASSERT_TRUE(tmux.waitFor("Vordergrund :  1")) << tmux.capture();
    tmux.sendKeys({"e"});
    ASSERT_TRUE(tmux.waitUntil([&] {
      return tmux.capture().find("Vordergrund") == std::string::npos;
    })) << tmux.capture();
    tmux.sendKeys({"Escape"});
    quit(tmux);
  }

  const std::string profile = fileBytes(dir_ / "PLATTERO.PRO");
  EXPECT_EQ(profile.substr(0, 29), "Plattero 1.00 Profildatei\r\n\r\n");
  EXPECT_NE(profile.find("\r\n.WORKFILE:PLATTERO\r\n.CARDKEY :BEE GEES\r\n.BACKCHAR:176\r\n"),
            std::string::npos)
      << profile;
  EXPECT_NE(profile.find("\r\n.FUSSFORE:1\r\n.FUSSBACK:7\r\n"), std::string::npos) << profile;
  EXPECT_NE(profile.find("\r\n.UHR:     1\r\n"), std::string::npos) << profile;
  EXPECT_FALSE(fs::exists(dir_ / "PLATTERO.PRO.tmp"));

  TmuxSession tmux(command(), 80, 25);
  ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
  tmux.sendKeys({"Enter"});
  // The card looked at last, not the first one.
  ASSERT_TRUE(tmux.waitFor("MatchCode: BEE GEES")) << tmux.capture();
  // The clock runs in the corner; the foot line is blue.
  ASSERT_TRUE(tmux.waitUntil([&] {
    const std::string top = tmux.capture().substr(0, 80);
    return top.size() == 80 && top[74] == ':' && top[77] == ':';
  })) << tmux.capture();
  EXPECT_NE(lastLine(tmux.captureWithColours()).find("\x1b[34"), std::string::npos)
      << lastLine(tmux.captureWithColours());
  tmux.sendKeys({"M-s"});
  ASSERT_TRUE(tmux.waitFor("Uhr           \xE2\x88\x9A")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitUntil([&] {
    return tmux.capture().find("Pulldownmen") == std::string::npos;
  })) << tmux.capture();

  // The calendar over everything, and closed again.
  tmux.sendKeys({"C-F6"});
  ASSERT_TRUE(tmux.waitFor("So  Mo  Di  Mi  Do  Fr  Sa")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("ESC schlie\xC3\x9Ft den Kalender"), std::string::npos);
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor("PLATTERO (3/0)")) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("So  Mo  Di"), std::string::npos);
  quit(tmux);
}

}  // namespace
}  // namespace plattero::e2e
