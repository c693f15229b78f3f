// The block editor's own line and block commands on a plain buffer.
#include "editor/line_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace plattero::editor {
namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(LineCommands, CentreAddsOddSurplusOnTheRight) {
  const std::string line = centreLine("abc", 8);
  EXPECT_EQ(line.substr(0, 8), "  abc   ");
  EXPECT_EQ(line.size(), static_cast<std::size_t>(kLineLength));
  // Leading blanks of the old line do not count.
  EXPECT_EQ(centreLine("     ab", 8).substr(0, 8), "   ab   ");
  // A text as wide as the field stays as it is.
  EXPECT_EQ(centreLine("abcdefgh", 8).substr(0, 8), "abcdefgh");
}

TEST(LineCommands, NormaliseKeepsWordsOfTheFieldWidth) {
  EXPECT_EQ(trimmed(normaliseLine("  one   two  three", 20)), "one two three");
  // Characters beyond the field width are not words of the line.
  EXPECT_EQ(trimmed(normaliseLine("ab        cd", 6)), "ab");
}

TEST(LineCommands, Justify) {
  struct Case {
    std::string input;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      // Two words: normalised only.
      {"  abcd     efgh", 20, "abcd efgh"},
      // Three four-letter words fill columns 1-4, 9-12, 17-20.
      {"aaaa bbbb cccc", 20, "aaaa    bbbb    cccc"},
      // 4, 4 and 5 letters: the last word reaches column 20 in the middle of
      // a pass; the left gap gets no more blanks.
      {"aaaa bbbb ccccc", 20, "aaaa   bbbb    ccccc"},
      // Words of one letter do not count towards the three.
      {"a b c dd ee", 20, "a b c dd ee"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed(justifyLine(c.input, c.width)), c.expected) << "input: " << c.input;
  }
}

TEST(LineCommands, RuleLineAndDate) {
  EXPECT_EQ(ruleLine(5).substr(0, 6), std::string(5, '\xC4') + " ");
  platform::LocalTime t;
  t.year = 1994;
  t.month = 3;
  t.day = 5;
  EXPECT_EQ(dateText(t), "05.03.94");
  EXPECT_EQ(trimmed(insertAt("abcdef", 3, "XY")), "abXYcdef");
  EXPECT_EQ(insertAt(std::string(100, 'a'), 1, "12345678").substr(0, 9), "12345678a");
  EXPECT_EQ(insertAt(std::string(100, 'a'), 1, "12345678").size(), 100u);
}

TEST(LineCommands, BlockBeginAndEnd) {
  Block block;
  blockBegin(block, 5, 2);
  EXPECT_EQ(block, (Block{5, 5, 2, 2}));
  blockEnd(block, 9, 4);
  EXPECT_EQ(block, (Block{5, 9, 2, 4}));
  // An end left of the begin collapses the block to that column.
  blockEnd(block, 3, 4);
  EXPECT_EQ(block, (Block{3, 3, 2, 4}));
  // A begin right of the end moves the end along.
  blockBegin(block, 7, 3);
  EXPECT_EQ(block, (Block{7, 7, 3, 4}));
  // An end without a begin marks nothing.
  Block none;
  blockEnd(none, 4, 2);
  EXPECT_FALSE(none.marked());
}

TEST(LineCommands, DeleteAndFrameBlock) {
  EditBuffer buffer(3, padLine("abcdefgh"));
  deleteBlock(buffer, Block{2, 3, 1, 2});
  EXPECT_EQ(trimmed(buffer[0]), "a  defgh");
  EXPECT_EQ(trimmed(buffer[1]), "a  defgh");
  EXPECT_EQ(trimmed(buffer[2]), "abcdefgh");

  EditBuffer framed(3, padLine("........"));
  frameBlock(framed, Block{2, 5, 1, 3});
  EXPECT_EQ(framed[0].substr(0, 6), ".\xDA\xC4\xC4\xBF.");
  EXPECT_EQ(framed[1].substr(0, 6), ".\xB3..\xB3.");
  EXPECT_EQ(framed[2].substr(0, 6), ".\xC0\xC4\xC4\xD9.");

  EditBuffer untouched(1, padLine("abc"));
  frameBlock(untouched, Block{});
  deleteBlock(untouched, Block{});
  EXPECT_EQ(trimmed(untouched[0]), "abc");
}

class BlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("plattero_blockfile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

TEST_F(BlockFileTest, SavesTheBlockRowsWithCrLf) {
  EditBuffer buffer = {padLine("abcdefg"), padLine("hijklmn"), padLine("opqrstu"),
                       padLine("vwxyz12")};
  const Block block{3, 5, 2, 4};
  ASSERT_TRUE(writeBlockFile(path("BLOCK.TMP"), blockLines(buffer, block)));
  EXPECT_EQ(contents("BLOCK.TMP"), "jkl\r\nqrs\r\nxyz\r\n");
  // Nothing but the block file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(BlockFileTest, SaveIntoAMissingFolderFails) {
  EXPECT_FALSE(writeBlockFile(path("missing/BLOCK.TMP"), {"x"}));
  EXPECT_FALSE(writeBlockFile("", {"x"}));
  EXPECT_FALSE(writeBlockFile(dir_.string(), {"x"}));  // a folder
  EXPECT_TRUE(writeBlockFile("/dev/null", {"x"}));     // a device stays a device
  EXPECT_FALSE(std::filesystem::is_regular_file("/dev/null"));
}

// A named pipe at the block file's name that nobody reads does not hold the
// save (nor the program) up: the save fails at once.
TEST_F(BlockFileTest, SaveIntoANamedPipeNobodyReadsFailsWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("BLOCK.TMP").c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);  // a wait ends the child, not the suite
    ::_exit(writeBlockFile(path("BLOCK.TMP"), {"abc"}) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "no end: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(path("BLOCK.TMP")));
}

// A link left at the temporary name of a save does not lead the block
// anywhere else, and a load reads no pipe, device or giant file.
TEST_F(BlockFileTest, SaveWritesThroughNoLinkAndLoadReadsOnlyAPlainFileOfSensibleSize) {
  { std::ofstream(path("victim"), std::ios::binary) << "important"; }
  for (const char* temp : {"BLOCK.TMP.tmp", "BLOCK.TMP.$$$"})
    std::filesystem::create_symlink(path("victim"), path(temp));
  ASSERT_TRUE(writeBlockFile(path("BLOCK.TMP"), {"abc"}));
  EXPECT_EQ(contents("BLOCK.TMP"), "abc\r\n");
  EXPECT_EQ(contents("victim"), "important");

  EXPECT_FALSE(readBlockFile("/dev/zero").has_value());
  {
    std::ofstream out(path("BIG.TXT"), std::ios::binary);
    out << std::string((1 << 20) + 1, 'x');
  }
  EXPECT_FALSE(readBlockFile(path("BIG.TXT")).has_value());
}

TEST_F(BlockFileTest, LoadOverwritesFromTheCursorAndDropsWhatFallsOutside) {
  {
    std::ofstream out(path("B.TXT"), std::ios::binary);
    out << "1234\r\n5678\nabcd\r\nefgh\r\n";
  }
  const auto lines = readBlockFile(path("B.TXT"));
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 4u);
  EXPECT_EQ((*lines)[1], "5678");

  // Four lines loaded at the last line of a three-line field of width 6,
  // column 4: only that line changes, and only columns 4 to 6.
  EditBuffer buffer(3, padLine("......"));
  pasteLines(buffer, *lines, 4, 3, 6, 3);
  EXPECT_EQ(buffer[0].substr(0, 7), "...... ");
  EXPECT_EQ(buffer[1].substr(0, 7), "...... ");
  EXPECT_EQ(buffer[2].substr(0, 7), "...123 ");

  EXPECT_FALSE(readBlockFile(path("NONE.TMP")).has_value());
  EXPECT_FALSE(readBlockFile(dir_.string()).has_value());  // a folder is no block file
}

}  // namespace
}  // namespace plattero::editor
