// The shared file services: the card-file lock and the backup copies.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"

namespace plattero::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plattero-files-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    base_ = dir_ + "/JAZZ";
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, base_;
};

TEST_F(FilesTest, LockIsExclusiveAndALeftLockFileCountsAsStale) {
  {
    CardFileLock first;
    EXPECT_EQ(first.acquire(base_), LockOutcome::Taken);
    CardFileLock second;
    EXPECT_EQ(second.acquire(base_), LockOutcome::Busy);
    EXPECT_FALSE(second.held());
    first.releaseKeepFile();  // as a kill leaves it
  }
  EXPECT_TRUE(fs::exists(base_ + ".LCK"));
  CardFileLock again;
  EXPECT_EQ(again.acquire(base_), LockOutcome::TakenStale);
  again.releaseClean();
  EXPECT_FALSE(fs::exists(base_ + ".LCK"));
  CardFileLock clean;
  EXPECT_EQ(clean.acquire(base_), LockOutcome::Taken);
}

TEST_F(FilesTest, LockInAFolderThatCannotTakeItFails) {
  CardFileLock lock;
  EXPECT_EQ(lock.acquire(dir_ + "/missing/JAZZ"), LockOutcome::Failed);
}

TEST_F(FilesTest, BackupCopiesTheTrioAndDropsCopiesOfMissingFiles) {
  write(base_ + ".DAT", std::string(967 * 3, 'd'));
  write(base_ + ".MUS", "index");
  write(base_ + ".TA~", "an older copy of a mark file that is gone now");
  EXPECT_EQ(backupBytesNeeded(base_), 967u * 3 + 5);
  EXPECT_EQ(backupCardFile(base_), 0);
  EXPECT_EQ(read(base_ + ".DA~"), std::string(967 * 3, 'd'));
  EXPECT_EQ(read(base_ + ".MU~"), "index");
  EXPECT_FALSE(fs::exists(base_ + ".TA~"));
  EXPECT_FALSE(fs::exists(base_ + ".DA~.tmp"));
  EXPECT_EQ(backupName("X.DAT"), "X.DA~");
}

TEST_F(FilesTest, AFailedBackupKeepsTheOlderCopy) {
  write(base_ + ".DAT", "new");
  write(base_ + ".DA~", "old");
  // A folder in the way of the temporary file makes the copy fail.
  fs::create_directory(base_ + ".DA~.tmp");
  EXPECT_NE(backupCardFile(base_), 0);
  EXPECT_EQ(read(base_ + ".DA~"), "old");
}

TEST_F(FilesTest, BackupAsSecondNamesKeepsTheOldFilesWhenNewOnesAreRenamedOverThem) {
  write(base_ + ".DAT", "old cards");
  write(base_ + ".MUS", "old index");
  write(base_ + ".MU~", "an older copy");
  write(base_ + ".TA~", "an older copy of a mark file that is gone now");
  // Twice: the second time the backup names are second names already.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(keepCardFileAsBackup(base_), 0);
    EXPECT_EQ(read(base_ + ".DA~"), "old cards");
    EXPECT_EQ(read(base_ + ".MU~"), "old index");
    EXPECT_FALSE(fs::exists(base_ + ".TA~"));
    for (const char* tmp : {".DA~.tmp", ".MU~.tmp", ".TA~.tmp"}) EXPECT_FALSE(fs::exists(base_ + tmp));
  }
  // What a rebuild does: new files renamed over the old names.
  write(dir_ + "/new", "new cards");
  fs::rename(dir_ + "/new", base_ + ".DAT");
  EXPECT_EQ(read(base_ + ".DA~"), "old cards");
  // A file of the trio that is no plain file: copies, as backupCardFile.
  fs::remove(base_ + ".MUS");
  fs::create_symlink(base_ + ".DAT", base_ + ".MUS");
  EXPECT_EQ(keepCardFileAsBackup(base_), 0);
  EXPECT_EQ(read(base_ + ".MU~"), "new cards");
  write(base_ + ".DAT", "changed in place");
  EXPECT_EQ(read(base_ + ".DA~"), "new cards");
}

TEST_F(FilesTest, ReplacingAFileGoesThroughAFreshTemporaryFile) {
  const std::string name = dir_ + "/PLATTERO.PRO";
  const std::string temp = name + ".tmp";
  write(name, "old");
  // A temporary file left by a run that was killed, and a link in its
  // place pointing elsewhere: neither is written through.
  write(dir_ + "/elsewhere", "untouched");
  fs::create_symlink(dir_ + "/elsewhere", temp);
  EXPECT_EQ(replaceFile(name, "new\r\n"), 0);
  EXPECT_EQ(read(name), "new\r\n");
  EXPECT_EQ(read(dir_ + "/elsewhere"), "untouched");
  EXPECT_FALSE(fs::exists(temp));
  // A file that does not exist yet is created.
  EXPECT_EQ(replaceFile(dir_ + "/NEU.PRO", ""), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/NEU.PRO"));
  // A folder that does not exist: the error, nothing made.
  EXPECT_EQ(replaceFile(dir_ + "/missing/X.PRO", "x"), 2);
}

TEST_F(FilesTest, ReadingAWholeFileStopsAtItsLimit) {
  write(dir_ + "/A", "abcdef");
  const FileRead whole = readFile(dir_ + "/A", 100);
  EXPECT_TRUE(whole.opened);
  EXPECT_EQ(whole.error, 0);
  EXPECT_EQ(whole.bytes, "abcdef");
  EXPECT_EQ(readFile(dir_ + "/A", 4).bytes, "abcd");
  EXPECT_FALSE(readFile(dir_ + "/missing", 100).opened);
  const FileRead folder = readFile(dir_, 100);  // opens, but cannot be read
  EXPECT_TRUE(folder.opened);
  EXPECT_NE(folder.error, 0);
}

TEST_F(FilesTest, DataFilesAreLookedForHereFirst) {
  const auto places = dataFileCandidates("PLATTERO.HLP");
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0], "PLATTERO.HLP");
  EXPECT_EQ(places[1], programDirectory() + "PLATTERO.HLP");
  EXPECT_EQ(places[2], programDirectory() + "../share/plattero/PLATTERO.HLP");
  EXPECT_FALSE(findDataFile("NO-SUCH-FILE.HLP").has_value());
}

}  // namespace
}  // namespace plattero::platform
