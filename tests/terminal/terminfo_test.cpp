// Reading extended string capabilities from compiled terminfo entries.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plattero::terminal {
namespace {

// Entries as the terminfo compiler writes them (tic -x): "plattero-test"
// with the flags AX and XT and the strings Se=\E[2 q and Ss=\E[%p1%d q;
// "plattero-nose" with Ss and a cancelled Se.
const unsigned char kTestEntry[] = {
    0x1a, 0x01, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x6c, 0x61, 0x74, 0x74,
    0x65, 0x72, 0x6f, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x7c, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x1c, 0x00, 0x01, 0x01, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x06, 0x00, 0x09, 0x00, 0x1b, 0x5b, 0x32, 0x20, 0x71, 0x00, 0x1b, 0x5b, 0x25, 0x70, 0x31, 0x25,
    0x64, 0x20, 0x71, 0x00, 0x41, 0x58, 0x00, 0x58, 0x54, 0x00, 0x53, 0x65, 0x00, 0x53, 0x73, 0x00};
const unsigned char kNoSeEntry[] = {
    0x1a, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x6c, 0x61, 0x74,
    0x74, 0x65, 0x72, 0x6f, 0x2d, 0x6e, 0x6f, 0x73, 0x65, 0x7c, 0x6e, 0x6f, 0x20, 0x53, 0x65, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x10, 0x00, 0xfe, 0xff, 0x00, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x1b, 0x5b, 0x25, 0x70, 0x31, 0x25, 0x64, 0x20, 0x71, 0x00, 0x53, 0x65, 0x00, 0x53,
    0x73, 0x00};

std::string bytes(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(Terminfo, ExtendedStringsOfCompiledEntries) {
  const std::string test = bytes(kTestEntry, sizeof kTestEntry);
  const std::string nose = bytes(kNoSeEntry, sizeof kNoSeEntry);
  EXPECT_EQ(extendedString(test, "Se"), std::optional<std::string>("\x1b[2 q"));
  EXPECT_EQ(extendedString(test, "Ss"), std::optional<std::string>("\x1b[%p1%d q"));
  EXPECT_EQ(extendedString(test, "AX"), std::nullopt);  // a flag, not a string
  EXPECT_EQ(extendedString(test, "Xy"), std::nullopt);
  EXPECT_EQ(extendedString(nose, "Se"), std::nullopt);  // cancelled
  EXPECT_EQ(extendedString(nose, "Ss"), std::optional<std::string>("\x1b[%p1%d q"));
  // Damaged entries: cut anywhere, a wrong magic, nothing at all.
  for (std::size_t n = 0; n < test.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(extendedString(test.substr(0, n), "Se"), std::nullopt);
  }
  std::string wrong = test;
  wrong[0] = 0x1b;
  EXPECT_EQ(extendedString(wrong, "Se"), std::nullopt);
}

TEST(Terminfo, EntryFoundInTheFoldersByItsFirstLetterOrItsCode) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("plattero-terminfo-" + std::to_string(::getpid()));
  fs::create_directories(dir / "p");
  fs::create_directories(dir / "70");  // 'p' as the other layout names it
  std::ofstream(dir / "70" / "plattero-test", std::ios::binary) << bytes(kTestEntry, sizeof kTestEntry);
  std::ofstream(dir / "p" / "plattero-nose", std::ios::binary) << bytes(kNoSeEntry, sizeof kNoSeEntry);
  const std::vector<std::string> folders = {(dir / "none").string(), dir.string()};
  EXPECT_EQ(terminfoExtendedString("plattero-test", "Se", folders), std::optional<std::string>("\x1b[2 q"));
  EXPECT_EQ(terminfoExtendedString("plattero-nose", "Se", folders), std::nullopt);
  EXPECT_EQ(terminfoExtendedString("unbekannt", "Se", folders), std::nullopt);
  EXPECT_EQ(terminfoExtendedString("../p/plattero-nose", "Ss", folders), std::nullopt);
  EXPECT_EQ(terminfoExtendedString("", "Se", folders), std::nullopt);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plattero::terminal
