// Card lists and word searches at 100,000 cards, through the real commands
// on the test back end (the real clock, so the progress line goes out under
// its 40 ms rule), against a plain key-order pass that reads every card.
// Prints each figure and its ratio to the pass.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cards/cards_module.h"
#include "platform/platform.h"
#include "shell/app_context.h"
#include "shell/progress_line.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "storage/card_record.h"
#include "toolkit/console.h"
#include "toolkit/test_backend.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;
namespace keys = toolkit::keys;

constexpr int kCards = 100'000;
constexpr int kRuns = 7;  // each timing is the fastest of this many runs

const char* const kArtists[] = {"BACH",     "BEETHOVEN", "BRAHMS",  "BRUCKNER", "CHOPIN",
                                "DVORAK",   "ELGAR",     "GRIEG",   "HAENDEL",  "HAYDN",
                                "LISZT",    "MAHLER",    "MOZART",  "RAVEL",    "SCHUBERT",
                                "SCHUMANN", "SIBELIUS",  "STRAUSS", "VERDI",    "WAGNER",
                                "ABBA",     "BEATLES",   "GENESIS", "QUEEN",    "PINK FLOYD"};
const char* const kWorks[] = {"SINFONIE", "KONZERT", "MESSE",    "OUVERT\x9ARE", "SUITE",
                              "LIEDER",   "SONATE",  "QUARTETT", "ALBUM",        "LIVE"};
const char* const kLabels[] = {"Deutsche Grammophon", "Decca",  "EMI Classics",       "Philips",
                               "Sony Music",          "Teldec", "Eigenaufnahme Radio"};
const char* const kMovements[] = {"Allegro", "Adagio", "Andante", "Presto", "Menuett", "Largo"};

std::string keyOf(int i) {
  return std::string(kArtists[i % 25]) + " - " + kWorks[(i / 25) % 10] + " NR. " +
         std::to_string(i / 250 + 1) + (i % 3 == 0 ? " (Live)" : "");
}

// The test back end, where a wait with nothing queued is answered with
// Enter (the end message of a search), while a pass that only looks for
// typed keys finds none.
class BenchBackend : public toolkit::TestBackend {
 public:
  toolkit::InputEvent waitInput(int timeoutMs) override {
    if (scriptEmpty() && timeoutMs != 0) return {toolkit::InputEvent::Kind::Key, keys::kEnter};
    return TestBackend::waitInput(timeoutMs);
  }
};

// The real machine, except that the dialogs' short pauses (the 250 ms a
// message box waits after its key) take no time: they belong to the user's
// reading, not to the pass.
class BenchPlatform : public platform::Platform {
 public:
  BenchPlatform() : real_(platform::makeSystemPlatform()) {}
  platform::LocalTime now() override { return real_->now(); }
  std::uint64_t monotonicMillis() override { return real_->monotonicMillis(); }
  void sleepMillis(int) override {}
  std::optional<std::uint64_t> freeDiskBytes() override { return real_->freeDiskBytes(); }
  std::optional<std::uint64_t> totalDiskBytes() override { return real_->totalDiskBytes(); }
  std::uint64_t freeMemoryBytes() override { return real_->freeMemoryBytes(); }
  std::uint8_t printerStatus(int port) override { return real_->printerStatus(port); }
  bool isAtClass() override { return false; }
  void click() override {}

 private:
  std::unique_ptr<platform::Platform> real_;
};

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of kRuns runs of `fn`, in milliseconds.
double fastest(const std::function<void()>& fn) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, millisSince(start));
  }
  return best;
}

double timeOnce(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return millisSince(start);
}

// The fastest of kRuns runs of `fn` and of `yardstick`, taken in turns so
// that the load of a shared machine falls on both alike.
std::pair<double, double> fastestBeside(const std::function<void()>& fn,
                                        const std::function<void()>& yardstick) {
  double best = 1e300;
  double bestYardstick = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    bestYardstick = std::min(bestYardstick, timeOnce(yardstick));
    best = std::min(best, timeOnce(fn));
  }
  return {best, bestYardstick};
}

void report(const char* name, double ms, double passMs, const char* limit = nullptr,
            double maxRatio = 0, bool ownPass = false) {
  const double ratio = ms / passMs;
  if (ms < 1)
    std::printf("%-46s %9.1f us  %9.5f x pass", name, ms * 1000, ratio);
  else
    std::printf("%-46s %9.2f ms  %9.3f x pass", name, ms, ratio);
  if (limit) std::printf("  (limit %s: %s)", limit, ratio <= maxRatio ? "kept" : "EXCEEDED");
  if (ownPass) std::printf("  [its own pass %.2f ms]", passMs);
  std::printf("\n");
}

}  // namespace

int main() {
  std::string templ = (std::filesystem::temp_directory_path() / "plattero-lists-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(templ.data());
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    auto system = std::make_unique<BenchPlatform>();
    BenchBackend backend;
    toolkit::Console console(backend, *system);
    shell::AppContext ctx(*system, console);
    ctx.engine.startUp(system->freeMemoryBytes());
    shell::installKeyReaderHooks(ctx);
    auto module = cards::registerCardCommands(ctx);
    ctx.commands.firstCardPrompt = [](shell::AppContext&) {};
    ctx.state.WorkFileName = "BENCH";
    if (!shell::OpenWorkCardFile(ctx)) return 1;
    ctx.commands.drawCardForm(ctx);

    std::printf("building a card file of %d cards (artist block and title directory filled)...\n",
                kCards);
    {
      storage::CardRecord card;
      for (int i = 0; i < kCards; ++i) {
        const int n = (i * 7919) % kCards;  // not in key order
        storage::clearCard(card);
        std::string key = keyOf(n);
        card.matchCode.assign(key);
        card.artist.assign(std::string(kArtists[n % 25]) + " mit Orchester " +
                           std::to_string(n % 97));
        card.title.assign(std::string(kWorks[(n / 25) % 10]) + " Nr. " +
                          std::to_string(n / 250 + 1));
        card.labelSource.assign(kLabels[n % 7]);
        for (int line = 0; line < storage::kTitleLines; ++line) {
          card.titleListLeft[line].assign(std::to_string(line + 1) +
                                          ". Satz: " + kMovements[(n + line) % 6]);
          card.titleListRight[line].assign(std::to_string((n + line) % 12 + 1) + ":" +
                                           std::to_string(10 + (n * 3 + line) % 50) + " min");
        }
        ctx.engine.AddCard(ctx.WorkCardFile, card, key);
      }
    }
    shell::FlushWorkCardFile(ctx);
    const int count = ctx.engine.LiveRecordCount(ctx.WorkCardFile.data);
    std::printf("%d cards\n\n", count);

    // The yardstick: every card read in key order, nothing else.
    const auto plainPass = [&] {
      storage::CardRecord card;
      std::string key;
      ctx.engine.RewindCards(ctx.WorkCardFile);
      while (ctx.engine.NextCard(ctx.WorkCardFile, card, key)) {
      }
    };
    plainPass();  // warm the operating system's cache
    const double passMs = fastest(plainPass);
    std::printf("%-46s %9.2f ms  (%.2f us per card)\n", "key-order pass reading every card", passMs,
                passMs * 1000 / count);

    // A word search over the whole file through the real command: the word
    // occurs nowhere, so it runs to the end message.
    const auto search = [&](shell::SearchTarget target, const std::string& word) {
      return [&ctx, &backend, target, word] {
        backend.type(word);  // typed over the same word offered again
        backend.key(keys::kEnter);
        ctx.commands.searchCards(ctx, target, shell::SearchMode::Search);
      };
    };
    // Each search is timed in turns with a pass of its own, and compared with it.
    const auto [artistMs, artistPass] =
        fastestBeside(search(shell::SearchTarget::TitleArtist, "orchester 1000"), plainPass);
    report("word search, artist block (search mode)", artistMs, artistPass, "1.2", 1.2, true);
    const auto [directoryMs, directoryPass] =
        fastestBeside(search(shell::SearchTarget::TitleDirectory, "satz: presto assai"), plainPass);
    report("word search, title directory (search mode)", directoryMs, directoryPass, "1.2", 1.2,
           true);
    const auto [keyMs, keyPass] =
        fastestBeside(search(shell::SearchTarget::MatchCode, "nr. 1000"), plainPass);
    report("word search, MatchCode (keys only)", keyMs, keyPass, "1.2", 1.2, true);
    report("(a key-order pass reading no card)", fastest([&] {
             storage::RecordNumber n = 0;
             std::string key;
             ctx.engine.RewindCards(ctx.WorkCardFile);
             while (ctx.engine.StepNext(ctx.WorkCardFile.index, n, key)) {
             }
           }),
           passMs);

    // The progress line alone: one step per card, as the searches take them.
    const double progressMs = fastest([&] {
      shell::ProgressLine progress(ctx.dialogs.messageLine, console);
      progress.start(static_cast<std::uint32_t>(count));
      for (int i = 0; i <= count; ++i) progress.step();
    });
    report("progress line, one step per card", progressMs, passMs, "0.05", 0.05);
    std::printf("  (%d frames presented in all runs so far)\n\n", backend.presents);

    // The list of all cards opened on its last page, and End from its first.
    cards::ListMemory& all = module->lists.all;
    std::string lastPageTop;
    {
      storage::CardRecord card;
      std::string key;
      ctx.engine.RewindCards(ctx.WorkCardFile);
      for (int i = 0; i < 16; ++i) ctx.engine.PrevCard(ctx.WorkCardFile, card, key);
      lastPageTop = key;
    }
    constexpr int kOpenings = 1000;
    const double openMs = fastest([&] {
                            for (int i = 0; i < kOpenings; ++i) {
                              all.listTopKey = lastPageTop;
                              backend.key(keys::kEscape);
                              ctx.commands.cardList(ctx, shell::CardSet::All);
                            }
                          }) /
                          kOpenings;
    report("list of all cards opened on its last page", openMs, passMs);
    const double endMs = fastest([&] {
                           for (int i = 0; i < kOpenings; ++i) {
                             all.listTopKey.clear();
                             backend.keys({keys::kEnd, keys::kEscape});
                             ctx.commands.cardList(ctx, shell::CardSet::All);
                           }
                         }) /
                         kOpenings;
    report("list opened on its first page, then End", endMs, passMs);

    // Quick search: "BEETHOVEN" typed into the open list, one search per
    // character.
    const std::string typed = "BEETHOVEN";
    const double quickMs = fastest([&] {
                             for (int i = 0; i < kOpenings; ++i) {
                               all.listTopKey.clear();
                               backend.type(typed);
                               backend.key(keys::kEscape);
                               ctx.commands.cardList(ctx, shell::CardSet::All);
                             }
                           }) /
                           kOpenings;
    report("list opened, quick search of 9 characters", quickMs, passMs);
    std::printf("  (the list closed on %s)\n", ctx.state.CurrentCard.matchCode.str().c_str());

    shell::CloseWorkCardFile(ctx);
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  return 0;
}
