#include "exchange/modes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>

#include "exchange/card_csv.h"
#include "exchange/card_format.h"
#include "exchange/check.h"
#include "exchange/mode_support.h"
#include "exchange/statistics.h"
#include "platform/card_file_names.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "storage/index_format.h"

namespace plattero::exchange {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;  // export bytes collected before a write

std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The interactive program's rule: scanned from the end, a full stop before
// any folder separator cuts the name; a name that is only an extension
// stays as it is.
std::string cutExtension(const std::string& name) {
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
    std::string line =
        upperCased(std::string(profile.substr(start, std::min<std::size_t>(end - start, 255))));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find(".WORKFILE:");
    if (at == std::string::npos) continue;
    std::string value = line.substr(at + 10);
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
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

std::string fileNameOf(const std::string& path) { return platform::utf8ToCp437(path); }

// ---- export ----

// A reader that went away (a closed pipe, as with "| head") wants no more
// output and no message; every other write error is told.
int writeFailed(std::ostream& err) {
  if (errno != EPIPE) tell(err, "Die Ausgabe l\x84\xE1t sich nicht schreiben.");
  return 2;
}

// Writes the cards of the open card file in key order; 0 or 2.
int writeCards(CardFileHandles& h, const std::string& base, ExportFormat format, bool marked,
               ExportOutput& output, std::ostream& err) {
  storage::Engine& engine = h.engine;
  std::string buffer;
  buffer.reserve(kWriteChunk + 8192);
  appendExportStart(buffer, format);

  // The marked cards are those whose key is in the mark file: both indexes
  // are in key order, so one pass over each finds them.
  std::string markKey;
  bool haveMark = false;
  storage::RecordNumber markRecord = 0;
  if (marked) {
    engine.RewindCursor(h.marks);
    haveMark = engine.StepNext(h.marks, markRecord, markKey);
  }

  // Keys first, the record only for a card that is written, from the data
  // file mapped into memory where it can be.
  MappedDataFile data;
  const bool mapped = data.open(base + ".DAT");
  engine.RewindCursor(h.cards.index);
  storage::CardRecord card{};
  std::string key;
  storage::RecordNumber record = 0;
  bool first = true;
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
    appendExportCard(buffer, format, card, first);
    first = false;
    if (buffer.size() >= kWriteChunk) {
      if (!output.write(buffer)) return writeFailed(err);
      buffer.clear();
    }
  }
  appendExportEnd(buffer, format, first);
  if (!output.write(buffer) || !output.finish()) return writeFailed(err);
  return 0;
}

// ---- import ----

// Bytes an import may take: the backup copies, the new records and the
// index pages for the keys and marks (pages at least half full), with room
// to spare.
std::uint64_t importBytesNeeded(const std::string& base, const CardImport& parsed) {
  std::uint64_t marked = 0;
  for (const ImportedCard& c : parsed.cards) marked += c.marked ? 1 : 0;
  const std::uint64_t cards = parsed.cards.size();
  const std::uint64_t page =
      static_cast<std::uint64_t>(storage::pageLength(storage::kCardKeyLength));
  return platform::backupBytesNeeded(base) + cards * storage::kCardRecordLength +
         (cards + marked) * (page / storage::kMinItems + 1) + 8 * page + 65536;
}

// Puts the card file back as it was before the import: the backup copies
// return to their places, or the files an import created are removed.
bool rollBack(const std::string& base, bool existed) {
  bool ok = true;
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    const std::string file = base + ext;
    if (existed) {
      ok = std::rename(platform::backupName(file).c_str(), file.c_str()) == 0 && ok;
    } else if (platform::fileExists(file)) {
      ok = std::remove(file.c_str()) == 0 && ok;
    }
  }
  return ok;
}

// Adds the checked cards; throws platform::ProgramExit on an engine failure.
// A card that arrives marked carries the "*" in its record from its first
// write, so that it is never on disk without its mark (a start after a kill
// rebuilds the mark file from the records); its key then enters the mark
// file.
void addCards(CardFileHandles& h, const std::string& base, bool existed, CardImport& parsed,
              int& markedCount) {
  for (ImportedCard& c : parsed.cards)
    if (c.marked) c.card.mark.assign("*");
  storage::Engine& engine = h.engine;
  if (!existed) {
    engine.CreateCardFile(h.cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                          storage::kCardKeyLength);
    if (!engine.IoOk()) throw platform::ProgramExit{0, "card file cannot be created"};
    engine.CreateKeyIndex(h.marks, base + ".TAG", storage::kCardKeyLength);
  }
  // A few hundred cards at a time: their new records are written together.
  constexpr std::size_t kCardsAtOnce = 256;
  std::vector<const storage::CardRecord*> batch;
  std::vector<storage::RecordNumber> numbers;
  for (std::size_t first = 0; first < parsed.cards.size(); first += kCardsAtOnce) {
    if (interruptRequested()) throw platform::ProgramExit{0, "interrupted"};
    const std::size_t end = std::min(first + kCardsAtOnce, parsed.cards.size());
    batch.clear();
    for (std::size_t i = first; i < end; ++i) batch.push_back(&parsed.cards[i].card);
    if (engine.AddCards(h.cards, batch, numbers) != batch.size())
      throw platform::ProgramExit{0, "key appeared"};
    for (std::size_t i = first; i < end; ++i) {
      if (!parsed.cards[i].marked) continue;
      std::string markKey = parsed.cards[i].card.matchCode.str();
      if (!engine.InsertKey(h.marks, numbers[i - first], markKey))
        throw platform::ProgramExit{0, "mark refused"};
      ++markedCount;
    }
  }
  // On the disk before the cards are reported as added and the lock goes.
  engine.FlushRecordFile(h.cards.data);
  engine.FlushKeyIndex(h.cards.index);
  engine.FlushKeyIndex(h.marks);
  engine.CloseKeyIndex(h.marks);
  engine.CloseCardFile(h.cards);
}

}  // namespace

bool isModeOption(std::string_view arg) {
  return arg == "--export" || arg == "--import" || arg == "--check" || arg == "--stats";
}

ParsedModeRequest parseModeRequest(const std::vector<std::string>& args) {
  ParsedModeRequest result;
  ModeRequest request;
  int modes = 0;
  bool exportOnly = false;  // --marked or --output seen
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
      const std::string format = hasValue ? upperCased(args[++i]) : std::string();
      if (format == "CSV") {
        request.format = ExportFormat::Csv;
      } else if (format == "JSON") {
        request.format = ExportFormat::Json;
      } else {
        return fail("--export braucht das Format csv oder json");
      }
    } else if (a == "--import") {
      ++modes;
      request.mode = Mode::Import;
      if (!hasValue) return fail("--import braucht den Namen der CSV-Datei");
      request.importFile = args[++i];
    } else if (a == "--check") {
      ++modes;
      request.mode = Mode::Check;
    } else if (a == "--stats") {
      ++modes;
      request.mode = Mode::Stats;
    } else if (a == "--marked") {
      request.marked = true;
      exportOnly = true;
    } else if (a == "--output") {
      if (!hasValue) return fail("--output braucht einen Dateinamen");
      request.output = args[++i];
      exportOnly = true;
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
    return fail("genau eine der Optionen --export, --import, --check, --stats angeben");
  if (exportOnly && request.mode != Mode::Export)
    return fail("--marked und --output gelten nur f\x81r --export");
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
    const std::string base = cutExtension(upperCased(*name).substr(0, 8));
    if (!base.empty() && base[0] != '.') return base;
    error = "der Kartei-Name \"" + platform::utf8ToCp437(*name) + "\" ist nicht verwendbar";
    return {};
  }
  const std::string fromProfile = cutExtension(profileWorkFile(profileText));
  if (!fromProfile.empty() && fromProfile[0] != '.' && fromProfile.find('/') == std::string::npos)
    return fromProfile;
  return "PLATTERO";
}

int exportCards(const std::string& base, ExportFormat format, bool marked,
                const std::optional<std::string>& outputPath, std::ostream& out,
                std::ostream& err) {
  // Told before the lock is taken, which would leave a lock file beside a
  // card file that is not there.
  if (!cardFilePresent(base, marked, err)) return 2;
  ModeLock lock;
  if (!lock.take(base, false, err)) return 2;
  CardFileHandles h;
  try {
    if (!openExisting(h, base, marked, err)) return 2;
    std::unique_ptr<ExportOutput> output =
        outputPath ? fileOutput(*outputPath, base, err) : streamOutput(out);
    if (!output) return 2;
    return writeCards(h, base, format, marked, *output, err);
  } catch (const platform::ProgramExit&) {
    tell(err, damageText(base, h.presenter.status()));
    return 2;
  }
}

int importCards(const std::string& base, const std::string& csvPath, platform::Platform& platform,
                std::ostream& out, std::ostream& err) {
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

  ModeLock lock;
  if (!lock.take(base, false, err, platform::LockUse::Changes)) return 2;

  CardImport parsed = readCardsCsv(csv.bytes);
  const bool existed = platform::fileExists(base + ".DAT");
  auto handles = std::make_unique<CardFileHandles>();
  try {
    if (existed) {
      if (!openExisting(*handles, base, true, err)) return 2;
      for (const ImportedCard& c : parsed.cards) {
        std::string key = c.card.matchCode.str();
        storage::RecordNumber n = 0;
        if (handles->engine.FindExactKey(handles->cards.index, n, key))
          parsed.problems.push_back(
              {c.line, parsed.keyColumn, "matchCode",
               "der MatchCode \"" + key + "\" ist schon in der Kartei " + name});
      }
      std::stable_sort(
          parsed.problems.begin(), parsed.problems.end(),
          [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    } else if (platform::fileExists(base + ".MUS") || platform::fileExists(base + ".TAG")) {
      // A new card file would replace the index or mark file that is there.
      tell(err, "Die Datendatei " + name +
                    ".DAT fehlt, ihre Index- oder Markierungsdatei ist aber "
                    "da; es wurde nichts ge\x84ndert.");
      return 2;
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
  try {
    addCards(*handles, base, existed, parsed, markedCount);
  } catch (const platform::ProgramExit&) {
    const std::uint16_t status = handles->presenter.status();
    handles.reset();  // closes the files without writing anything more
    const std::string cause = interruptRequested() ? std::string("abgebrochen")
                              : status != 0 ? "Datenverwaltungsfehler " + std::to_string(status)
                                            : std::string("Fehler beim Anlegen");
    if (rollBack(base, existed)) {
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
  writeLine(out, std::to_string(parsed.cards.size()) + " Karten aus " + csvName +
                     " in die Kartei " + name + " eingetragen, davon " +
                     std::to_string(markedCount) + " markiert.");
  writeLine(out, existed ? "Der Stand vorher ist in " + name + ".DA~, " + name + ".MU~ und " +
                               name + ".TA~ gesichert."
                         : "Die Kartei " + name + " wurde neu angelegt.");
  return 0;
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
    writeLine(out, "Kartei " + name + ": in Ordnung (" + std::to_string(report.cards) +
                       " Karten, " + std::to_string(report.marked) + " markiert).");
    return 0;
  }
  writeLine(out, "Kartei " + name + ": " + std::to_string(findings) +
                     (findings == 1 ? " Befund." : " Befunde."));
  return 1;
}

int showStatistics(const std::string& base, std::ostream& out, std::ostream& err) {
  if (!cardFilePresent(base, true, err)) return 2;
  ModeLock lock;
  if (!lock.take(base, false, err)) return 2;
  CardFileHandles h;
  try {
    if (!openExisting(h, base, true, err)) return 2;
    Statistics stats;
    h.engine.RewindCards(h.cards);
    storage::CardRecord card{};
    std::string key;
    while (h.engine.NextCard(h.cards, card, key)) {
      if (interruptRequested()) {
        tell(err, "Die Z\x84hlung wurde abgebrochen.");
        return 2;
      }
      countCard(stats, card);
    }
    stats.marked = h.engine.CountMarks(h.marks);
    const std::string text = formatStatistics(stats, shownName(base));
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      writeLine(out, std::string_view(text).substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    out.flush();
    return out ? 0 : 2;
  } catch (const platform::ProgramExit&) {
    tell(err, damageText(base, h.presenter.status()));
    return 2;
  }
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
    for (const std::string& file : found.otherExtensions) names += (names.empty() ? "" : ", ") + file;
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
      return exportCards(base, r.format, r.marked, r.output, out, err);
    case Mode::Import:
      return importCards(base, r.importFile, platform, out, err);
    case Mode::Check:
      return checkCards(base, out, err);
    case Mode::Stats:
      return showStatistics(base, out, err);
  }
  return 2;
}

}  // namespace plattero::exchange
