// Printing in a real terminal: the shipped dot-matrix driver is chosen in
// Setup and the current card is printed through a "|command" printer port;
// the command's file holds the card with its markup turned into codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
// The printer driver lies beside the program binary; the test skips itself unless both exist.
const std::string kDriver = std::string(PLATTERO_BIN_DIR) + "/NADEL.PRN";

// Binary mode keeps the CR LF pairs and escape bytes exactly as written. A file that cannot be
// opened gives an empty string.
std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(PrintEndToEnd, ChoosesTheShippedDriverAndPrintsTheCardToACommand) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kPlattero) || !fs::exists(kDriver)) GTEST_SKIP() << "plattero is not built";
  // mkdtemp overwrites the six X in place, so the template must be a modifiable string; afterwards
  // it holds the real folder name.
  std::string templ = (fs::temp_directory_path() / "plattero-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  fs::copy_file(kDriver, dir / "NADEL.PRN");
  {
    // The single quotes hand the bar and the redirection to the program as plain text instead of
    // letting this shell act on them. The relative output name lands in the test folder because of
    // the cd. The final sleep keeps the pane open so that the ENDE line can still be captured.
    TmuxSession tmux("cd " + shellQuote(dir.string()) + " && TERM=xterm " +
                         "PLATTERO_LPT1='|cat > gedruckt.out' " + shellQuote(kPlattero) +
                         "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600",
                     80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("A C H T U N G !")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    tmux.type("ABBA");
    tmux.sendKeys({"Enter"});
    // The .BF and .EF around the name must come out as ESC E and ESC F in the printed bytes
    // checked below.
    tmux.type(".BFAbba.EF");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("PLATTERO (1/0)")) << tmux.capture();

    // Setup, "Drucker": the pick list of *.PRN; the driver is the one file.
    tmux.sendKeys({"M-s"});
    ASSERT_TRUE(tmux.waitFor("Steuercodes")) << tmux.capture();
    tmux.sendKeys({"d"});
    ASSERT_TRUE(tmux.waitFor("NADEL.PRN")) << tmux.capture();
    tmux.sendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.waitFor("Steuercodes \"NADEL\" geladen")) << tmux.capture();
    tmux.sendKeys({"Enter", "Escape"});
    ASSERT_TRUE(tmux.waitFor("Drucker:NADEL")) << tmux.capture();

    // Ausdrucken, "Karteikarte".
    tmux.sendKeys({"Escape", "M-a"});
    ASSERT_TRUE(tmux.waitFor("Alle Karten drucken")) << tmux.capture();
    tmux.sendKeys({"k"});
    // The shell creates the output file before cat has written to it, so existence alone would be
    // too early a signal. The contents are compared only after the program has ended.
    ASSERT_TRUE(tmux.waitUntil([&] {
      return fs::exists(dir / "gedruckt.out") && bytesOf(dir / "gedruckt.out").size() > 100;
    })) << tmux.capture();
    tmux.sendKeys({"Escape", "M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  }
  const std::string out = bytesOf(dir / "gedruckt.out");
  EXPECT_EQ(out.substr(0, 2), "\x1bM");  // Elite on
  EXPECT_NE(out.find("MatchCode: ABBA\r\n"), std::string::npos);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // \x1b would swallow EAbba as well. M and P are no hex digits, so the other codes need no split.
  EXPECT_NE(out.find("Interpret...: \x1b"
                     "EAbba\x1b"
                     "F\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\x1bP\r\n"), std::string::npos);  // Elite off, then empty lines
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace plattero::e2e
