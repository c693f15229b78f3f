// The start after a kill at 100,000 cards: the work the program does
// between the user's answer to "... nicht ordnungsgemäß geschlossen" and the
// box with the number of cards found. That is the backup copies of the
// three files, the rebuild of the card index and the mark file from the
// data file (with the foot line's progress figure formatted as the start-up
// does), and opening the rebuilt card file with the count of its marks.
// Prints each step's time for three runs.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "restore/rebuild.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 100'000;
constexpr int kRuns = 3;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A card file of kCards cards in random key order, every tenth marked,
// whose index and mark file were left as a kill leaves them: the data
// file is complete, the pages still in the cache never reach the disk.
void makeKilledCardFile(const std::string& base) {
  std::mt19937 rng(42);
  std::vector<int> order(kCards);
  for (int i = 0; i < kCards; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  storage::Engine engine;
  storage::CardFile cards;
  storage::KeyIndex marks;
  engine.CreateCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
  engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
  for (int i : order) {
    storage::CardRecord card{};
    storage::clearCard(card);
    const std::string key = "INTERPRET " + std::to_string(i % 977) + " - WERK NR. " + std::to_string(i);
    card.matchCode.assign(key);
    card.artist.assign("Interpret " + std::to_string(i % 977));
    card.title.assign("Werk Nr. " + std::to_string(i));
    std::string k = key;
    engine.AddCard(cards, card, k);
    if (i % 10 == 0) engine.MarkCard(cards, marks, card);
  }
  // The data file's header reaches the disk; the index pages do not.
  engine.FlushRecordFile(cards.data);
}

}  // namespace

int main() {
  std::string templ = (std::filesystem::temp_directory_path() / "plattero-bench-XXXXXX").string();
  const std::string dir = ::mkdtemp(templ.data());
  const std::string base = dir + "/BENCH";
  auto platform = platform::makeSystemPlatform();

  std::printf("%d cards, data file %.1f MB\n", kCards,
              static_cast<double>(kCards + 1) * storage::kCardRecordLength / 1e6);
  for (int run = 1; run <= kRuns; ++run) {
    for (const char* ext : {".DAT", ".MUS", ".TAG", ".DA~", ".MU~", ".TA~"})
      std::filesystem::remove(base + ext);
    makeKilledCardFile(base);

    const auto total = Clock::now();
    auto start = Clock::now();
    if (platform::backupCardFile(base) != 0) {
      std::printf("backup failed\n");
      return 1;
    }
    const double backupMs = msSince(start);

    start = Clock::now();
    storage::Engine engine;
    int shown = -1;
    std::string foot;
    const restore::RebuildOutcome outcome =
        restore::rebuildCardFile(engine, *platform, base, [&](std::int64_t done, std::int64_t all) {
          const int percent = all > 0 ? static_cast<int>(done * 100 / all) : 100;
          if (percent == shown) return;
          shown = percent;
          foot = "Die Kartei BENCH wird neu aufgebaut...  (" + std::to_string(percent) + "%)";
        });
    const double rebuildMs = msSince(start);
    if (outcome.status != 0) {
      std::printf("rebuild failed: %d\n", outcome.status);
      return 1;
    }

    start = Clock::now();
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.OpenCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
    engine.OpenKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
    const std::int32_t marked = engine.CountMarks(marks);
    const std::int32_t live = engine.LiveRecordCount(cards.data);
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
    const double openMs = msSince(start);

    std::printf("run %d: copies %7.1f ms, rebuild %7.1f ms, open and count marks %6.1f ms, "
                "total %7.1f ms (%d cards, %d marked, %d unkeyed)\n",
                run, backupMs, rebuildMs, openMs, msSince(total), live, marked, outcome.unkeyed);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
