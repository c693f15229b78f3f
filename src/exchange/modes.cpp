#include "exchange/modes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "exchange/card_csv.h"
#include "exchange/card_format.h"
#include "exchange/catalogue_html.h"
#include "exchange/check.h"
#include "exchange/discogs_csv.h"
#include "exchange/html_page.h"
#include "exchange/mode_support.h"
#include "exchange/statistics.h"
#include "exchange/statistics_html.h"
#include "platform/card_file_names.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "storage/index_format.h"
#include "storage/new_card_file.h"

namespace plattero::exchange {
namespace {

// 1,048,576 bytes. writeCards empties its buffer whenever it reaches this size, so memory use does
// not grow with the card file.
constexpr std::size_t kWriteChunk = 1 << 20;  // export bytes collected before a write

// Changes only the ASCII letters, whatever the locale; bytes of umlauts pass through unchanged.
std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The interactive program's rule: scanned from the end, a full stop before
// any folder separator cuts the name; a name that is only an extension
// stays as it is.
std::string cutExtension(const std::string& name) {
  // "KUNDEN.DAT" gives "KUNDEN", "A.B.C" gives "A.B", and ".DAT" stays whole because its full stop
  // is at index 0. In "A.B/C" the separator is met first, so nothing is cut.
  for (std::size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '\\' || c == '/') break;
    if (c == '.') return i - 1 == 0 ? name : name.substr(0, i - 1);
  }
  return name;
}

// The ".WORKFILE:" value of a profile text: found anywhere in a line of the
// upper-cased text, blanks around it removed, cut to 8 characters; the last
// one counts, as when the profile is read at start.
std::string profileWorkFile(std::string_view profile) {
  std::string found;
  std::size_t start = 0;
  while (start < profile.size()) {
    std::size_t end = profile.find('\n', start);
    if (end == std::string_view::npos) end = profile.size();
    // Only the first 255 bytes of a line are searched, so an entry that begins further right is
    // not seen.
    std::string line =
        upperCased(std::string(profile.substr(start, std::min<std::size_t>(end - start, 255))));
    // For a last line without a line end this is one past the size, which ends the loop.
    start = end + 1;
    // With CR LF line ends the CR would otherwise count as part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find(".WORKFILE:");
    if (at == std::string::npos) continue;
    // 10 is the length of ".WORKFILE:". A line "x.workfile:  kunden1999 " yields "KUNDEN1999"
    // after trimming and "KUNDEN19" after the cut to 8.
    std::string value = line.substr(at + 10);
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    // Assigned even when the value is empty, so a later entry without a name cancels an earlier
    // one and cardFileBase falls back to its default.
    found = value.substr(0, 8);
  }
  return found;
}

// The largest files the modes read whole: far above any real CSV file of a
// card file (a card takes about a kilobyte) or profile, so that a device, a
// pipe or a giant file named by mistake never fills the memory.
constexpr std::size_t kCsvFileLimit = std::size_t{1} << 30;
constexpr std::size_t kProfileFileLimit = std::size_t{1} << 20;

// Why an outside file read whole cannot be used; empty when it can (or
// when it is not there at all, which each caller tells in its own words).
std::string refusedText(const platform::FileRead& read, const std::string& shown,
                        const std::string& limitText) {
  if (read.notRegular)
    return "Die Datei " + shown +
           " ist keine gew\x94hnliche Datei (ein Ordner, ein Ger\x84t oder eine Pipe)";
  if (read.tooLarge)
    return "Die Datei " + shown +
           " ist gr\x94\xE1"
           "er als " +
           limitText;
  return {};
}

// Command-line paths are UTF-8 while tell and writeLine expect code page 437; names go through
// here before they join a message.
std::string fileNameOf(const std::string& path) { return platform::utf8ToCp437(path); }

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---- export ----

// A reader that went away (a closed pipe, as with "| head") wants no more
// output and no message; every other write error is told.
int writeFailed(std::ostream& err) {
  // errno must still be that of the failed write, so callers come here directly and do nothing in
  // between that could change it.
  if (errno != EPIPE) tell(err, "Die Ausgabe l\x84\xE1t sich nicht schreiben.");
  return 2;
}

// Calls `use` with every card of the open card file in key order (with
// `marked` the marked ones only). Returns 0 when all were used; the status
// `use` returned when that was not 0; 2, told, when a signal stopped the
// pass or a key does not lead to its card.
template <typename Use>
int forEachCard(CardFileHandles& h, const std::string& base, bool marked, std::ostream& err,
                Use use) {
  storage::Engine& engine = h.engine;
  // The marked cards are those whose key is in the mark file: both indexes
  // are in key order, so one pass over each finds them.
  std::string markKey;
  bool haveMark = false;
  storage::RecordNumber markRecord = 0;
  if (marked) {
    engine.RewindCursor(h.marks);
    haveMark = engine.StepNext(h.marks, markRecord, markKey);
  }

  // Keys first, the record only for a card that is used, from the data
  // file mapped into memory where it can be.
  MappedDataFile data;
  const bool mapped = data.open(base + ".DAT");
  engine.RewindCursor(h.cards.index);
  storage::CardRecord card{};
  std::string key;
  storage::RecordNumber record = 0;
  while (engine.StepNext(h.cards.index, record, key)) {
    if (interruptRequested()) {
      tell(err, "Die Ausgabe wurde abgebrochen.");
      return 2;
    }
    if (marked) {
      while (haveMark && markKey < key) haveMark = engine.StepNext(h.marks, markRecord, markKey);
      if (!haveMark || markKey != key) continue;
    }
    const bool read =
        mapped ? data.read(record, card) : (engine.ReadRecord(h.cards.data, record, &card), true);
    if (!read || card.matchCode.view() != key) {
      tell(err, "Der MatchCode \"" + key + "\" der Kartei " + shownName(base) +
                    " f\x81hrt nicht zu seiner Karte; die Ausgabe wurde abgebrochen. Genaueres "
                    "zeigt plattero --check " +
                    shownName(base) + ".");
      return 2;
    }
    if (const int status = use(card); status != 0) return status;
  }
  return 0;
}

// Writes the cards of the open card file in key order; 0 or 2.
int writeCards(CardFileHandles& h, const std::string& base, ExportFormat format, bool marked,
               ExportOutput& output, std::ostream& err) {
  std::string buffer;
  buffer.reserve(kWriteChunk + 8192);
  appendExportStart(buffer, format);
  bool first = true;
  const int status = forEachCard(h, base, marked, err, [&](const storage::CardRecord& card) {
    appendExportCard(buffer, format, card, first);
    first = false;
    if (buffer.size() >= kWriteChunk) {
      if (!output.write(buffer)) return writeFailed(err);
      buffer.clear();
    }
    return 0;
  });
  if (status != 0) return status;
  appendExportEnd(buffer, format, first);
  if (!output.write(buffer) || !output.finish()) return writeFailed(err);
  return 0;
}

// The statistics of the cards (with `marked` the marked ones); 0 or 2.
int gatherStatistics(CardFileHandles& h, const std::string& base, bool marked, Statistics& stats,
                     std::ostream& err) {
  const int status = forEachCard(h, base, marked, err, [&](const storage::CardRecord& card) {
    countCard(stats, card);
    return 0;
  });
  stats.marked = marked ? stats.cards : h.engine.CountMarks(h.marks);
  return status;
}

// Writes the catalogue: the statistics need every card before the first
// row, so the cards are passed twice.
int writeCatalogue(CardFileHandles& h, const std::string& base, bool marked,
                   const platform::LocalTime& today, ExportOutput& output, std::ostream& err) {
  Statistics stats;
  if (const int status = gatherStatistics(h, base, marked, stats, err); status != 0)
    return status;
  std::string buffer;
  buffer.reserve(kWriteChunk + 8192);
  appendCatalogueStart(buffer, shownName(base), stats, today);
  std::int64_t number = 0;
  const int status = forEachCard(h, base, marked, err, [&](const storage::CardRecord& card) {
    appendCatalogueCard(buffer, card, ++number);
    if (buffer.size() >= kWriteChunk) {
      if (!output.write(buffer)) return writeFailed(err);
      buffer.clear();
    }
    return 0;
  });
  if (status != 0) return status;
  appendCatalogueEnd(buffer);
  if (!output.write(buffer) || !output.finish()) return writeFailed(err);
  return 0;
}

// Runs `work` on the open card file `base` under its lock, with the output
// (a file or `out`) it writes to; the mode's status.
template <typename Work>
int withCardFile(const std::string& base, bool withMarks,
                 const std::optional<std::string>& outputPath, std::ostream& out,
                 std::ostream& err, Work work) {
  // Told before the lock is taken, which would leave a lock file beside a
  // card file that is not there.
  if (!cardFilePresent(base, withMarks, err)) return 2;
  ModeLock lock;
  if (!lock.take(base, false, err)) return 2;
  CardFileHandles h;
  try {
    if (!openExisting(h, base, withMarks, err)) return 2;
    std::unique_ptr<ExportOutput> output =
        outputPath ? fileOutput(*outputPath, base, err) : streamOutput(out);
    if (!output) return 2;
    return work(h, *output);
  } catch (const platform::ProgramExit&) {
    tell(err, damageText(base, h.presenter.status()));
    return 2;
  }
}

// ---- import ----

// Bytes an import may take: the backup copies, the new records and the
// index pages for the keys and marks (pages at least half full), with room
// to spare.
std::uint64_t importBytesNeeded(const std::string& base, const CardImport& parsed) {
  std::uint64_t marked = 0;
  for (const ImportedCard& c : parsed.cards) marked += c.marked ? 1 : 0;
  const std::uint64_t cards = parsed.cards.size();
  // A page holds at least kMinItems keys, so one key costs at most page / kMinItems bytes; the + 1
  // makes up for the integer division. If a page had 1000 bytes and at least 30 keys, that would
  // be 34 bytes a key. A marked card counts twice, once for the card index and once for the mark
  // file.
  const std::uint64_t page =
      static_cast<std::uint64_t>(storage::pageLength(storage::kCardKeyLength));
  return platform::backupBytesNeeded(base) + cards * storage::kCardRecordLength +
         (cards + marked) * (page / storage::kMinItems + 1) + 8 * page + 65536;
}

// Puts the card file back as it was before the import: the backup copies
// return to their places.
bool rollBack(const std::string& base) {
  bool ok = true;
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    const std::string file = base + ext;
    ok = std::rename(platform::backupName(file).c_str(), file.c_str()) == 0 && ok;
  }
  return ok;
}

// Adds the checked cards to the card file and its mark file; throws
// platform::ProgramExit on an engine failure or a signal. A card that
// arrives marked carries the "*" in its record from its first write, so
// that it is never on disk without its mark (a start after a kill rebuilds
// the mark file from the records); its key then enters the mark file.
void addCards(storage::Engine& engine, storage::CardFile& cards, storage::KeyIndex& marks,
              CardImport& parsed, int& markedCount) {
  for (ImportedCard& c : parsed.cards)
    if (c.marked) c.card.mark.assign("*");
  // A few hundred cards at a time: their new records are written together.
  constexpr std::size_t kCardsAtOnce = 256;
  std::vector<const storage::CardRecord*> batch;
  std::vector<storage::RecordNumber> numbers;
  for (std::size_t first = 0; first < parsed.cards.size(); first += kCardsAtOnce) {
    if (interruptRequested()) throw platform::ProgramExit{0, "interrupted"};
    const std::size_t end = std::min(first + kCardsAtOnce, parsed.cards.size());
    batch.clear();
    for (std::size_t i = first; i < end; ++i) batch.push_back(&parsed.cards[i].card);
    if (engine.AddCards(cards, batch, numbers) != batch.size())
      throw platform::ProgramExit{0, "key appeared"};
    for (std::size_t i = first; i < end; ++i) {
      if (!parsed.cards[i].marked) continue;
      std::string markKey = parsed.cards[i].card.matchCode.str();
      if (!engine.InsertKey(marks, numbers[i - first], markKey))
        throw platform::ProgramExit{0, "mark refused"};
      ++markedCount;
    }
  }
}

// Adds the cards to the existing card file open in `h` and closes it, on
// the disk (synced) before the cards are reported as added and the lock
// goes.
void addToExisting(CardFileHandles& h, CardImport& parsed, int& markedCount) {
  addCards(h.engine, h.cards, h.marks, parsed, markedCount);
  h.engine.FlushRecordFile(h.cards.data);
  h.engine.FlushKeyIndex(h.cards.index);
  h.engine.FlushKeyIndex(h.marks);
  h.engine.CloseKeyIndex(h.marks);
  h.engine.CloseCardFile(h.cards);
}

// Builds the new card file `base` with the cards under temporary names and
// gives it its names when it is complete and synced: a kill or a failure
// on the way leaves no card file (the next opening removes what was built,
// as a later import of the same name does). Returns 0, or the error number
// of a rename that failed (nothing then bears the names); throws
// platform::ProgramExit as addCards, after the files built are removed.
int buildNew(CardFileHandles& h, const std::string& base, CardImport& parsed, int& markedCount) {
  storage::NewCardFile target(h.engine, base);
  if (!target.create()) throw platform::ProgramExit{0, "card file cannot be created"};
  addCards(h.engine, target.cards(), target.marks(), parsed, markedCount);
  return target.commit();
}

// What the imports differ in: how the bytes of the file become cards, and
// how their keys meet those of the card file (`inCardFile`).
using KeyLookup = std::function<bool(const std::string&)>;
struct ImportKind {
  CardImport (*read)(std::string_view bytes);
  void (*settleKeys)(CardImport& parsed, const std::string& name, const KeyLookup& inCardFile);
};

// The CSV import refuses a key that is in the card file already.
void refuseKeysInCardFile(CardImport& parsed, const std::string& name,
                          const KeyLookup& inCardFile) {
  for (const ImportedCard& c : parsed.cards) {
    const std::string key = c.card.matchCode.str();
    if (inCardFile(key))
      parsed.problems.push_back({c.line, parsed.keyColumn, "matchCode",
                                 "der MatchCode \"" + key + "\" ist schon in der Kartei " + name});
  }
  std::stable_sort(parsed.problems.begin(), parsed.problems.end(),
                   [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
}

// The Discogs import counts a key up until it is free.
void numberKeys(CardImport& parsed, const std::string&, const KeyLookup& inCardFile) {
  makeKeysUnique(parsed.cards, inCardFile);
}

constexpr ImportKind kCsvImport{&readCardsCsv, &refuseKeysInCardFile};
constexpr ImportKind kDiscogsImport{&readDiscogsCsv, &numberKeys};

// What each card had to give up, one line per card.
void tellNotes(const CardImport& parsed, const std::string& csvName, std::ostream& err) {
  for (const ImportedCard& c : parsed.cards) {
    if (c.notes.empty()) continue;
    err << "plattero: "
        << platform::cp437ToUtf8(csvName + ": Zeile " + std::to_string(c.line) + " (" +
                                 c.card.matchCode.str() + "): ");
    for (std::size_t i = 0; i < c.notes.size(); ++i) err << (i == 0 ? "" : "; ") << c.notes[i];
    err << '\n';
  }
}

// The dry run's lines for one card: its key and every field it would hold.
void writeListing(std::ostream& out, const ImportedCard& c) {
  std::string text;
  appendCardListing(text, c.card, c.line);
  out << text;
}

}  // namespace

bool isModeOption(std::string_view arg) {
  return arg == "--export" || arg == "--import" || arg == "--import-discogs" || arg == "--check" ||
         arg == "--stats";
}

ParsedModeRequest parseModeRequest(const std::vector<std::string>& args) {
  ParsedModeRequest result;
  ModeRequest request;
  int modes = 0;
  bool marked = false;  // --marked seen
  bool output = false;  // --output seen
  bool format = false;  // --format seen
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--export") {
      ++modes;
      request.mode = Mode::Export;
      const std::string value = hasValue ? upperCased(args[++i]) : std::string();
      if (value == "CSV") {
        request.format = ExportFormat::Csv;
      } else if (value == "JSON") {
        request.format = ExportFormat::Json;
      } else if (value == "HTML") {
        request.html = true;
      } else {
        return fail("--export braucht das Format csv, json oder html");
      }
    } else if (a == "--import" || a == "--import-discogs") {
      ++modes;
      request.mode = a == "--import" ? Mode::Import : Mode::ImportDiscogs;
      if (!hasValue) return fail(a + " braucht den Namen der CSV-Datei");
      request.importFile = args[++i];
    } else if (a == "--check") {
      ++modes;
      request.mode = Mode::Check;
    } else if (a == "--stats") {
      ++modes;
      request.mode = Mode::Stats;
    } else if (a == "--marked") {
      request.marked = marked = true;
    } else if (a == "--dry-run") {
      request.dryRun = true;
    } else if (a == "--format") {
      const std::string value = hasValue ? upperCased(args[++i]) : std::string();
      if (value != "TEXT" && value != "HTML") return fail("--format braucht text oder html");
      request.html = value == "HTML";
      format = true;
    } else if (a == "--output") {
      if (!hasValue) return fail("--output braucht einen Dateinamen");
      request.output = args[++i];
      output = true;
    } else if (upperCased(a) == "/COLOR" || upperCased(a) == "/MONO" ||
               upperCased(a) == "/NOSTAT") {
      // Switches of the screen and the printer: nothing to do here.
    } else if (!a.empty() && a[0] == '-') {
      return fail("unbekannte Option " + platform::utf8ToCp437(a));
    } else {
      if (request.cardName) return fail("nur ein Kartei-Name ist m\x94glich");
      request.cardName = a;
    }
  }
  if (modes != 1)
    return fail(
        "genau eine der Optionen --export, --import, --import-discogs, --check, --stats angeben");
  if (marked && request.mode != Mode::Export) return fail("--marked gilt nur f\x81r --export");
  if (output && request.mode != Mode::Export && request.mode != Mode::Stats)
    return fail("--output gilt nur f\x81r --export und --stats");
  if (format && request.mode != Mode::Stats) return fail("--format gilt nur f\x81r --stats");
  if (request.dryRun && request.mode != Mode::Import && request.mode != Mode::ImportDiscogs)
    return fail("--dry-run gilt nur f\x81r --import und --import-discogs");
  result.request = std::move(request);
  return result;
}

std::string cardFileBase(const std::optional<std::string>& name, std::string_view profileText,
                         std::string& error) {
  if (name) {
    if (name->find('/') != std::string::npos || name->empty()) {
      error = "der Kartei-Name \"" + platform::utf8ToCp437(*name) +
              "\" ist kein Name im aktuellen Verzeichnis (ohne \"/\", bis zu 8 Zeichen)";
      return {};
    }
    // The cut to 8 comes before the extension is removed: "kunden.dat" becomes "KUNDEN.D" and then
    // "KUNDEN", while "kundenliste.dat" becomes "KUNDENLI". A name like ".dat" keeps its full stop
    // and is refused below.
    const std::string base = cutExtension(upperCased(*name).substr(0, 8));
    if (!base.empty() && base[0] != '.') return base;
    error = "der Kartei-Name \"" + platform::utf8ToCp437(*name) + "\" ist nicht verwendbar";
    return {};
  }
  // An unusable name from the profile gives no error, unlike one from the command line; the
  // default takes its place.
  const std::string fromProfile = cutExtension(profileWorkFile(profileText));
  if (!fromProfile.empty() && fromProfile[0] != '.' && fromProfile.find('/') == std::string::npos)
    return fromProfile;
  return "PLATTERO";
}

int exportCards(const std::string& base, ExportFormat format, bool marked,
                const std::optional<std::string>& outputPath, std::ostream& out,
                std::ostream& err) {
  return withCardFile(base, marked, outputPath, out, err,
                      [&](CardFileHandles& h, ExportOutput& output) {
                        return writeCards(h, base, format, marked, output, err);
                      });
}

int exportCatalogue(const std::string& base, bool marked,
                    const std::optional<std::string>& outputPath, const platform::LocalTime& today,
                    std::ostream& out, std::ostream& err) {
  return withCardFile(base, true, outputPath, out, err,
                      [&](CardFileHandles& h, ExportOutput& output) {
                        return writeCatalogue(h, base, marked, today, output, err);
                      });
}

namespace {

// The run both imports share: the file read whole, the lock, everything
// checked before the first card (the rows, then the keys against the card
// file), the dry run's listing or the backup copies, the cards added, and
// on a failure half-way the card file put back as it was.
int runImport(const std::string& base, const std::string& csvPath, const ImportKind& kind,
              bool dryRun, platform::Platform& platform, std::ostream& out, std::ostream& err) {
  const std::string name = shownName(base);
  const std::string csvName = fileNameOf(csvPath);
  const platform::FileRead csv = platform::readWholeFile(csvPath, kCsvFileLimit);
  if (const std::string refused = refusedText(csv, csvName, "1 GiB"); !refused.empty()) {
    tell(err, refused + "; es wurde nichts eingetragen.");
    return 2;
  }
  if (!csv.opened || csv.error != 0) {
    tell(err,
         "Die Datei " + csvName + " l\x84\xE1t sich nicht lesen; es wurde nichts eingetragen.");
    return 2;
  }

  // A card file the import creates is built under temporary names and
  // renamed to its own whole: nothing is ever written into a file under
  // its names, so its lock is a reader's, and a kill leaves no lock file
  // that would make a later import or start take it as unclosed.
  const bool existed = platform::fileExists(base + ".DAT");
  ModeLock lock;
  if (!lock.take(base, false, err,
                 existed ? platform::LockUse::Changes : platform::LockUse::ReadsOnly))
    return 2;
  if (platform::fileExists(base + ".DAT") != existed) {
    tell(err, "Die Kartei " + name +
                  " wurde eben von einem anderen Programm angelegt oder gel\x94scht; es wurde "
                  "nichts eingetragen. Bitte noch einmal versuchen.");
    return 2;
  }

  CardImport parsed = kind.read(csv.bytes);
  auto handles = std::make_unique<CardFileHandles>();
  try {
    if (existed) {
      if (!openExisting(*handles, base, true, err)) return 2;
      kind.settleKeys(parsed, name, [&](const std::string& k) {
        std::string key = k;
        storage::RecordNumber n = 0;
        return handles->engine.FindExactKey(handles->cards.index, n, key);
      });
    } else if (platform::fileExists(base + ".MUS") || platform::fileExists(base + ".TAG")) {
      // A new card file would replace the index or mark file that is there.
      tell(err, "Die Datendatei " + name +
                    ".DAT fehlt, ihre Index- oder Markierungsdatei ist aber "
                    "da; es wurde nichts ge\x84ndert.");
      return 2;
    } else {
      kind.settleKeys(parsed, name, [](const std::string&) { return false; });
    }
  } catch (const platform::ProgramExit&) {
    tell(err, damageText(base, handles->presenter.status()));
    return 2;
  }
  if (!parsed.problems.empty()) {
    for (const ImportProblem& p : parsed.problems) tell(err, csvName + ": " + describeProblem(p));
    tell(err, "Es wurde nichts eingetragen (" + std::to_string(parsed.problems.size()) +
                  (parsed.problems.size() == 1 ? " Fehler)." : " Fehler)."));
    return 1;
  }
  tellNotes(parsed, csvName, err);
  if (dryRun) {
    for (const ImportedCard& c : parsed.cards) writeListing(out, c);
    writeLine(out, "Probelauf: " + cardsText(parsed.cards.size()) + " aus " + csvName +
                       (existed ? " k\x84men in die Kartei " + name
                                : " k\x84men in die neue Kartei " + name) +
                       "; es wurde nichts eingetragen.");
    return 0;
  }

  const std::uint64_t needed = importBytesNeeded(base, parsed);
  const std::optional<std::uint64_t> free = platform.freeDiskBytes();
  if (!free || *free < needed) {
    tell(err, "Zu wenig freier Plattenspeicher: gebraucht werden etwa " +
                  std::to_string(needed / 1024) +
                  " KB (mit der Sicherung); es wurde nichts eingetragen.");
    return 2;
  }
  if (existed) {
    if (const int e = platform::backupCardFile(base); e != 0) {
      tell(err, "Die Sicherung " + name + ".DA~/.MU~/.TA~ ist misslungen (Fehler " +
                    std::to_string(e) + "); es wurde nichts eingetragen.");
      return 2;
    }
  }

  int markedCount = 0;
  int renameError = 0;
  try {
    if (existed)
      addToExisting(*handles, parsed, markedCount);
    else
      renameError = buildNew(*handles, base, parsed, markedCount);
  } catch (const platform::ProgramExit&) {
    const std::uint16_t status = handles->presenter.status();
    handles.reset();  // closes the files without writing anything more
    const std::string cause = interruptRequested() ? std::string("abgebrochen")
                              : status != 0 ? "Datenverwaltungsfehler " + std::to_string(status)
                                            : std::string("Fehler beim Anlegen");
    if (!existed || rollBack(base)) {
      tell(err, "Das Eintragen wurde unterbrochen (" + cause + "); die Kartei " + name +
                    (existed ? " ist wieder wie vorher." : " wurde nicht angelegt."));
    } else {
      lock.keepFile();
      tell(err, "Das Eintragen wurde unterbrochen (" + cause + "), und die Kartei " + name +
                    " lie\xE1 sich nicht zur\x81"
                    "cksetzen. Der Stand vorher liegt in " +
                    name + ".DA~, " + name + ".MU~ und " + name + ".TA~.");
    }
    return 2;
  }
  if (renameError != 0) {
    tell(err, "Die Kartei " + name + " l\x84\xE1t sich nicht anlegen (Fehler " +
                  std::to_string(renameError) + "); es wurde nichts eingetragen.");
    return 2;
  }
  writeLine(out, cardsText(parsed.cards.size()) + " aus " + csvName +
                     " in die Kartei " + name + " eingetragen, davon " +
                     std::to_string(markedCount) + " markiert.");
  writeLine(out, existed ? "Der Stand vorher ist in " + name + ".DA~, " + name + ".MU~ und " +
                               name + ".TA~ gesichert."
                         : "Die Kartei " + name + " wurde neu angelegt.");
  return 0;
}

}  // namespace

int importCards(const std::string& base, const std::string& csvPath, platform::Platform& platform,
                std::ostream& out, std::ostream& err, bool dryRun) {
  return runImport(base, csvPath, kCsvImport, dryRun, platform, out, err);
}

int importDiscogs(const std::string& base, const std::string& csvPath, bool dryRun,
                  platform::Platform& platform, std::ostream& out, std::ostream& err) {
  return runImport(base, csvPath, kDiscogsImport, dryRun, platform, out, err);
}

int checkCards(const std::string& base, std::ostream& out, std::ostream& err) {
  const std::string name = shownName(base);
  const bool any = platform::fileExists(base + ".DAT") || platform::fileExists(base + ".MUS") ||
                   platform::fileExists(base + ".TAG");
  ModeLock lock;
  if (any && !lock.take(base, true, err)) return 2;
  const CheckReport report = checkCardFile(base);
  if (!report.readable) {
    tell(err, report.unreadable);
    return 2;
  }
  std::size_t findings = report.findings.size();
  if (lock.stale()) {
    writeLine(out, name + ".LCK: " + staleText(base));
    ++findings;
  }
  for (const std::string& f : report.findings) writeLine(out, f);
  if (findings == 0) {
    writeLine(out, "Kartei " + name + ": in Ordnung (" +
                       cardsText(static_cast<std::size_t>(report.cards)) + ", " +
                       std::to_string(report.marked) + " markiert).");
    return 0;
  }
  writeLine(out, "Kartei " + name + ": " + std::to_string(findings) +
                     (findings == 1 ? " Befund." : " Befunde."));
  return 1;
}

int showStatistics(const std::string& base, std::ostream& out, std::ostream& err,
                   const std::optional<std::string>& outputPath) {
  return withCardFile(base, true, outputPath, out, err,
                      [&](CardFileHandles& h, ExportOutput& output) {
                        Statistics stats;
                        if (const int status = gatherStatistics(h, base, false, stats, err);
                            status != 0)
                          return status;
                        std::string text;
                        for (const std::string& line : linesOf(formatStatistics(stats, shownName(base))))
                          text += platform::cp437ToUtf8(line) + "\n";
                        if (!output.write(text) || !output.finish()) return writeFailed(err);
                        return 0;
                      });
}

int showStatisticsHtml(const std::string& base, const std::optional<std::string>& outputPath,
                       const platform::LocalTime& today, std::ostream& out, std::ostream& err) {
  return withCardFile(base, true, outputPath, out, err,
                      [&](CardFileHandles& h, ExportOutput& output) {
                        Statistics stats;
                        if (const int status = gatherStatistics(h, base, false, stats, err);
                            status != 0)
                          return status;
                        std::string page;
                        appendHtmlPageStart(page, "Kartei " + shownName(base),
                                            groupedNumber(stats.cards) + " Karten, Stand " +
                                                germanDate(today));
                        appendStatisticsHtml(page, stats);
                        appendHtmlPageEnd(page, {});
                        if (!output.write(page) || !output.finish()) return writeFailed(err);
                        return 0;
                      });
}

int runMode(const std::vector<std::string>& args, platform::Platform& platform, std::ostream& out,
            std::ostream& err) {
  const ParsedModeRequest parsed = parseModeRequest(args);
  if (!parsed.request) {
    tell(err, parsed.error);
    tell(err, "Aufruf: siehe plattero --help");
    return 2;
  }
  const ModeRequest& r = *parsed.request;
  std::string profile;
  if (!r.cardName) {
    const platform::FileRead read = platform::readWholeFile("PLATTERO.PRO", kProfileFileLimit);
    if (const std::string refused = refusedText(read, "PLATTERO.PRO", "1 MiB"); !refused.empty()) {
      tell(err, refused + "; bitte den Namen der Kartei angeben.");
      return 2;
    }
    profile = read.bytes;
  }
  std::string error;
  std::string base = cardFileBase(r.cardName, profile, error);
  if (base.empty()) {
    tell(err, error);
    return 2;
  }
  // A rename a kill interrupted may have split the card file: only the
  // interactive program finishes it.
  if (renameUnfinished(base, err)) return 2;
  // A card file an older version named in small letters is found under the
  // capital name, as long as no file of the capital name exists.
  const platform::FoundCardFile found = platform::findCardFile(base);
  if (!found.otherExtensions.empty()) {
    std::string names;
    for (const std::string& file : found.otherExtensions)
      names += (names.empty() ? "" : ", ") + file;
    tell(err, "die Kartei " + base + " liegt nur unter " + names +
                  " vor; ihre Dateien m\x81ssen auf .DAT, .MUS und .TAG enden (bitte so "
                  "umbenennen). Es wurde nichts ge\x84ndert.");
    return 2;
  }
  if (!found.ambiguous.empty()) {
    std::string names;
    for (const std::string& other : found.ambiguous) names += (names.empty() ? "" : ", ") + other;
    tell(err, "die Kartei " + base + " gibt es in mehreren Schreibweisen (" + names +
                  "); bitte alle bis auf eine umbenennen");
    return 2;
  }
  base = found.base;
  watchForInterrupts();
  switch (r.mode) {
    case Mode::Export:
      if (r.html) return exportCatalogue(base, r.marked, r.output, platform.now(), out, err);
      return exportCards(base, r.format, r.marked, r.output, out, err);
    case Mode::Import:
      return importCards(base, r.importFile, platform, out, err, r.dryRun);
    case Mode::ImportDiscogs:
      return importDiscogs(base, r.importFile, r.dryRun, platform, out, err);
    case Mode::Check:
      return checkCards(base, out, err);
    case Mode::Stats:
      if (r.html) return showStatisticsHtml(base, r.output, platform.now(), out, err);
      return showStatistics(base, out, err, r.output);
  }
  return 2;
}

}  // namespace plattero::exchange
