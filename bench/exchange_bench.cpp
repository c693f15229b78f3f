// Benchmark of the command-line modes at 100,000 cards, one line per phase
// in the form
//   phase=NAME n=N seconds=S per_op_us=U
// (per card), details on standard error as lines starting with "info".
//
//   exchange_bench [--cards N] [--runs R] [--keep-html FILE]
//
// The card file is made here in a temporary folder, every card filled as the
// card form leaves it (the artist block and all 18 title lines at full
// width, umlauts in some texts, one card in ten marked). Phases, each the
// mode's whole run (lock, opening, the work, the output): export_csv,
// export_json and export_html (the catalogue) of every card to /dev/null,
// export_marked (CSV of the marked cards), stats, check, and import_csv of
// the exported file into a new card file. Export phases are run R times
// (default 3) and the best is reported. --keep-html writes the catalogue
// into FILE as well, for bench/catalogue_open.py to open in a browser.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "exchange/modes.h"
#include "platform/platform.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace {

using namespace plattero;
using Clock = std::chrono::steady_clock;

void report(const char* phase, long n, double seconds) {
  std::printf("phase=%s n=%ld seconds=%.6f per_op_us=%.3f\n", phase, n, seconds,
              n > 0 ? seconds * 1e6 / static_cast<double>(n) : 0.0);
  std::fflush(stdout);
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

storage::CardRecord makeCard(long i) {
  static const char* const kArtists[] = {"Bach",  "Beethoven", "Brahms", "H\x84ndel", "Dvor\xA0k",
                                         "Grieg", "Haydn",     "Mahler", "Mozart",    "Sch\x81tz"};
  static const char* const kWorks[] = {"Sinfonie", "Konzert", "Messe",        "Suite",
                                       "Lieder",   "Sonate",  "Ouvert\x81re", "Quartett"};
  static const char* const kCarriers[] = {"CD", "LP", "MC", "DAT", "Single", "Tonband"};
  const unsigned long h = static_cast<unsigned long>(i) * 2654435761UL % 1000003UL;
  storage::CardRecord card;
  std::memset(static_cast<void*>(&card), 0, sizeof card);
  const std::string artist = kArtists[h % 10];
  const std::string work = std::string(kWorks[(h / 10) % 8]) + " Nr. " + std::to_string(i);
  card.matchCode.assign(artist + " - " + work + (h % 3 == 0 ? " (Live)" : ""));
  card.artist.assign(padded(artist, 59));
  card.title.assign(padded(work, 59));
  card.labelSource.assign(padded(h % 7 == 0 ? "Eigenaufnahme" : "Deutsche Grammophon", 59));
  card.carrier.assign(kCarriers[h % 6]);
  card.playingTime.assign(std::to_string(20 + h % 80));
  card.year.assign(std::to_string(1950 + h % 50));
  card.purchaseDate.assign("24.10.88");
  card.purchasePrice.assign(std::to_string(10 + h % 40) + ",50");
  if (h % 4 == 0) card.noiseReduction.assign("X");
  if (h % 4 == 0) card.noiseReductionKind.assign("Dolby B");
  for (int t = 0; t < storage::kTitleLines; ++t) {
    const std::string left = padded(std::to_string(t + 1) + ". Satz: Allegro", 35);
    const std::string right =
        padded(std::to_string(2 + (h + t) % 11) + ":3" + std::to_string(t) + " min", 34);
    card.titleListLeft[t].assign(left);
    card.titleListRight[t].assign(right);
  }
  return card;
}

void makeCardFile(const std::string& base, long cards) {
  storage::Engine engine;
  storage::CardFile file;
  storage::KeyIndex marks;
  engine.CreateCardFile(file, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
  engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
  for (long i = 0; i < cards; ++i) {
    storage::CardRecord card = makeCard(i);
    std::string key = card.matchCode.str();
    engine.AddCard(file, card, key);
    if (i % 10 == 0) engine.MarkCard(file, marks, card);
  }
  engine.CloseKeyIndex(marks);
  engine.CloseCardFile(file);
}

template <typename Run>
double best(int runs, Run run) {
  double fastest = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    run();
    fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  long cards = 100'000;
  int runs = 3;
  std::string keepHtml;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cards") == 0) cards = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--keep-html") == 0) keepHtml = argv[i + 1];
  }
  std::string templ =
      (std::filesystem::temp_directory_path() / "plattero-exchange-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return 1;
  const std::string dir = templ;
  const std::string base = dir + "/BENCH";
  makeCardFile(base, cards);
  std::cerr << "info data file " << std::filesystem::file_size(base + ".DAT") << " bytes\n";

  auto platform = platform::makeSystemPlatform();
  std::ostringstream sink;
  int status = 0;
  auto exportTo = [&](exchange::ExportFormat format, bool marked, const std::string& path) {
    return best(runs, [&] {
      status |= exchange::exportCards(base, format, marked, path, sink, std::cerr);
    });
  };
  report("export_csv", cards, exportTo(exchange::ExportFormat::Csv, false, "/dev/null"));
  report("export_json", cards, exportTo(exchange::ExportFormat::Json, false, "/dev/null"));
  report("export_marked", cards / 10, exportTo(exchange::ExportFormat::Csv, true, "/dev/null"));
  const platform::LocalTime today = platform->now();
  report("export_html", cards, best(runs, [&] {
           status |= exchange::exportCatalogue(base, false, std::string("/dev/null"), today, sink,
                                               std::cerr);
         }));
  if (!keepHtml.empty()) {
    status |= exchange::exportCatalogue(base, false, keepHtml, today, sink, std::cerr);
    std::cerr << "info html " << std::filesystem::file_size(keepHtml) << " bytes\n";
  }
  const std::string csv = dir + "/alle.csv";
  status |= exchange::exportCards(base, exchange::ExportFormat::Csv, false, csv, sink, std::cerr);
  std::cerr << "info csv " << std::filesystem::file_size(csv) << " bytes\n";

  auto start = Clock::now();
  status |= exchange::showStatistics(base, sink, std::cerr);
  report("stats", cards, std::chrono::duration<double>(Clock::now() - start).count());
  start = Clock::now();
  status |= exchange::checkCards(base, sink, std::cerr);
  report("check", cards, std::chrono::duration<double>(Clock::now() - start).count());
  start = Clock::now();
  std::ostringstream importOut;
  status |= exchange::importCards(dir + "/KOPIE", csv, *platform, importOut, std::cerr);
  report("import_csv", cards, std::chrono::duration<double>(Clock::now() - start).count());

  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::cerr << "info peak_rss_kib " << usage.ru_maxrss << "\n";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (status != 0) std::cerr << "info a mode failed\n";
  return status == 0 ? 0 : 1;
}
