// Storage engine benchmark: the phases a user of the card program waits for,
// on a new card file in a temporary folder, one line per phase in the form
//   phase=NAME n=N seconds=S per_op_us=U
// (the form of the peer benchmark beside the project), details on standard
// error as lines starting with "info".
//
//   storage_bench [--cards N] [--workload FILE] [--block-word W] [--track-word W]
//                 [--phases LIST]
//
// Phases: add (every card, in workload order, into a new card file), flush
// (the program's flush after the adds: headers, index pages, commit), find
// (100,000 exact finds of random keys of the workload), pass (every card read
// in key order), search_block and search_tracks (the program's word search,
// letters a-z folded, in artist/title/label and in the 18 title lines, each
// the program's own pass, cards::WordScan), restore (the restore program on
// the card file).
// --phases names the phases to run after add (comma-separated; default all),
// for profiling one of them. Without --workload the cards are made here. The workload is read in chunks
// and only the engine's work is timed; the read phases start on a card file
// opened anew (the engine's cache cold, the files in the system's cache),
// as the peer opens a new connection for each.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cards/word_scan.h"
#include "memory_use.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "restore/restore.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"
#include "workload.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

constexpr long kFinds = 100'000;
constexpr std::size_t kChunk = 1024;  // cards parsed or keys fetched per timed step
constexpr std::size_t kBatch = 2048;  // cards read at once by a key-order pass

struct Options {
  long cards = 100'000;
  std::string workload;  // empty: cards made here
  std::string blockWord = "love";
  std::string trackWord = "interlude";
  std::string phases = "find,pass,search_block,search_tracks,restore";  // after add
};

// The private memory's samples of the program's phases (all but restore),
// taken at the end of each phase, where the engine holds the most (its kept
// pages only grow within a phase, and a pass still holds its batch). Not
// taken inside the timed loops: reading the process's memory map there
// would put other bytes in the processor's caches.
bench::PrivatePeak privatePeak;

void report(const char* phase, long n, double seconds) {
  std::printf("phase=%s n=%ld seconds=%.6f per_op_us=%.3f\n", phase, n, seconds,
              n > 0 ? seconds * 1e6 / static_cast<double>(n) : 0.0);
  std::fflush(stdout);
  // The restore program's memory is not the card program's.
  const long now = std::strcmp(phase, "restore") == 0 ? bench::memoryNow().privateKib
                                                       : privatePeak.sample();
  std::fprintf(stderr, "info after %s private_kib=%ld total_peak_kib=%ld\n", phase, now,
               bench::totalPeakKib());
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the run ----

class Bench {
 public:
  Bench(const Options& options, const std::string& base) : options_(options), base_(base) {}

  void run() {
    add();
    if (wanted("find")) {
      reopen();
      find();
    }
    if (wanted("pass")) {
      reopen();
      pass();
    }
    if (wanted("search_block")) {
      reopen();
      search("search_block", options_.blockWord, shell::SearchTarget::TitleArtist);
    }
    if (wanted("search_tracks")) {
      reopen();
      search("search_tracks", options_.trackWord, shell::SearchTarget::TitleDirectory);
    }
    engine_.CloseCardFile(cards_);
    // The card program's memory, before the restore program runs.
    std::fprintf(stderr, "info memory private_peak_kib=%ld total_peak_kib=%ld\n",
                 privatePeak.peakKib(), bench::totalPeakKib());
    // The restore program runs on its own: the batch of the passes is not
    // part of its memory.
    batch_.clear();
    batch_.shrink_to_fit();
    if (wanted("restore")) restore();
  }

 private:
  bool wanted(const std::string& phase) const {
    return ("," + options_.phases + ",").find("," + phase + ",") != std::string::npos;
  }

  // Closes and opens the card file again: the engine's cache starts cold.
  // The open is part of the phase that follows (it may read the index).
  void reopen() {
    engine_.CloseCardFile(cards_);
    openStart_ = Clock::now();
    engine_.OpenCardFile(cards_, base_ + ".DAT", 967, base_ + ".MUS", 58);
    if (!engine_.IoOk()) throw std::runtime_error("cannot open the card file again");
    openSeconds_ = since(openStart_);
  }

  void add() {
    engine_.CreateCardFile(cards_, base_ + ".DAT", 967, base_ + ".MUS", 58);
    bench::CardSource source(options_.cards, options_.workload);
    std::vector<storage::CardRecord> chunk;
    std::vector<std::string> keys;
    double seconds = 0;
    long refused = 0;
    bool full = false;
    while (!full && source.nextChunk(chunk, kChunk)) {
      keys.clear();
      for (const storage::CardRecord& c : chunk) keys.push_back(c.matchCode.str());
      const auto start = Clock::now();
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        // A card file at its index limit takes no more cards: the program
        // refuses them with a message; here the phases go on with the cards
        // stored so far.
        if (!engine_.hasRoomForKey(cards_.index)) {
          full = true;
          break;
        }
        if (engine_.AddCard(cards_, chunk[i], keys[i])) ++added_;
        else ++refused;
      }
      seconds += since(start);
    }
    report("add", added_, seconds);
    if (full) {
      std::fprintf(stderr, "info add stopped: the card index is full (32767 pages) after %ld cards\n",
                   added_);
    }
    // Everything on disk, as the program's flush leaves it: headers, the
    // changed index pages and the commit of both files (the peer's insert
    // phase ends with its commit; see bench/README.md).
    const auto start = Clock::now();
    engine_.FlushRecordFile(cards_.data);
    engine_.FlushKeyIndex(cards_.index);
    report("flush", added_, since(start));
    if (refused > 0) std::fprintf(stderr, "info add refused=%ld (keys twice)\n", refused);
  }

  // Keys of random cards of the workload. The card of workload line i is
  // record i + 1 of the data file (a new file, cards added in order), so
  // its key is read from there, outside the timed finds.
  void find() {
    std::mt19937_64 rng(0x5EEDC0DE);
    std::vector<storage::RecordNumber> picks;
    std::vector<std::string> keys;
    storage::CardRecord card;
    double seconds = 0;
    long found = 0;
    for (long done = 0; done < kFinds;) {
      const long n = std::min<long>(static_cast<long>(kChunk), kFinds - done);
      keys.clear();
      for (long j = 0; j < n; ++j) {
        const auto r = static_cast<storage::RecordNumber>(rng() % static_cast<std::uint64_t>(added_) + 1);
        engine_.ReadRecord(cards_.data, r, &card);
        keys.push_back(card.matchCode.str());
      }
      const auto start = Clock::now();
      for (std::string& key : keys) found += engine_.FindCard(cards_, card, key, true) ? 1 : 0;
      seconds += since(start);
      done += n;
    }
    report("find", kFinds, seconds + openSeconds_);
    if (found != kFinds) std::fprintf(stderr, "info find found=%ld of %ld\n", found, kFinds);
  }

  // Every card in key order, a batch at a time (Engine::NextCards).
  template <typename Visit>
  long everyCard(Visit visit) {
    std::string key;
    long n = 0;
    engine_.RewindCards(cards_);
    for (;;) {
      const std::size_t got = engine_.NextCards(cards_, batch_, key, kBatch);
      for (std::size_t i = 0; i < got; ++i) visit(batch_[i]);
      n += static_cast<long>(got);
      if (got < kBatch) return n;
    }
  }

  void pass() {
    unsigned long sum = 0;
    const auto start = Clock::now();
    const long n = everyCard([&sum](const storage::CardRecord& card) {
      sum += static_cast<unsigned char>(card.matchCode.text[0]) + card.artist.length;
    });
    report("pass", n, since(start) + openSeconds_);
    std::fprintf(stderr, "info pass cards=%ld check=%lu\n", n, sum);
  }

  // The program's word search (cards::WordScan, the pass of searchCards
  // without the screen): every key in order, each card found read.
  void search(const char* phase, const std::string& word, shell::SearchTarget target) {
    long hits = 0;
    long n = 0;
    storage::CardRecord card;
    std::string key;
    const auto start = Clock::now();
    engine_.RewindCards(cards_);
    cards::WordScan scan(engine_, cards_, target, word);
    for (;;) {
      const cards::WordScan::Step step = scan.next(card, key);
      if (step == cards::WordScan::Step::End) break;
      ++n;
      if (step == cards::WordScan::Step::Found) ++hits;
    }
    report(phase, n, since(start) + openSeconds_);
    std::fprintf(stderr, "info %s word=%s hits=%ld\n", phase, word.c_str(), hits);
  }

  void restore() {
    auto system = platform::makeSystemPlatform();
    storage::Engine restoreEngine;
    std::istringstream in(base_ + ".DAT\n");
    std::ostringstream out;
    restore::Console console{in, out, false};
    const auto start = Clock::now();
    restore::runRestore(restoreEngine, *system, console);
    report("restore", added_, since(start));
    if (out.str().find("restauriert sein.") == std::string::npos) {
      std::fprintf(stderr, "info restore did not finish:\n%s\n", out.str().c_str());
    }
  }

  const Options& options_;
  std::string base_;
  storage::Engine engine_;
  storage::CardFile cards_;
  std::vector<storage::CardRecord> batch_;
  Clock::time_point openStart_;
  double openSeconds_ = 0;  // the last reopen
  long added_ = 0;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (arg == "--cards") {
      o.cards = std::atol(value.c_str());
      if (o.cards < 1) return std::nullopt;
    } else if (arg == "--workload") {
      o.workload = value;
    } else if (arg == "--block-word") {
      o.blockWord = value;
    } else if (arg == "--track-word") {
      o.trackWord = value;
    } else if (arg == "--phases") {
      o.phases = value;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: storage_bench [--cards N] [--workload FILE] [--block-word W] "
                 "[--track-word W] [--phases LIST]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                      "/plattero-bench-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror("storage_bench: mkdtemp");
    return 1;
  }
  const std::string dir = templ;
  int status = 0;
  try {
    Bench bench(*options, dir + "/BENCH");
    bench.run();
  } catch (const platform::ProgramExit& exit) {
    // The engine's fatal path (for example a card file at its index limit).
    std::fprintf(stderr, "info fatal storage error: %s\n", exit.reason.c_str());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "storage_bench: %s\n", e.what());
    status = 1;
  }
  std::fprintf(stderr, "info cards=%ld total_peak_kib=%ld\n", options->cards, bench::totalPeakKib());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
