// Card file names in letter case: a card file an older version named in
// small letters is found under its capital name.
#include "platform/card_file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plattero::platform {
namespace {

namespace fs = std::filesystem;
using VS = std::vector<std::string>;

class CardFileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plattero-names-XXXXXX";
    // mkdtemp writes the final name over the X's, so tmpl has to be a writable array and not a
    // pointer to a literal.
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void make(const VS& names) {
    // The temporary stream is closed at the end of each statement, so the files are on disk before
    // a search starts.
    for (const std::string& name : names) std::ofstream(dir_ + "/" + name) << "x";
  }
  std::string dir_;
};

TEST_F(CardFileNamesTest, TheCapitalNameWinsAndAnOtherCaseCardFileIsFoundOnlyWithoutIt) {
  struct Case {
    const char* what;
    VS files;
    const char* asked;
    const char* found;  // the name part of the base found
    // Compared as an ordered list: "Platten" stands before "platten", whatever order the folder
    // lists them in.
    VS ambiguous;
    VS otherExtensions{};  // files of the card file that cannot be opened by their names
  };
  // The rows need a file system that tells letter cases apart. A lone capital .TAG keeps the
  // capital name, while a lone platten.TAG does not make "platten" a find. With two other
  // spellings neither is chosen: the base stays as asked and both are listed. Small-letter
  // extensions are reported only where no card file was found, so platten.dat beside platten.DAT
  // goes unmentioned.
  const std::vector<Case> cases = {
      {"capital trio", {"PLATTEN.DAT", "PLATTEN.MUS", "PLATTEN.TAG", "platten.DAT", "platten.MUS"}, "PLATTEN",
       "PLATTEN", {}},
      {"only the capital mark file", {"PLATTEN.TAG", "platten.DAT", "platten.MUS"}, "PLATTEN", "PLATTEN", {}},
      {"small-letter trio", {"platten.DAT", "platten.MUS", "platten.TAG"}, "PLATTEN", "platten", {}},
      {"mixed case, index only", {"Platten.MUS"}, "PLATTEN", "Platten", {}},
      {"extensions in small letters are named", {"platten.dat", "platten.mus", "notes.dat"}, "PLATTEN", "PLATTEN",
       {}, {"platten.dat", "platten.mus"}},
      {"in any letter case", {"PLATTEN.Tag", "Platten.dat"}, "PLATTEN", "PLATTEN", {}, {"PLATTEN.Tag", "Platten.dat"}},
      {"beside a card file of the name", {"platten.DAT", "platten.MUS", "platten.dat"}, "PLATTEN", "platten", {}},
      {"only a mark file is no card file", {"platten.TAG"}, "PLATTEN", "PLATTEN", {}},
      {"another name", {"platte.DAT", "plattenx.MUS"}, "PLATTEN", "PLATTEN", {}},
      {"two spellings", {"platten.DAT", "Platten.MUS"}, "PLATTEN", "PLATTEN", {"Platten", "platten"}},
      {"nothing", {}, "PLATTEN", "PLATTEN", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, since a file left from the row before would change what is found.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make(c.files);
    const FoundCardFile found = findCardFile(dir_ + "/" + c.asked);
    EXPECT_EQ(found.base, dir_ + "/" + c.found);
    VS ambiguous;
    for (const std::string& a : c.ambiguous) ambiguous.push_back(dir_ + "/" + a);
    EXPECT_EQ(found.ambiguous, ambiguous);
    VS otherExtensions;
    for (const std::string& a : c.otherExtensions) otherExtensions.push_back(dir_ + "/" + a);
    EXPECT_EQ(found.otherExtensions, otherExtensions);
  }
}

TEST_F(CardFileNamesTest, APlainNameIsLookedForInTheCurrentFolder) {
  make({"jazz.DAT", "jazz.MUS"});
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. The checks below are EXPECTs, which carry on
  // after a failure, so it is set back before TearDown deletes dir_.
  fs::current_path(dir_);
  EXPECT_EQ(findCardFile("JAZZ").base, "jazz");
  EXPECT_EQ(cardFilesDifferingInCase("JAZZ"), VS{"jazz"});
  // The spelling asked for does not count as a differing one.
  EXPECT_EQ(cardFilesDifferingInCase("jazz"), VS{});
  fs::current_path(before);
  // Only the part after the last slash is capitalised; the folders keep their case.
  EXPECT_EQ(upperCaseName("sub/dir/jazz"), "sub/dir/JAZZ");
}

}  // namespace
}  // namespace plattero::platform
