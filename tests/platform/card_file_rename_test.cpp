// Renaming a card file through its intent file, and the start that finds
// one a killed run left.
#include "platform/card_file_rename.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"

namespace plattero::platform {
namespace {

namespace fs = std::filesystem;
using VS = std::vector<std::string>;
using Outcome = InterruptedRename::Outcome;

class CardFileRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plattero-rename-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  void make(const VS& names) {
    for (const std::string& name : names) std::ofstream(at(name)) << name;
  }
  // The names in the folder.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  std::string bytes(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(CardFileRenameTest, TheIntentFileNamesBothAndIsWrittenOnlyOnce) {
  EXPECT_EQ(writeRenameIntent(at("PLATTERO"), at("ARCHIV")), 0);
  EXPECT_EQ(bytes("PLATTERO.REN"), "Plattero Umbenennung\r\nPLATTERO\r\nARCHIV\r\n");
  EXPECT_EQ(writeRenameIntent(at("PLATTERO"), at("OTHER")), kErrorTargetExists);
  EXPECT_EQ(bytes("PLATTERO.REN"), "Plattero Umbenennung\r\nPLATTERO\r\nARCHIV\r\n");
  removeRenameIntent(at("PLATTERO"));
  EXPECT_FALSE(fs::exists(at("PLATTERO.REN")));
  // Never through a link.
  fs::create_symlink(at("victim"), at("PLATTERO.REN"));
  EXPECT_NE(writeRenameIntent(at("PLATTERO"), at("ARCHIV")), 0);
  EXPECT_FALSE(fs::exists(at("victim")));
}

// Every moment a kill can stop a rename at, and what the next start makes
// of it: the trio whole under one name, the intent file and the lock files
// of the interrupted run gone.
TEST_F(CardFileRenameTest, AStartSettlesARenameAKillInterrupted) {
  struct Case {
    const char* what;
    VS files;  // besides the intent file PLATTERO.REN -> ARCHIV
    Outcome outcome;
    std::set<std::string> after;
  };
  const std::set<std::string> old = {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG"};
  const std::set<std::string> renamed = {"ARCHIV.DAT", "ARCHIV.MUS", "ARCHIV.TAG"};
  const std::vector<Case> cases = {
      {"before the first move", {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG", "ARCHIV.LCK"}, Outcome::Undone,
       old},
      {"after the data file", {"ARCHIV.DAT", "PLATTERO.MUS", "PLATTERO.TAG", "ARCHIV.LCK", "PLATTERO.LCK"},
       Outcome::Finished, renamed},
      {"after the mark file", {"ARCHIV.DAT", "PLATTERO.MUS", "ARCHIV.TAG", "ARCHIV.LCK", "PLATTERO.LCK"},
       Outcome::Finished, renamed},
      {"after the last move", {"ARCHIV.DAT", "ARCHIV.MUS", "ARCHIV.TAG"}, Outcome::Finished, renamed},
      {"without a mark file", {"ARCHIV.DAT", "PLATTERO.MUS", "ARCHIV.LCK"}, Outcome::Finished,
       {"ARCHIV.DAT", "ARCHIV.MUS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make(c.files);
    ASSERT_EQ(writeRenameIntent(at("PLATTERO"), at("ARCHIV")), 0);
    const std::vector<InterruptedRename> done = finishInterruptedRenames(dir_);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].from, at("PLATTERO"));
    EXPECT_EQ(done[0].to, at("ARCHIV"));
    EXPECT_EQ(done[0].outcome, c.outcome);
    EXPECT_EQ(entries(), c.after);
    // Each file kept its bytes.
    for (const std::string& name : c.after) {
      const std::string ext = name.substr(name.size() - 4);
      EXPECT_TRUE(bytes(name) == "ARCHIV" + ext || bytes(name) == "PLATTERO" + ext) << name;
    }
  }
}

TEST_F(CardFileRenameTest, ARenameThatCannotBeSettledIsLeftAsItIs) {
  // A file under both names: nothing moves, the intent file stays.
  make({"ARCHIV.DAT", "PLATTERO.MUS", "ARCHIV.MUS"});
  ASSERT_EQ(writeRenameIntent(at("PLATTERO"), at("ARCHIV")), 0);
  std::set<std::string> before = entries();
  std::vector<InterruptedRename> done = finishInterruptedRenames(dir_);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, Outcome::Clash);
  EXPECT_EQ(entries(), before);

  // A running program holds one of the names: its rename is its own.
  fs::remove(at("ARCHIV.MUS"));
  CardFileLock running;
  ASSERT_EQ(running.acquire(at("ARCHIV")), LockOutcome::Taken);
  before = entries();
  done = finishInterruptedRenames(dir_);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, Outcome::Busy);
  EXPECT_EQ(entries(), before);
  running.releaseClean();

  // A file of that name the program did not write is not its business.
  fs::remove(at("PLATTERO.REN"));
  std::ofstream(at("PLATTERO.REN")) << "Plattero Umbenennung\r\nANDERS\r\nARCHIV\r\n";
  std::ofstream(at("NOTES.REN")) << "some text\r\n";
  before = entries();
  EXPECT_TRUE(finishInterruptedRenames(dir_).empty());
  EXPECT_EQ(entries(), before);
  EXPECT_FALSE(pendingRename(at("PLATTERO")));
  EXPECT_FALSE(pendingRename(at("NOTES")));
}

// The rename a card file is part of, under its old or its new name in any
// letter case, for the programs that leave its settling to plattero.
TEST_F(CardFileRenameTest, APendingRenameIsFoundFromEitherName) {
  ASSERT_EQ(writeRenameIntent(at("PLATTERO"), at("ARCHIV")), 0);
  for (const char* name : {"PLATTERO", "ARCHIV", "archiv", "Plattero"}) {
    SCOPED_TRACE(name);
    const std::optional<RenameIntent> pending = pendingRename(at(name));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->from, at("PLATTERO"));
    EXPECT_EQ(pending->to, at("ARCHIV"));
  }
  EXPECT_FALSE(pendingRename(at("ANDERS")));
  EXPECT_FALSE(pendingRename(at("ARCHIVE")));
}

}  // namespace
}  // namespace plattero::platform
