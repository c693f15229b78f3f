// The shared file services: the card-file lock and the backup copies.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/file_system.h"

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

// A lock file that a holder which only read the card file left (a killed
// export or check, a look whether another program holds it) is no sign of
// an unclosed card file; one left by a holder that changed it, one cut
// short and one a reader took over from a killed changer are.
TEST_F(FilesTest, ALockFileLeftByAReaderIsNoStaleLock) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::function<void()> leave;
    LockOutcome next;
  } cases[] = {
      {"a reader's",
       [&] {
         CardFileLock reader;
         ASSERT_EQ(reader.acquire(base_, LockUse::ReadsOnly), LockOutcome::Taken);
         EXPECT_EQ(read(base_ + ".LCK"), pid + " lesend\n");
         reader.releaseKeepFile();
       },
       LockOutcome::Taken},
      {"a changer's",
       [&] {
         CardFileLock changer;
         ASSERT_EQ(changer.acquire(base_), LockOutcome::Taken);
         EXPECT_EQ(read(base_ + ".LCK"), pid + "\n");
         changer.releaseKeepFile();
       },
       LockOutcome::TakenStale},
      {"an empty one", [&] { write(base_ + ".LCK", ""); }, LockOutcome::TakenStale},
      {"a reader's cut short", [&] { write(base_ + ".LCK", "12 les"); }, LockOutcome::TakenStale},
      {"a changer's taken over by a reader",
       [&] {
         write(base_ + ".LCK", "12\n");
         CardFileLock reader;
         ASSERT_EQ(reader.acquire(base_, LockUse::ReadsOnly), LockOutcome::TakenStale);
         reader.releaseKeepFile();
       },
       LockOutcome::TakenStale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.leave();
    CardFileLock next;
    EXPECT_EQ(next.acquire(base_, LockUse::ReadsOnly), c.next);
    EXPECT_EQ(read(base_ + ".LCK"), pid + (c.next == LockOutcome::Taken ? " lesend\n" : "\n"));
    next.releaseClean();
    EXPECT_FALSE(fs::exists(base_ + ".LCK"));
  }
}

TEST_F(FilesTest, LockInAFolderThatCannotTakeItFails) {
  CardFileLock lock;
  EXPECT_EQ(lock.acquire(dir_ + "/missing/JAZZ"), LockOutcome::Failed);
}

// A lock file is truncated and written: one that is a link (dangling or
// not) or a second name of another file is never used.
TEST_F(FilesTest, ALockFileThatIsALinkOrASecondNameIsNotUsed) {
  write(dir_ + "/victim", "important");
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(dir_ + "/victim", base_ + ".LCK"); }},
      {"dangling link", [&] { fs::create_symlink(dir_ + "/new-victim", base_ + ".LCK"); }},
      {"second name", [&] { fs::create_hard_link(dir_ + "/victim", base_ + ".LCK"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    CardFileLock lock;
    EXPECT_EQ(lock.acquire(base_), LockOutcome::Failed);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(read(dir_ + "/victim"), "important");
    EXPECT_FALSE(fs::exists(dir_ + "/new-victim"));
    fs::remove(base_ + ".LCK");
  }
}

// createFile never writes through a link: what it does with an entry of
// the name, for each way of treating one.
TEST_F(FilesTest, CreatingAFileNeverFollowsALink) {
  const std::string name = dir_ + "/NEU";
  write(dir_ + "/victim", "important");
  struct Case {
    const char* what;
    std::function<void()> make;  // what is at the name before
    ExistingEntry existing;
    bool created;
  } cases[] = {
      {"nothing, refuse", [] {}, ExistingEntry::Refuse, true},
      {"file, refuse", [&] { write(name, "old"); }, ExistingEntry::Refuse, false},
      {"link, refuse", [&] { fs::create_symlink(dir_ + "/victim", name); }, ExistingEntry::Refuse,
       false},
      {"dangling link, refuse", [&] { fs::create_symlink(dir_ + "/new-victim", name); },
       ExistingEntry::Refuse, false},
      {"link, remove", [&] { fs::create_symlink(dir_ + "/victim", name); }, ExistingEntry::Remove,
       true},
      {"file, remove", [&] { write(name, "old"); }, ExistingEntry::Remove, true},
      {"own file, empty", [&] { write(name, "old"); }, ExistingEntry::Empty, true},
      {"link, empty", [&] { fs::create_symlink(dir_ + "/victim", name); }, ExistingEntry::Empty,
       false},
      {"dangling link, empty", [&] { fs::create_symlink(dir_ + "/new-victim", name); },
       ExistingEntry::Empty, false},
      {"second name, empty", [&] { fs::create_hard_link(dir_ + "/victim", name); },
       ExistingEntry::Empty, false},
      {"pipe, empty", [&] { ::mkfifo(name.c_str(), 0600); }, ExistingEntry::Empty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const int fd = createFile(name, 0600, c.existing);
    EXPECT_EQ(fd >= 0, c.created);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, "x", 1), 1);
      ::close(fd);
      EXPECT_EQ(read(name), "x");
      EXPECT_FALSE(fs::is_symlink(name));
    }
    EXPECT_EQ(read(dir_ + "/victim"), "important");
    EXPECT_FALSE(fs::exists(dir_ + "/new-victim"));
    fs::remove(name);
  }
}

// A whole file gets its name only with all its bytes, and never takes the
// place of anything of that name (a link, dangling or not, included).
TEST_F(FilesTest, AWholeFileHasItsBytesFromItsFirstMomentAndTakesNoName) {
  const std::string name = dir_ + "/WHOLE";
  const mode_t mask = ::umask(022);
  const int fd = createWholeFile(name, "every byte", 0640, true, false);
  ::umask(mask);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(read(name), "every byte");
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, static_cast<fs::perms>(0640));
  write(dir_ + "/victim", "important");
  fs::create_symlink(dir_ + "/victim", dir_ + "/LINK");
  fs::create_symlink(dir_ + "/new-victim", dir_ + "/DANGLING");
  for (const std::string& taken : {name, dir_ + "/LINK", dir_ + "/DANGLING"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(createWholeFile(taken, "other bytes", 0644, false, true), -1);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(read(name), "every byte");
  EXPECT_EQ(read(dir_ + "/victim"), "important");
  EXPECT_FALSE(fs::exists(dir_ + "/new-victim"));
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

// The copies are as private as the card file, and a link at a temporary
// name of the copies does not lead the card data anywhere else.
TEST_F(FilesTest, BackupCopiesKeepTheModeAndDoNotFollowALinkAtTheirTemporaryName) {
  write(base_ + ".DAT", "cards");
  write(base_ + ".MUS", "index");
  ::chmod((base_ + ".DAT").c_str(), 0600);
  ::chmod((base_ + ".MUS").c_str(), 0640);
  write(dir_ + "/victim", "important");
  fs::create_symlink(dir_ + "/victim", base_ + ".DA~.tmp");
  EXPECT_EQ(backupCardFile(base_), 0);
  EXPECT_EQ(read(dir_ + "/victim"), "important");
  EXPECT_EQ(read(base_ + ".DA~"), "cards");
  struct stat st {};
  ASSERT_EQ(::stat((base_ + ".DA~").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((base_ + ".MU~").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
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
  EXPECT_FALSE(readFile(dir_ + "/missing", 100).notRegular);
}

// Only regular files are read: a pipe without a writer, a device that never
// ends and a folder are refused before a byte is read, and a whole read of
// an outside file refuses a file above its limit instead of cutting it.
TEST_F(FilesTest, OnlyRegularFilesAreReadAndAWholeReadRefusesAFileAboveItsLimit) {
  ASSERT_EQ(::mkfifo((dir_ + "/PIPE").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ + "/ZERO");
  for (const std::string& name : {dir_ + "/PIPE", dir_ + "/ZERO", std::string("/dev/zero"), dir_}) {
    for (const FileRead& read : {readFile(name, 1 << 20), readWholeFile(name, 1 << 20)}) {
      EXPECT_FALSE(read.opened) << name;
      EXPECT_TRUE(read.notRegular) << name;
      EXPECT_TRUE(read.bytes.empty()) << name;
    }
  }
  write(dir_ + "/A", "abcdef");
  const FileRead fits = readWholeFile(dir_ + "/A", 6);
  EXPECT_TRUE(fits.opened);
  EXPECT_FALSE(fits.tooLarge);
  EXPECT_EQ(fits.bytes, "abcdef");
  const FileRead over = readWholeFile(dir_ + "/A", 5);
  EXPECT_TRUE(over.opened);
  EXPECT_TRUE(over.tooLarge);
  EXPECT_TRUE(over.bytes.empty());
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
