// The rebuild without a screen: a card file left by a run that was killed,
// the records it keeps, and a rebuild that cannot finish changing nothing.
#include "restore/rebuild.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fake_platform.h"
#include "platform/program_exit.h"
#include "restore/restore.h"
#include "storage/card_file.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"
#include "storage/status.h"

namespace plattero::restore {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class RecordingPresenter : public storage::FatalPresenter {
 public:
  void showFatalError(std::uint16_t status) override { shown.push_back(status); }
  std::vector<std::uint16_t> shown;
};

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

storage::CardRecord card(const std::string& key, const std::string& mark = "") {
  storage::CardRecord c;
  std::memset(static_cast<void*>(&c), 0xB0, sizeof c);
  storage::clearCard(c);
  c.matchCode.assign(key);
  c.mark.assign(mark);
  c.artist.assign("Artist of " + key);
  return c;
}

class RebuildTest : public ::testing::Test {
 protected:
  RebuildTest() {
    std::string templ = (fs::temp_directory_path() / "plattero-rebuild-XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    base = dir + "/KARTEI";
    engine.SetFatalPresenter(&presenter);
  }
  ~RebuildTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The trio's bytes, to see that a refused rebuild changed nothing.
  std::map<std::string, Bytes> trio() const {
    std::map<std::string, Bytes> files;
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
      if (fs::exists(base + ext)) files[ext] = readBytes(base + ext);
    }
    return files;
  }
  bool leftoverFiles() const {
    for (const char* ext : {".DAT.new", ".MUS.new", ".TAG.new"}) {
      if (fs::exists(base + ext)) return true;
    }
    return false;
  }

  // Every key of an index file with its record number, through a fresh
  // engine; as far as it can be read.
  static std::map<std::string, std::int32_t> keysOf(const std::string& path) {
    storage::Engine e;
    storage::PlainFatalPresenter quiet(discard_);
    e.SetFatalPresenter(&quiet);
    storage::KeyIndex index;
    std::map<std::string, std::int32_t> keys;
    try {
      e.OpenKeyIndex(index, path, 58);
      std::int32_t n = 0;
      std::string key;
      while (index.isOpen() && e.StepNext(index, n, key)) keys[key] = n;
    } catch (const platform::ProgramExit&) {
    }
    return keys;
  }
  static inline std::ostringstream discard_;

  std::string dir;
  std::string base;
  platform::FakePlatform platform;
  RecordingPresenter presenter;
  storage::Engine engine;
};

TEST_F(RebuildTest, CardFileOfAKilledRunGetsEveryCardBackAndMatchesTheRestoreProgram) {
  // Cards added, changed, marked and deleted after the last flush; then the
  // run ends without closing (the handles are dropped unwritten).
  std::map<std::string, std::string> expected;  // key -> mark field
  {
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    engine.CreateKeyIndex(marks, base + ".TAG", 58);
    for (int i = 0; i < 700; ++i) {
      std::string key = "KARTE " + std::to_string((i * 7919) % 1000);
      ASSERT_TRUE(engine.AddCard(cards, card(key), key));
      expected[key] = "";
    }
    engine.FlushRecordFile(cards.data);
    engine.FlushKeyIndex(cards.index);
    for (int i = 0; i < 700; i += 3) {
      std::string key = "KARTE " + std::to_string((i * 7919) % 1000);
      ASSERT_TRUE(engine.DeleteCard(cards, key));
      expected.erase(key);
    }
    for (int i = 0; i < 300; ++i) {
      std::string key = "NEU " + std::to_string(i);
      ASSERT_TRUE(engine.AddCard(cards, card(key), key));  // reuses freed records first
      expected[key] = "";
    }
    for (int i = 1; i < 700; i += 9) {
      std::string key = "KARTE " + std::to_string((i * 7919) % 1000);
      storage::CardRecord c;
      if (!engine.FindCard(cards, c, key, true)) continue;
      ASSERT_TRUE(engine.MarkCard(cards, marks, c));
      expected[key] = "*";
    }
  }
  ASSERT_NE(keysOf(base + ".MUS").size(), expected.size());  // the index on disk is behind

  fs::create_directory(dir + "/copy");
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) fs::copy_file(base + ext, dir + "/copy/KARTEI" + ext);

  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  engine.setPageMemory(3 << 20);
  const RebuildOutcome outcome = rebuildCardFile(
      engine, platform, base, [&](std::int64_t done, std::int64_t total) { steps.emplace_back(done, total); });
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(engine.pageMemory(), 3u << 20);  // the program goes on with its own
  EXPECT_EQ(outcome.cards, static_cast<std::int32_t>(expected.size()));
  EXPECT_EQ(outcome.unkeyed, 0);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_FALSE(leftoverFiles());
  ASSERT_FALSE(steps.empty());
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
  EXPECT_EQ(steps.front().first, 0);
  EXPECT_EQ(steps.back().first, steps.back().second);

  // Every card is reachable by its key, with its mark, and the mark file
  // names exactly the marked cards.
  std::int32_t marked = 0;
  {
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.OpenCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    ASSERT_TRUE(engine.IoOk());
    engine.OpenKeyIndex(marks, base + ".TAG", 58);
    ASSERT_TRUE(engine.IoOk());
    EXPECT_EQ(cards.data.freeCount(), 0);
    EXPECT_EQ(engine.LiveRecordCount(cards.data), static_cast<std::int32_t>(expected.size()));
    storage::CardRecord c;
    std::string key;
    auto it = expected.begin();
    while (engine.NextCard(cards, c, key)) {
      ASSERT_NE(it, expected.end());
      EXPECT_EQ(key, it->first);
      EXPECT_EQ(c.mark.str(), it->second) << key;
      EXPECT_EQ(engine.IsMarked(marks, c), it->second == "*") << key;
      marked += it->second == "*" ? 1 : 0;
      ++it;
    }
    EXPECT_EQ(it, expected.end());
    EXPECT_EQ(engine.CountMarks(marks), marked);
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
  }
  EXPECT_EQ(outcome.marked, marked);

  // The restore program run on the same files writes the same three files.
  storage::Engine restoreEngine;
  std::istringstream in(dir + "/copy/KARTEI\n");
  std::ostringstream out;
  Console console{in, out, false};
  runRestore(restoreEngine, platform, console);
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    EXPECT_EQ(readBytes(base + ext), readBytes(dir + "/copy/KARTEI" + ext)) << ext;
  }
}

TEST_F(RebuildTest, FreedRecordsAreNeverTakenForCards) {
  // A freed record's first four bytes are its link: mark length, mark
  // character, matchCode length and the matchCode's first character. Links
  // of every size a card file can have leave that character 00 (or FF for
  // the end of the list), below the first character a card may have.
  const std::int32_t links[] = {-1, 1, 255, 8191, 8192, 10753 /* 01 2A: mark "*" */, 65535, 65536,
                                0x1F0000, 0x7FFFFF, 0xFFFFFF};
  Bytes file(967, 0);
  file[0] = file[1] = file[2] = file[3] = 0xFF;
  file[12] = 0xC7;
  file[13] = 0x03;
  auto append = [&file](const storage::CardRecord& c, std::optional<std::int32_t> link) {
    Bytes r(sizeof c);
    std::memcpy(r.data(), &c, sizeof c);
    if (link) {
      for (int b = 0; b < 4; ++b) r[static_cast<std::size_t>(b)] = static_cast<unsigned char>(static_cast<std::uint32_t>(*link) >> (8 * b));
    }
    file.insert(file.end(), r.begin(), r.end());
  };
  append(card("ERSTE", "*"), std::nullopt);
  for (std::int32_t link : links) append(card(" FREI " + std::to_string(link), "*"), link);
  append(card("LETZTE"), std::nullopt);
  writeBytes(base + ".DAT", file);

  const RebuildOutcome outcome = rebuildCardFile(engine, platform, base, {});
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.cards, 2);
  EXPECT_EQ(outcome.marked, 1);
  EXPECT_EQ(keysOf(base + ".MUS"), (std::map<std::string, std::int32_t>{{"ERSTE", 1}, {"LETZTE", 2}}));
  EXPECT_EQ(keysOf(base + ".TAG"), (std::map<std::string, std::int32_t>{{"ERSTE", 1}}));
  EXPECT_EQ(fs::file_size(base + ".DAT"), 3u * 967);
}

TEST_F(RebuildTest, RefusedOrFailedRebuildChangesNothingAndEndsNothing) {
  {
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    engine.CreateKeyIndex(marks, base + ".TAG", 58);
    for (int i = 0; i < 50; ++i) {
      std::string key = "K" + std::to_string(i);
      engine.AddCard(cards, card(key), key);
    }
  }
  const auto before = trio();

  // Too little room for the new trio: refused before anything is written.
  platform.freeDisk = fs::file_size(base + ".DAT");
  RebuildOutcome outcome = rebuildCardFile(engine, platform, base, {});
  EXPECT_EQ(outcome.status, storage::kStatusWriteFailed);
  EXPECT_TRUE(outcome.noSpace);
  EXPECT_EQ(trio(), before);
  EXPECT_FALSE(leftoverFiles());
  platform.freeDisk = std::nullopt;  // a drive that cannot be queried has no room either
  EXPECT_TRUE(rebuildCardFile(engine, platform, base, {}).noSpace);
  platform.freeDisk = 100'000'000;

  // A new index file that cannot be made: the engine's failure comes back
  // as the status, without its window and without ending the program.
  fs::create_directory(base + ".TAG.new");
  writeBytes(base + ".TAG.new/inside", {1});
  outcome = rebuildCardFile(engine, platform, base, {});
  EXPECT_NE(outcome.status, 0);
  EXPECT_FALSE(outcome.noSpace);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(trio(), before);
  EXPECT_FALSE(fs::exists(base + ".DAT.new"));
  EXPECT_FALSE(fs::exists(base + ".MUS.new"));
  fs::remove_all(base + ".TAG.new");

  // The engine works on afterwards: its fatal path is back to normal.
  storage::RecordFile missing;
  engine.OpenRecordFile(missing, base + ".XXX", 967);
  EXPECT_FALSE(engine.IoOk());

  // Leftovers of an attempt that was killed are replaced.
  writeBytes(base + ".MUS.new", Bytes(10, 0x55));
  outcome = rebuildCardFile(engine, platform, base, {});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.cards, 50);
  EXPECT_FALSE(leftoverFiles());
  EXPECT_EQ(keysOf(base + ".MUS").size(), 50u);

  fs::remove(base + ".DAT");
  EXPECT_EQ(rebuildCardFile(engine, platform, base, {}).status, 2);
}

// The rebuilt files are as private as the ones they replace, whatever the
// umask, and a link someone put at a temporary name leads nowhere.
TEST_F(RebuildTest, RebuiltFilesKeepThePermissionsAndWriteThroughNoLink) {
  {
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);
    engine.CreateKeyIndex(marks, base + ".TAG", 58);
    std::string key = "K";
    engine.AddCard(cards, card(key), key);
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
  }
  ::chmod((base + ".DAT").c_str(), 0600);
  ::chmod((base + ".MUS").c_str(), 0640);
  ::chmod((base + ".TAG").c_str(), 0604);
  writeBytes(dir + "/victim", {1, 2, 3});
  fs::create_symlink(dir + "/victim", base + ".MUS.new");
  const mode_t mask = ::umask(0);
  const RebuildOutcome outcome = rebuildCardFile(engine, platform, base, {});
  ::umask(mask);
  ASSERT_EQ(outcome.status, 0);
  auto mode = [](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(base + ".DAT"), 0600u);
  EXPECT_EQ(mode(base + ".MUS"), 0640u);
  EXPECT_EQ(mode(base + ".TAG"), 0604u);
  EXPECT_EQ(readBytes(dir + "/victim"), Bytes({1, 2, 3}));
  EXPECT_EQ(keysOf(base + ".MUS").size(), 1u);
}

// A data file of more records than a record number can name is not
// rebuilt (a sparse file: no disk space used).
TEST_F(RebuildTest, ADataFileTooLargeForRecordNumbersIsNotRebuilt) {
  writeBytes(base + ".DAT", Bytes(967, 0));
  fs::resize_file(base + ".DAT", (std::uint64_t{1} << 31) * 967);
  platform.freeDisk = std::uint64_t{1} << 50;
  EXPECT_EQ(rebuildCardFile(engine, platform, base, {}).status, storage::kStatusFileTooLarge);
  EXPECT_FALSE(leftoverFiles());
}

}  // namespace
}  // namespace plattero::restore
