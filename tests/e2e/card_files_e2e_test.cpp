// Card files in a real terminal, on a copy of the old program's card file
// SAMMLUNG: a new card file with one card, F3 back to SAMMLUNG, the new card
// file loaded into it (after the backup copies), the new card file deleted
// with the Tab key, and the files read back after the program has ended.
#include <gtest/gtest.h>
#include <unistd.h>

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
const fs::path kLegacy = fs::path(PLATTERO_FIXTURES_DIR) / "legacy";

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CardFilesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kPlattero)) GTEST_SKIP() << "plattero is not built";
    std::string templ = (fs::temp_directory_path() / "plattero-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char* ext : {".DAT", ".MUS", ".TAG"})
      fs::copy_file(kLegacy / (std::string("SAMMLUNG") + ext), dir_ / (std::string("SAMMLUNG") + ext));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string command() const {
    return "cd " + shellQuote(dir_.string()) + " && TERM=xterm " + shellQuote(kPlattero) +
           " SAMMLUNG; printf 'ENDE rc=%s\\n' \"$?\"; exec sleep 600";
  }

  fs::path dir_;
};

TEST_F(CardFilesEndToEnd, NewSelectMergeAndDeleteOnTheOldProgramsCardFile) {
  {
    TmuxSession tmux(command(), 80, 25);
    ASSERT_TRUE(tmux.waitFor("Mit einer [Taste]")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/")) << tmux.capture();

    // "Datei" (the menu of the idle bar, pulled down with Enter), "Neue
    // Datei anlegen": JAZZ with its first card MILES.
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Neue Datei anlegen")) << tmux.capture();
    tmux.sendKeys({"N"});
    ASSERT_TRUE(tmux.waitFor("Name der neuen Datei")) << tmux.capture();
    tmux.type("jazz");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("In der Kartei \"JAZZ\" ist keine Karte")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Bitte geben Sie die erste Karteikarte ein!")) << tmux.capture();
    tmux.type("MILES");
    tmux.sendKeys({"Enter"});
    tmux.type("Miles Davis");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor("JAZZ (1/0)")) << tmux.capture();

    // F3 back to SAMMLUNG ("S" jumps to it in the list).
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor("Bitte w\xC3\xA4hlen Sie eine Kartei aus.")) << tmux.capture();
    tmux.sendKeys({"S"});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("SAMMLUNG (600/")) << tmux.capture();

    // "Hinzuladen" JAZZ.
    tmux.sendKeys({"H"});
    ASSERT_TRUE(tmux.waitFor("*.MUS")) << tmux.capture();
    tmux.sendKeys({"J"});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Wollen Sie 1 Karten aus \"JAZZ\" \xC3\xBC" "bernehmen?")) << tmux.capture();
    tmux.sendKeys({"J"});
    ASSERT_TRUE(tmux.waitFor("1 Karteikarten \xC3\xBC" "bernommen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("SAMMLUNG (601/")) << tmux.capture();

    // "Löschen" JAZZ: "Ja", then Tab.
    tmux.sendKeys({"L"});
    ASSERT_TRUE(tmux.waitFor("*.MUS")) << tmux.capture();
    tmux.sendKeys({"J"});
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("\"JAZZ.MUS\" l\xC3\xB6schen ?")) << tmux.capture();
    tmux.sendKeys({"J"});
    ASSERT_TRUE(tmux.waitFor("TAB Taste")) << tmux.capture();
    tmux.sendKeys({"Tab"});
    ASSERT_TRUE(tmux.waitFor("\"JAZZ\" wurde gel\xC3\xB6scht!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    // Keys typed while the box takes its leave are thrown away.
    ASSERT_TRUE(tmux.waitUntil([&] { return tmux.capture().find("wurde gel") == std::string::npos; }));

    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor("Auf Wiedersehen!")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("ENDE rc=0")) << tmux.capture();
  }

  for (const char* name : {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.TAG", "JAZZ.LCK"})
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  // The backup copies hold SAMMLUNG as it was before the merge.
  EXPECT_EQ(bytesOf(dir_ / "SAMMLUNG.DA~"), bytesOf(kLegacy / "SAMMLUNG.DAT"));
  EXPECT_EQ(bytesOf(dir_ / "SAMMLUNG.MU~"), bytesOf(kLegacy / "SAMMLUNG.MUS"));
  EXPECT_EQ(bytesOf(dir_ / "SAMMLUNG.TA~"), bytesOf(kLegacy / "SAMMLUNG.TAG"));
  // The card taken over is a record of SAMMLUNG.DAT.
  const std::string data = bytesOf(dir_ / "SAMMLUNG.DAT");
  bool found = false;
  for (std::size_t off = 967; off + 967 <= data.size(); off += 967)
    found = found || data.substr(off + 2, 6) == std::string("\x05MILES");
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace plattero::e2e
