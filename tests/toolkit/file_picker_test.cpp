/*
 * Checks the wildcard match, the directory listing and the picker on real files. The fixture gives
 * each test an empty directory and makes it the process's current one, because pick() takes just a
 * pattern, lists the current directory and changes it when a folder is chosen. Keys and clicks are
 * queued before pick() runs; its window is closed again on return, so the tick hook copies the
 * rows while they are shown.
 */
#include "toolkit/file_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "toolkit/console.h"
#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

namespace fs = std::filesystem;

TEST(WildcardTest, MatchesIgnoringCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // "?" stands for exactly one character. A final ".*" also accepts a name without a dot, so
  // "README" matches "*.*" and "ABC" matches "ABC.*".
  const Case cases[] = {
      {"SAMMLUNG.MUS", "*.MUS", true}, {"sammlung.mus", "*.MUS", true}, {"SAMMLUNG.MUSX", "*.MUS", false},
      {"A.PRN", "*.MUS", false},       {"README", "*.*", true},         {"x.tar.gz", "*.gz", true},
      {"AB", "?", false},              {"A", "?", true},                {"ABC.DAT", "a?c.*", true},
      {"ABC", "ABC.*", true},          {"ABD", "ABC.*", false},         {"file", "*", true},
      {"a*b", "a*b", true},            {"STD.PRN", "*.prn", true},      {"aXbXc", "a*b*c", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

class FilePickerTest : public testing::ToolkitTest {
 protected:
  FilePickerTest() {
    before_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("plattero-picker-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run with the same process number may have left files that would show up in the
    // lists.
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
  }
  ~FilePickerTest() override {
    // Step out before deleting: the next test's constructor asks for the current directory, which
    // would fail in a removed one.
    fs::current_path(before_);
    fs::remove_all(root_);
  }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path before_, root_;
  FilePicker picker{console};
};

TEST_F(FilePickerTest, ListsUpDirectoriesThenMatchingFilesSorted) {
  touch("b.MUS");
  touch("A.mus");
  touch("c.txt");
  touch(".hidden.MUS");
  fs::create_directory("Zdir");
  fs::create_directory("adir");
  const auto entries = listDirectory(".", "*.MUS");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back((e.directory ? "/" : "") + e.name);
  // Folders appear whatever the pattern, while the hidden file is left out. Case is ignored in
  // sorting; by character code "Zdir" would come before "adir".
  EXPECT_EQ(names, (std::vector<std::string>{"/..", "/adir", "/Zdir", "A.mus", "b.MUS"}));
  // The root has no parent to go up to. Index 0 relies on the root holding at least one visible
  // folder.
  EXPECT_EQ(listDirectory("/", "*.NOTHING-MATCHES")[0].name == "..", false);
}

TEST_F(FilePickerTest, EnterOnAFileReturnsItsNameAndTheListIsShown) {
  touch("SAMMLUNG.MUS");
  touch("ZWEITE.MUS");
  fs::create_directory("daten");
  std::string row5, row6, row7;
  console.hooks().tick = [&] {
    row5 = text(24, 5, 12);
    row6 = text(24, 6, 14);
    row7 = text(24, 7, 13);
  };
  backend.keys({keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
  EXPECT_EQ(picker.pick("*.MUS"), "ZWEITE.MUS");
  EXPECT_EQ(row5, " [..]       ");
  EXPECT_EQ(row6, " [daten]      ");
  EXPECT_EQ(row7, " SAMMLUNG.MUS");
  EXPECT_EQ(console.windowDepth(), 0);
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(FilePickerTest, EscapeReturnsCharacter27) {
  touch("A.MUS");
  backend.keys({keys::kDown, keys::kEscape});
  EXPECT_EQ(picker.pick("*.MUS"), std::string(1, '\x1b'));
  EXPECT_EQ(console.windowDepth(), 0);
}

TEST_F(FilePickerTest, EnterOnADirectoryChangesIntoItAndUpAgain) {
  fs::create_directory("unter");
  touch("unter/DRIN.PRN");
  touch("OBEN.PRN");
  // [..], [unter], OBEN.PRN: into "unter", then pick its file.
  backend.keys({keys::kDown, keys::kEnter, keys::kDown, keys::kEnter});
  EXPECT_EQ(picker.pick("*.prn"), "DRIN.PRN");
  EXPECT_EQ(fs::current_path(), root_ / "unter");
  // ".." goes back up.
  backend.keys({keys::kEnter, keys::kEnd, keys::kEnter});
  // This pick starts in "unter", where the first one ended. Enter on [..] goes up, and End reaches
  // OBEN.PRN, the last entry there.
  EXPECT_EQ(picker.pick("*.PRN"), "OBEN.PRN");
  EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(FilePickerTest, LetterJumpsToTheNextEntryStartingWithIt) {
  touch("ALPHA.TXT");
  touch("BETA.TXT");
  touch("BRAVO.TXT");
  backend.keys({Key::ch('b'), Key::ch('b'), keys::kEnter});
  // The first "b" finds BETA, the second goes on from there to BRAVO; the letters are not
  // collected into a prefix "bb".
  EXPECT_EQ(picker.pick("*.txt"), "BRAVO.TXT");
}

TEST_F(FilePickerTest, NothingToChooseShowsTheNoticeAndWaitsForAKey) {
  touch("a.txt");
  std::string shown;
  console.hooks().tick = [&] { shown = console.screen().rowText(13); };
  backend.key(Key::ch('x'));
  // The entry for the parent folder alone does not count as something to choose.
  EXPECT_EQ(picker.pick("*.MUS"), std::string(1, '\x1b'));
  // The literal is split because "c" is a hex digit and would be read as part of the \x81 escape.
  EXPECT_NE(shown.find("Keine Dateien - Taste dr\x81" "cken!"), std::string::npos);
  EXPECT_TRUE(backend.scriptEmpty());
  EXPECT_EQ(console.windowDepth(), 0);
}

TEST_F(FilePickerTest, ScrollsLongLists) {
  // The leading zero makes the order by name the order by number.
  for (int i = 0; i < 40; ++i) touch("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".DAT");
  std::string lastRow;
  console.hooks().tick = [&] { lastRow = text(24, 20, 8); };
  backend.keys({keys::kPgDn, keys::kPgDn, keys::kDown, keys::kEnter});
  // [..] and F00..F39: two pages of 16 and one step down reach F32.
  EXPECT_EQ(picker.pick("*.DAT"), "F32.DAT");
  EXPECT_EQ(lastRow, " F32.DAT");
}

// The list's rows are rows 5 to 20 of columns 24-57: a click puts the bar
// on an entry, a second one on it is Enter; the wheel scrolls by three.
TEST_F(FilePickerTest, ClicksAndTheWheelAsInTheCardLists) {
  for (int i = 0; i < 40; ++i)
    touch("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".DAT");
  // [..] F00 F01 ...: row 7 holds F01.
  backend.click(30, 7);
  backend.click(30, 7);
  EXPECT_EQ(picker.pick("*.DAT"), "F01.DAT");

  backend.click(30, 6);          // the bar on F00
  backend.click(30, 21);         // the frame: nothing
  backend.click(70, 8);          // beside the list: nothing
  backend.wheel(30, 10, false);  // the view moves by three: F00 is gone, the bar on F02
  backend.wheel(30, 10, false);  // ... F05 at the top, the bar with it
  backend.wheel(30, 10, true);   // back by three: F02 at the top
  backend.key(keys::kEnter);
  // The bar moves just as far as it must to stay in view. Scrolling back puts F02 at the top, but
  // F05 is still visible three rows below, so the bar stays on it.
  EXPECT_EQ(picker.pick("*.DAT"), "F05.DAT");
  EXPECT_EQ(backend.beeps, 0);

  // Row 12 is seven below the first row, and with [..] at index 0 that is F06.
  backend.click(30, 12);  // F06 (the view starts at [..] again)
  backend.key(keys::kEnter);
  EXPECT_EQ(picker.pick("*.DAT"), "F06.DAT");
}

}  // namespace
}  // namespace plattero::toolkit
