// The clean-up of what interrupted runs left: exactly the programs' own
// temporary names, and only when no running program holds them.
#include "platform/leftovers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace plattero::platform {
namespace {

namespace fs = std::filesystem;
using VS = std::vector<std::string>;
using Names = std::set<std::string>;

class LeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plattero-leftovers-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  void make(const VS& names) {
    for (const std::string& name : names) std::ofstream(at(name)) << name;
  }
  Names entries() const {
    Names names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  std::string dir_;
};

TEST_F(LeftoversTest, TheProgramsOwnTemporaryFilesGoAndNothingElse) {
  struct Case {
    const char* what;
    VS files;
    Names after;
  };
  const std::vector<Case> cases = {
      {"a new card file being built",
       {"BEST.DAT.tmp", "BEST.MUS.tmp", "BEST.TAG.tmp", "BEST.LCK"},
       {}},
      {"an older version's name", {"best.DAT.tmp", "best.MUS.tmp"}, {}},
      {"backup copies",
       {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.DA~.tmp", "JAZZ.MU~.tmp", "JAZZ.TA~.tmp", "JAZZ.DA~"},
       {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.DA~"}},
      {"the profile and a driver",
       {"PLATTERO.PRO.tmp", "PLATTERO.PRO", "NADEL.PRN.tmp", "text.prn.tmp"},
       {"PLATTERO.PRO"}},
      {"a lock file of a card file that is gone", {"GONE.LCK"}, {}},
      {"a lock file left by an unclosed card file stays",
       {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.LCK", "JAZZ.DA~.tmp"},
       {"JAZZ.DAT", "JAZZ.MUS", "JAZZ.LCK"}},
      {"a lock file beside a restore's backup stays",
       {"JAZZ.BAK", "JAZZ.LCK"},
       {"JAZZ.BAK", "JAZZ.LCK"}},
      {"names the programs do not make",
       {"notes.tmp", "JAZZ.DAT.tmp2", "JAZZ.TAG.tmp2", "OTHER.PRO.tmp", "JAZZ.tmp", "x.DAT.TMP"},
       {"notes.tmp", "JAZZ.DAT.tmp2", "JAZZ.TAG.tmp2", "OTHER.PRO.tmp", "JAZZ.tmp", "x.DAT.TMP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make(c.files);
    removeLeftovers(dir_);
    EXPECT_EQ(entries(), c.after);
  }
  // The lock file of a run that only read the card file (a killed export,
  // the look at the other card file of "Hinzuladen") goes beside it too.
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  make({"JAZZ.DAT", "JAZZ.MUS"});
  std::ofstream(at("JAZZ.LCK")) << "4711 lesend\n";
  removeLeftovers(dir_);
  EXPECT_EQ(entries(), Names({"JAZZ.DAT", "JAZZ.MUS"}));
}

TEST_F(LeftoversTest, WhatARunningProgramHoldsStays) {
  // A program builds a new card file (its lock held) and replaces the
  // profile (the temporary file held with flock).
  make({"BEST.DAT.tmp", "BEST.MUS.tmp", "PLATTERO.PRO.tmp"});
  CardFileLock building;
  ASSERT_EQ(building.acquire(at("BEST")), LockOutcome::Taken);
  const int profile = ::open(at("PLATTERO.PRO.tmp").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(profile, LOCK_EX), 0);
  const Names before = entries();
  removeLeftovers(dir_);
  EXPECT_EQ(entries(), before);
  ::close(profile);
  building.releaseClean();
  removeLeftovers(dir_);
  EXPECT_EQ(entries(), Names{});
}

TEST_F(LeftoversTest, ALinkUnderATemporaryNameIsNotFollowedOrRemoved) {
  make({"victim"});
  fs::create_symlink(at("victim"), at("PLATTERO.PRO.tmp"));
  fs::create_symlink(at("victim"), at("JAZZ.DA~.tmp"));
  removeLeftovers(dir_);
  EXPECT_EQ(entries(), (Names{"victim", "PLATTERO.PRO.tmp", "JAZZ.DA~.tmp"}));
  EXPECT_TRUE(fs::exists(at("victim")));
}

// Killed between the renames of its commit: the data file has its name,
// the complete mark file and index (or the index alone, after the mark
// file's rename, or from an earlier version that built no mark file) not
// yet. The rest gets its names; a mark file of that name someone made
// meanwhile is not replaced, and the card file is then left to the user.
TEST_F(LeftoversTest, ANewCardFileWhoseDataFileHasItsNameIsCompleted) {
  struct Case {
    const char* what;
    VS files;
    Names after;
    bool completed;
  };
  const std::vector<Case> cases = {
      {"mark file and index",
       {"BEST.DAT", "BEST.TAG.tmp", "BEST.MUS.tmp", "BEST.LCK"},
       {"BEST.DAT", "BEST.TAG", "BEST.MUS"},
       true},
      {"the index",
       {"BEST.DAT", "BEST.TAG", "BEST.MUS.tmp", "BEST.LCK"},
       {"BEST.DAT", "BEST.TAG", "BEST.MUS"},
       true},
      {"an earlier version's index",
       {"BEST.DAT", "BEST.MUS.tmp", "BEST.LCK"},
       {"BEST.DAT", "BEST.MUS"},
       true},
      {"a mark file under both names",
       {"BEST.DAT", "BEST.TAG", "BEST.TAG.tmp", "BEST.MUS.tmp"},
       {"BEST.DAT", "BEST.TAG"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make(c.files);
    const LeftoverSweep sweep = removeLeftovers(dir_);
    EXPECT_EQ(sweep.completed, c.completed ? VS{at("BEST")} : VS{});
    EXPECT_EQ(entries(), c.after);
    // Each file has the name it was built for (make() writes its name).
    for (const std::string& file : c.files) {
      if (!c.completed || file.size() < 4 || file.substr(file.size() - 4) != ".tmp") continue;
      std::ifstream in(at(file.substr(0, file.size() - 4)));
      std::string bytes;
      in >> bytes;
      EXPECT_EQ(bytes, file);
    }
  }
}

}  // namespace
}  // namespace plattero::platform
