// plattero-restore in a real terminal: a rebuild that runs into an engine
// failure shows the error window over the program's output, waits for a
// key, gives the terminal back with the output as it was, and ends with a
// status that says nothing was restored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"

namespace plattero::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kRestore = std::string(PLATTERO_BIN_DIR) + "/plattero-restore";

TEST(RestoreEndToEnd, EngineFailureShowsTheWindowAndGivesTheTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kRestore)) GTEST_SKIP() << "plattero-restore is not built";
  std::string templ = (fs::temp_directory_path() / "plattero-restore-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  // A data file of 20 cards, and a limit on the size of the files the
  // program may write (the signal of the limit ignored, so that a write
  // beyond it fails as on a full disk): copying the records fails.
  {
    std::ofstream dat(dir / "KARTEI.DAT", std::ios::binary);
    std::string header(967, '\0');
    header.replace(0, 4, "\xFF\xFF\xFF\xFF");
    header[12] = '\xC7';
    header[13] = '\x03';
    dat << header;
    for (int i = 0; i < 20; ++i) {
      std::string card(967, ' ');
      const std::string key = "KARTE" + std::to_string(10 + i);
      card[0] = 0;
      card[1] = static_cast<char>(key.size());
      card.replace(2, key.size(), key);
      dat << card;
    }
  }
  TmuxSession tmux("cd " + shellQuote(dir.string()) +
                       " && trap '' XFSZ && ulimit -f 8 && TERM=xterm-256color " +
                       shellQuote(kRestore) + "; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600",
                   80, 25);
  ASSERT_TRUE(tmux.waitFor("Namen der defekten Datei ein:")) << tmux.capture();
  tmux.type("KARTEI");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("101: E!")) << tmux.capture();
  const std::string window = tmux.capture();
  EXPECT_NE(window.find("╔TA E!═════"), std::string::npos) << window;
  EXPECT_NE(window.find("Anlegen der neuen Datendatei"), std::string::npos) << window;
  EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor("ENDE rc=1")) << tmux.capture();
  const std::string after = tmux.capture();
  EXPECT_EQ(after.find("TA E!"), std::string::npos) << after;
  EXPECT_NE(after.find("        Anlegen der neuen Datendatei..........ok"), std::string::npos)
      << after;
  EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  // The card file is as it was: no backup, no new data file, no lock file.
  EXPECT_FALSE(fs::exists(dir / "KARTEI.BAK"));
  EXPECT_FALSE(fs::exists(dir / "KARTEI.DAT.new"));
  EXPECT_FALSE(fs::exists(dir / "KARTEI.LCK"));
  EXPECT_EQ(fs::file_size(dir / "KARTEI.DAT"), 21u * 967);
  tmux.kill();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace plattero::e2e
