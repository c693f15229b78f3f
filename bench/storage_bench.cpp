// Storage engine at 100,000 cards: add, exact finds, a key-order pass, a
// word search over artist, title and label, and the restore program on the
// resulting data file. Prints each phase's time and time per operation.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "restore/restore.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

constexpr int kCards = 100'000;

const char* const kArtists[] = {"BACH",     "BEETHOVEN", "BRAHMS",   "BRUCKNER", "CHOPIN",
                                "DVORAK",   "ELGAR",     "GRIEG",    "HAENDEL",  "HAYDN",
                                "LISZT",    "MAHLER",    "MOZART",   "RAVEL",    "SCHUBERT",
                                "SCHUMANN", "SIBELIUS",  "STRAUSS",  "VERDI",    "WAGNER",
                                "ABBA",     "BEATLES",   "GENESIS",  "QUEEN",    "PINK FLOYD"};
const char* const kWorks[] = {"SINFONIE", "KONZERT", "MESSE",  "OUVERT\x9ARE", "SUITE",
                              "LIEDER",   "SONATE",  "QUARTETT", "ALBUM",       "LIVE"};
const char* const kLabels[] = {"Deutsche Grammophon", "Decca", "EMI Classics", "Philips",
                               "Sony Music", "Teldec", "Eigenaufnahme Radio"};

// Folds the letters A to Z to a to z; other characters stay.
std::string fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

class Phase {
 public:
  explicit Phase(const char* name) : name_(name), start_(Clock::now()) {}
  void done(long operations) {
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    std::printf("%-34s %9.1f ms  %8.2f us/op  (%ld ops)\n", name_, ms,
                ms * 1000.0 / static_cast<double>(operations), operations);
  }

 private:
  const char* name_;
  Clock::time_point start_;
};

}  // namespace

int main() {
  std::string templ = (std::filesystem::temp_directory_path() / "plattero-bench-XXXXXX").string();
  const std::string dir = ::mkdtemp(templ.data());
  const std::string base = dir + "/BENCH";

  std::mt19937 rng(42);
  std::vector<int> order(kCards);
  for (int i = 0; i < kCards; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  auto keyOf = [](int i) {
    return std::string(kArtists[i % 25]) + " - " + kWorks[(i / 25) % 10] + " NR. " +
           std::to_string(i / 250 + 1) + (i % 3 == 0 ? " (Live)" : "");
  };

  storage::Engine engine;
  storage::CardFile cards;
  engine.CreateCardFile(cards, base + ".DAT", 967, base + ".MUS", 58);

  {
    Phase phase("add 100,000 cards");
    storage::CardRecord card;
    for (int i : order) {
      storage::clearCard(card);
      std::string key = keyOf(i);
      card.matchCode.assign(key);
      card.artist.assign(std::string(kArtists[i % 25]) + " mit Orchester " + std::to_string(i % 97));
      card.title.assign(std::string(kWorks[(i / 25) % 10]) + " Nr. " + std::to_string(i / 250 + 1));
      card.labelSource.assign(kLabels[i % 7]);
      card.carrier.assign(i % 2 ? "CD" : "LP");
      engine.AddCard(cards, card, key);
    }
    phase.done(kCards);
  }
  engine.FlushRecordFile(cards.data);
  engine.FlushKeyIndex(cards.index);

  {
    Phase phase("100,000 random exact finds");
    storage::CardRecord card;
    long found = 0;
    for (int n = 0; n < kCards; ++n) {
      std::string key = keyOf(static_cast<int>(rng() % kCards));
      found += engine.FindCard(cards, card, key, true) ? 1 : 0;
    }
    phase.done(kCards);
    if (found != kCards) std::printf("  (only %ld found)\n", found);
  }

  {
    Phase phase("key-order pass reading every card");
    storage::CardRecord card;
    std::string key;
    long n = 0;
    engine.RewindCards(cards);
    while (engine.NextCard(cards, card, key)) ++n;
    phase.done(n);
  }

  {
    Phase phase("word search artist/title/label");
    storage::CardRecord card;
    std::string key;
    const std::string word = "orchester 42";
    long n = 0;
    long hits = 0;
    engine.RewindCards(cards);
    while (engine.NextCard(cards, card, key)) {
      ++n;
      if (fold(card.artist.view()).find(word) != std::string::npos ||
          fold(card.title.view()).find(word) != std::string::npos ||
          fold(card.labelSource.view()).find(word) != std::string::npos) {
        ++hits;
      }
    }
    phase.done(n);
    std::printf("  (%ld cards contain \"%s\")\n", hits, word.c_str());
  }
  engine.CloseCardFile(cards);

  {
    auto system = platform::makeSystemPlatform();
    storage::Engine restoreEngine;
    std::istringstream in(base + ".DAT\n");
    std::ostringstream out;
    restore::Console console{in, out, false};
    Phase phase("restore program on the data file");
    restore::runRestore(restoreEngine, *system, console);
    phase.done(kCards);
    if (out.str().find("restauriert sein.") == std::string::npos) std::printf("  (restore did not finish)\n");
  }

  std::filesystem::remove_all(dir);
  return 0;
}
