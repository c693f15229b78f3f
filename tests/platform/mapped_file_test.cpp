// A file mapped into memory: what it shows, and reads that fail underneath.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace plattero::platform {
namespace {

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plattero-mapped-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fd_ = ::open((dir_ + "/DATEI.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string bytes(3 * 4096, 'a');
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  void TearDown() override {
    ::close(fd_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  int fd_ = -1;
};

TEST_F(MappedFileTest, ShowsTheFileWithWritesThroughItsDescriptorAndNothingBeyond) {
  MappedFile file;
  ASSERT_TRUE(file.map(fd_, 3 * 4096));
  EXPECT_EQ(file.length(), 3u * 4096);
  ASSERT_EQ(::pwrite(fd_, "xyz", 3, 5000), 3);
  char got[4] = {};
  ASSERT_TRUE(file.copy(got, 4999, 4));
  EXPECT_EQ(std::string(got, 4), "axyz");
  EXPECT_FALSE(file.copy(got, 3 * 4096 - 2, 4));  // past the end of the mapping
  file.unmap();
  EXPECT_EQ(file.length(), 0u);
  EXPECT_FALSE(file.copy(got, 0, 1));
}

TEST_F(MappedFileTest, AFileCutShorterUnderneathGivesFalseAndOtherBusErrorsStayFatal) {
  MappedFile file;
  ASSERT_TRUE(file.map(fd_, 3 * 4096));
  ASSERT_EQ(::ftruncate(fd_, 4096), 0);  // as another program might
  char got[8] = {};
  EXPECT_TRUE(file.copy(got, 100, 8));
  EXPECT_FALSE(file.copy(got, 2 * 4096 + 10, 8));  // SIGBUS, caught
  EXPECT_FALSE(file.copy(got, 2 * 4096 + 20, 8));  // and again
  EXPECT_TRUE(file.copy(got, 200, 8));
  // A SIGBUS that is no read of a mapping ends the process as before (by
  // the handler that was there, or by the signal).
  EXPECT_DEATH(::raise(SIGBUS), "");
}

}  // namespace
}  // namespace plattero::platform
