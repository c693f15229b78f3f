// The start after a kill: the work the program does between the user's
// answer to "... nicht ordnungsgemäß geschlossen" and the box with the
// number of cards found. That is the backup copies of the three files (second
// names of the old files, which the rebuild replaces by new ones), the
// rebuild of the card index and the mark file from the data file (with the
// foot line's progress figure formatted as the start-up does), and opening
// the rebuilt card file with the count of its marks.
//
//   recovery_bench [--cards N] [--workload FILE] [--runs R]
//
// The card file (N cards, default 100,000, every tenth marked; from the
// workload file of the peer benchmark, or made here in random key order) is
// left as a kill leaves it: the data file complete, the index pages still in
// memory never written. It is made by a child process, so that this
// process's memory is the start's alone. Per run one line
//   phase=start_after_kill n=N seconds=S per_op_us=U
// and on standard error the steps' times and the memory: the private peak
// (resident memory less the card file's mapped pages) sampled at the foot
// line's updates, the private memory once the card file is open again, and
// the whole peak.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "memory_use.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "restore/rebuild.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"
#include "workload.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The cards in the order they are added: the workload's order, or made
// keys in random order.
std::vector<storage::CardRecord> cardsToAdd(long n, const std::string& workload) {
  std::vector<storage::CardRecord> cards;
  if (!workload.empty()) {
    bench::CardSource source(n, workload);
    std::vector<storage::CardRecord> chunk;
    while (source.nextChunk(chunk, 4096)) cards.insert(cards.end(), chunk.begin(), chunk.end());
    return cards;
  }
  std::mt19937 rng(42);
  std::vector<long> order(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (long i : order) {
    storage::CardRecord card{};
    storage::clearCard(card);
    card.matchCode.assign("INTERPRET " + std::to_string(i % 977) + " - WERK NR. " + std::to_string(i));
    card.artist.assign("Interpret " + std::to_string(i % 977));
    card.title.assign("Werk Nr. " + std::to_string(i));
    cards.push_back(card);
  }
  return cards;
}

// A card file whose index and mark file were left as a kill leaves them:
// the data file is complete, the pages still in memory never reach the
// disk. Every tenth card is marked.
void makeKilledCardFile(const std::string& base, long n, const std::string& workload) {
  storage::Engine engine;
  storage::CardFile cards;
  storage::KeyIndex marks;
  engine.CreateCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
  engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
  long i = 0;
  for (storage::CardRecord& card : cardsToAdd(n, workload)) {
    std::string key = card.matchCode.str();
    engine.AddCard(cards, card, key);
    if (i++ % 10 == 0) engine.MarkCard(cards, marks, card);
  }
  // The data file's header reaches the disk; the index pages do not.
  engine.FlushRecordFile(cards.data);
}

// makeKilledCardFile in a child process; false when it failed.
bool makeInChild(const std::string& base, long n, const std::string& workload) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int status = 0;
    try {
      makeKilledCardFile(base, n, workload);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "recovery_bench: %s\n", e.what());
      status = 1;
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long cardCount = 100'000;
  int runs = 3;
  std::string workload;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cards") == 0) cardCount = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--workload") == 0) workload = argv[i + 1];
  }
  if (cardCount < 1 || runs < 1 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: recovery_bench [--cards N] [--workload FILE] [--runs R]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                      "/plattero-bench-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror("recovery_bench: mkdtemp");
    return 1;
  }
  const std::string dir = templ;
  const std::string base = dir + "/BENCH";
  auto platform = platform::makeSystemPlatform();
  int status = 0;
  for (int run = 1; run <= runs && status == 0; ++run) {
    for (const char* ext : {".DAT", ".MUS", ".TAG", ".DA~", ".MU~", ".TA~"})
      std::filesystem::remove(base + ext);
    if (!makeInChild(base, cardCount, workload)) {
      std::fprintf(stderr, "recovery_bench: the card file could not be made\n");
      status = 1;
      break;
    }

    bench::PrivatePeak peak;
    peak.sample();
    const auto total = Clock::now();
    auto start = Clock::now();
    if (platform::keepCardFileAsBackup(base) != 0) {
      std::fprintf(stderr, "recovery_bench: backup failed\n");
      status = 1;
      break;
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
          peak.sample();
        });
    const double rebuildMs = msSince(start);
    if (outcome.status != 0) {
      std::fprintf(stderr, "recovery_bench: rebuild failed: %d\n", outcome.status);
      status = 1;
      break;
    }

    start = Clock::now();
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.OpenCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
    engine.OpenKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
    const std::int32_t marked = engine.CountMarks(marks);
    const std::int32_t live = engine.LiveRecordCount(cards.data);
    const double openMs = msSince(start);
    const double totalMs = msSince(total);
    const long after = peak.sample();
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);

    std::printf("phase=start_after_kill n=%ld seconds=%.6f per_op_us=%.3f\n", cardCount,
                totalMs / 1e3, totalMs * 1e3 / static_cast<double>(cardCount));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "info run %d: copies %.1f ms, rebuild %.1f ms, open and count marks %.1f ms, "
                 "total %.1f ms (%d cards, %d marked, %d unkeyed)\n",
                 run, backupMs, rebuildMs, openMs, totalMs, live, marked, outcome.unkeyed);
    std::fprintf(stderr, "info memory private_peak_kib=%ld private_after_kib=%ld total_peak_kib=%ld\n",
                 peak.peakKib(), after, bench::totalPeakKib());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
