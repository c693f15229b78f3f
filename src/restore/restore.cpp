#include "restore/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>

#include "platform/card_file_names.h"
#include "platform/card_file_rename.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/full_io.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"
#include "restore/interrupted_restore.h"
#include "restore/new_trio.h"
#include "restore/rebuild.h"
#include "restore/terminal_presenter.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"
#include "storage/key_index.h"
#include "storage/record_file.h"
#include "storage/status.h"

namespace plattero::restore {

namespace {

// Texts are code page 437 (0x84 ä, 0x94 ö, 0x81 ü, 0xE1 ß).
constexpr const char* kWarningLines[] = {
    "Dieses Programm versucht defekte Plattero-Datendateien wieder zu",
    "restaurieren. Verwenden Sie dieses Programm nicht, wenn es nicht",
    "unbedingt n\x94tig ist. Es k\x94nnten evtl. Datenverluste auftreten.",
    "Verwenden Sie dieses Programm nur mit Plattero Datendateien,",
    "die einen \"Datenverwaltungsfehler\" verursacht haben!",
    "",
    "Die Anwendung dieses Programmes ver\x84ndert die ausgew\x84hlte Datendatei!",
    "Bitte machen Sie vor Verwendung dieses Programmes unbedingt eine",
    "DATENSICHERUNG des Plattero Verzeichnisses! Verwenden Sie",
    "hierzu das Programm BACKUP (in Ihrem Betriebssystem enthalten) oder eine",
    "andere BackUp-Software.",
    "",
    "Sollten Sie keine Datensicherung gemacht haben, dr\x81"
    "cken Sie jetzt",
    "CTRL-BREAK um dieses Programm abzubrechen.",
};

constexpr const char* kClosingLines[] = {
    "Sie k\x94nnen diese Datei jetzt l\x94schen. Die L\x94schung",
    "wurde nicht automatisch vorgenommen, um eventuelle",
    "Datenverluste bei einem inkorrektem Programmaublauf",
    "zu vermeiden.",
    "",
    "In der neuen Kartei k\x94nnen sich nun evtl. einige Datens\x84tze",
    "befinden, die nicht da hinein geh\x94ren. Diese erkennt man meist",
    "daran, da\xE1 im Matchcode irgendwelche falschen Grafikzeichen",
    "enthalten sind. L\x94schen Sie diese Datens\x84tze einfach mit",
    "Plattero aus der Kartei. Nun sollte der Bestand bestm\x94glich",
    "restauriert sein.",
    "",
};

constexpr const char* kAbortLine = "        Programm wird abgebrochen";
constexpr const char* kCopyStep = "        Eintragen der Datens\x84tze..............";
constexpr const char* kKeyStep = "        Neuerstellung der Indexbez\x81ge.........";
constexpr int kCounterColumn = 47;
constexpr int kRecordLength = storage::kCardRecordLength;

constexpr int kWhite = 15;
constexpr int kBlinkWhite = 143;
constexpr int kLightGrey = 7;
constexpr int kBlinkLightGrey = 135;

// Line-by-line console output with text colours, in the console's
// character set. On a terminal colours and cursor columns become escape
// sequences; otherwise only the text is written.
class Writer {
 public:
  Writer(std::ostream& out, bool terminal, LineScreen* shown, platform::TerminalCharset charset)
      : out_(out), terminal_(terminal), shown_(terminal ? shown : nullptr), charset_(charset) {}

  // Writes a code page 437 text without a line end.
  void text(std::string_view cp437) {
    out_ << platform::cp437ToTerminal(charset_, cp437);
    if (shown_) shown_->write(cp437);
    lineOpen_ = true;
  }
  void endLine() {
    out_ << '\n';
    if (shown_) shown_->newLine();
    lineOpen_ = false;
  }
  void line(std::string_view cp437) {
    text(cp437);
    endLine();
  }
  // Ends the current line if something was written on it.
  void closeLine() {
    if (lineOpen_) endLine();
  }
  void colour(int attribute) {
    if (!terminal_) return;
    out_ << colourSequence(attribute);
    if (shown_) shown_->setAttr(attribute);
  }
  void column(int col) {
    if (!terminal_) return;
    out_ << "\x1b[" << col << 'G';
    if (shown_) shown_->column(col);
  }
  // The countdown of a long step; shown on a terminal only, where it is
  // overwritten in place.
  void counter(long value) {
    if (!terminal_) return;
    text(std::to_string(value) + ' ');
    column(kCounterColumn);
  }
  // Clears the rest of the line (left-over counter digits).
  void eraseRest() {
    if (!terminal_) return;
    out_ << "\x1b[K";
    if (shown_) shown_->eraseRest();
  }
  // Ends the run's output: the terminal's attributes back to normal.
  void finish() {
    if (terminal_) out_ << "\x1b[0m";
    out_.flush();
  }
  void flush() { out_.flush(); }
  bool terminal() const { return terminal_; }
  // What the user sees of a typed name: in code page 437, so that it goes
  // out through the glyph table of every screen text and a typed control
  // byte shows as its glyph, never as a control code.
  std::string typed(std::string_view name) const {
    return platform::terminalToCp437(charset_, name);
  }
  // The terminal has echoed the typed line and its line end.
  void echoed(std::string_view typed) {
    if (shown_) {
      shown_->write(platform::terminalToCp437(charset_, typed));
      shown_->newLine();
    }
    lineOpen_ = false;
  }

 private:
  std::ostream& out_;
  bool terminal_;
  LineScreen* shown_;  // nullptr when nothing is recorded
  platform::TerminalCharset charset_;
  bool lineOpen_ = false;
};

// The size of a data file; nullopt when there is none (a folder of that
// name is no data file either).
std::optional<std::uint64_t> fileSize(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Thrown from a step of a long pass when a signal asked the run to stop.
struct StopRequested {};

// Puts the data file's contents under the backup name, replacing an older
// backup in one step: a second name of the same file where the file system
// has them (no copy, no room), made as backupLinkName() and renamed over
// the backup, else a copy. Returns 0 or the error number.
int replaceBackup(const std::string& dat, const std::string& bak) {
  const std::string temp = backupLinkName(bak);
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return platform::dosErrorFromErrno(errno);
  if (::link(dat.c_str(), temp.c_str()) != 0) {
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS &&
        errno != EXDEV)
      return platform::dosErrorFromErrno(errno);
    return platform::copyFile(dat, bak);
  }
  if (::rename(temp.c_str(), bak.c_str()) != 0) {
    const int err = platform::dosErrorFromErrno(errno);
    ::unlink(temp.c_str());
    return err;
  }
  return 0;
}

// What a run that stops before its end leaves: the card file as it was.
// On the way out (an error message, a stop on a signal, the engine's fatal
// path) the new files go (NewTrio), the marker goes if this run made it, and
// the lock file goes unless one was there before; keep() leaves marker and
// lock file for the next start (a card file changed half-way).
class RunGuard {
 public:
  RunGuard(platform::CardFileLock& lock, const std::string& base, bool lockFileBefore)
      : lock_(lock), base_(base), lockFileBefore_(lockFileBefore) {}
  ~RunGuard() {
    if (done_) return;
    if (markerOurs_) clearRestoreMarker(base_);
    if (lockFileBefore_)
      lock_.releaseKeepFile();
    else
      lock_.releaseClean();
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  void markerMade() { markerOurs_ = true; }
  // The card file is whole again: marker and lock file go.
  void finished() {
    clearRestoreMarker(base_);
    lock_.releaseClean();
    done_ = true;
  }
  // The card file may need a rebuild: marker and lock file stay.
  void keep() {
    lock_.releaseKeepFile();
    done_ = true;
  }

 private:
  platform::CardFileLock& lock_;
  std::string base_;
  bool lockFileBefore_;
  bool markerOurs_ = false;
  bool done_ = false;
};

// Runs the steps after the name has been read: the new files are built
// under temporary names from the data file (which is only read) and renamed
// into place when complete, so that a kill at any moment leaves a whole
// data file. Returns the exit status after a complete run or an error
// message.
int rebuild(storage::Engine& engine, platform::Platform& platform, Writer& w,
            const std::string& base, const std::function<bool()>& stopRequested) {
  const std::string dat = base + ".DAT";
  const std::string bak = base + ".BAK";
  const std::string name = w.typed(base);

  auto fail = [&w](std::string_view message) {
    w.closeLine();
    w.line(message);
    w.line(kAbortLine);
    w.line("");
    return kNotRestored;
  };

  // A rename that a kill interrupted may have split the card file over two
  // names: the files under either name are not the card file, and plattero
  // finishes the rename at its next start.
  if (const std::optional<platform::RenameIntent> pending = platform::pendingRename(base)) {
    const auto nameOf = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    w.closeLine();
    w.line("FEHLER: Die Umbenennung der Kartei " + nameOf(pending->from) + " in " + nameOf(pending->to) +
           " wurde unterbrochen!");
    w.line("        Bitte zuerst plattero in diesem Ordner starten, das sie abschlie\xE1t.");
    w.line(kAbortLine);
    w.line("");
    return kNotRestored;
  }
  const std::optional<std::uint64_t> datSize = fileSize(dat);
  if (!datSize && !fileSize(bak))
    return fail("FEHLER: Ausgew\x84hlte Datendatei konnte nicht gefunden werden!");
  // A card file that a running plattero holds open is left alone. The lock
  // stays ours until the card file is whole again.
  platform::CardFileLock lock;
  const platform::LockOutcome locked = lock.acquire(base);
  if (locked == platform::LockOutcome::Busy)
    return fail(
        "FEHLER: Die Kartei ist in einem anderen Programm ge\x94"
        "ffnet!");
  if (locked == platform::LockOutcome::Failed)
    return fail("FEHLER: Die Sperrdatei der Kartei konnte nicht angelegt werden!");
  const bool stale = locked == platform::LockOutcome::TakenStale;
  RunGuard guard(lock, base, stale);

  // A run of this program that did not end may have left a backup that is
  // the only whole data file (an earlier version) or the data file from
  // before it (this version): such a backup is kept, and a short data file
  // of an earlier version is restored from the backup instead.
  const InterruptedRestore found = findInterruptedRestore(base, stale);
  const bool fromBackup = found.kind == InterruptedRestore::Kind::ShortDataFile;
  if (!datSize && !fromBackup)
    return fail("FEHLER: Ausgew\x84hlte Datendatei konnte nicht gefunden werden!");
  const bool keepBackup =
      (stale || found.kind != InterruptedRestore::Kind::None) && platform::entryExists(bak);
  const bool copies = keepBackup && !fromBackup;
  const std::string& source = fromBackup ? bak : dat;
  const std::uint64_t size = fromBackup ? fileSize(bak).value_or(0) : *datSize;

  if (storage::hasTooManySlots(size, kRecordLength))
    return fail("FEHLER: Die Datendatei ist mit " + std::to_string(size) +
                " Bytes zu gro\xE1 f\x81r eine Kartei!");
  // Room for the new files beside the old ones (and for the copies of the
  // trio when the backup is kept).
  const std::uint64_t needed = rebuildBytesNeeded(static_cast<std::int64_t>(size / kRecordLength)) +
                               (copies ? platform::backupBytesNeeded(base) : 0);
  if (platform.freeDiskBytes().value_or(0) < needed)
    return fail("FEHLER: Sie haben zu wenig freien Plattenspeicher!");

  w.text("Action: Vorbereitung der Restauration.........");
  w.flush();
  struct stat old {};
  if (!keepBackup && ::lstat(bak.c_str(), &old) == 0 && S_ISDIR(old.st_mode))
    return fail("FEHLER: Die alte Sicherungsdatei konnte nicht gel\x94scht werden!");
  const bool markerBefore = found.kind == InterruptedRestore::Kind::Marked;
  if (markRestoreRunning(base) != 0)
    return fail("FEHLER: Die Datei " + name + ".RST konnte nicht angelegt werden!");
  if (!markerBefore) guard.markerMade();
  NewTrio trio(base);
  ::unlink(backupLinkName(bak).c_str());
  trio.takeDataModeFrom(source);
  if (trio.create() != 0) return fail("FEHLER: Die neue Datendatei konnte nicht angelegt werden!");
  if (copies && platform::backupCardFile(base) != 0)
    return fail("FEHLER: Die Sicherungskopien " + name +
                ".DA~, .MU~ und .TA~ konnten nicht angelegt werden!");
  // Closed at the latest when it goes out of scope (also on the engine's
  // fatal path).
  platform::OwnedFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0)
    return fail(
        "FEHLER: Die Datendatei konnte nicht ge\x94"
        "ffnet werden!");
  const long last = static_cast<long>(size / kRecordLength) - 1;
  w.text("ok");
  w.endLine();
  if (fromBackup) {
    w.line("        " + name + ".DAT einer unterbrochenen Restauration hat nur");
    w.line("        " + std::to_string(found.dataCards) + " der " +
           std::to_string(found.backupCards) + " Karten; die Kartei wird aus " + name + ".BAK");
    w.line("        wiederhergestellt.");
  } else if (copies) {
    w.line("        " + name + ".BAK eines unterbrochenen Laufs bleibt erhalten; die Kartei");
    w.line("        ist vorher in " + name + ".DA~, .MU~ und .TA~ gesichert.");
  } else if (markerBefore) {
    w.line("        Eine unterbrochene Restauration wird wiederholt.");
  }

  auto checkStop = [&stopRequested] {
    if (stopRequested && stopRequested()) throw StopRequested{};
  };
  try {
    w.text("        Anlegen der neuen Datendatei..........");
    w.flush();
    storage::RecordFile data;
    engine.CreateRecordFile(data, trio.dataFile(), kRecordLength);
    if (!engine.IoOk()) return fail("FEHLER: Die neue Datendatei konnte nicht angelegt werden!");
    w.text("ok");
    w.endLine();

    w.text(kCopyStep);
    w.colour(kBlinkLightGrey);
    w.column(kCounterColumn);
    copyUsableRecords(engine, from.get(), last + 1, data, [&](std::int64_t i, bool kept) {
      if (kept) w.counter(last - static_cast<long>(i));
      checkStop();
    });
    w.colour(kLightGrey);
    if (w.terminal()) {
      w.column(1);
      w.text(kCopyStep);
    }
    w.text("ok");
    w.eraseRest();
    w.endLine();
    engine.CloseRecordFile(data);
    from.close();

    // The old index files are replaced when the new ones are complete.
    w.text("        L\x94schen der defekten Dateien..........");
    w.text("ok");
    w.endLine();

    const RebuildMemory memory(engine);  // outlives the new indexes' handles
    storage::KeyIndex keys;
    storage::KeyIndex marks;
    w.text("        Neuanlage der Indexdatei..............");
    w.flush();
    engine.CreateKeyIndex(keys, trio.indexFile(), storage::kCardKeyLength);
    w.text("ok");
    w.endLine();
    w.text("        Neuanlage der Markierungsdatei........");
    w.flush();
    engine.CreateKeyIndex(marks, trio.markFile(), storage::kCardKeyLength);
    w.text("ok");
    w.endLine();

    w.text(kKeyStep);
    engine.OpenRecordFile(data, trio.dataFile(), kRecordLength);
    if (!engine.IoOk()) engine.FatalDataError();
    w.colour(kBlinkLightGrey);
    w.column(kCounterColumn);
    const std::int32_t total = engine.SlotCount(data) - 1;
    buildKeyIndexes(engine, data, keys, marks, [&](std::int64_t i, bool) {
      w.counter(total - static_cast<long>(i));
      checkStop();
    });
    w.colour(kLightGrey);
    if (w.terminal()) {
      w.column(1);
      w.text(kKeyStep);
    }
    w.text("ok");
    w.eraseRest();
    w.endLine();

    w.text(
        "        Schlie\xE1"
        "en der Dateien.................");
    w.flush();
    engine.CloseRecordFile(data);
    engine.CloseKeyIndex(keys);
    engine.CloseKeyIndex(marks);
    checkStop();  // the last moment at which the card file is as it was
  } catch (const StopRequested&) {
    w.colour(kLightGrey);
    return fail(
        "ABBRUCH: Die Restauration wurde von au\xE1"
        "en beendet; die Kartei ist unver\x84ndert.");
  }
  if (trio.commit() != 0) return fail("FEHLER: Die neuen Dateien konnten nicht gesichert werden!");
  if (!keepBackup && replaceBackup(dat, bak) != 0)
    return fail("FEHLER: Die Sicherungsdatei konnte nicht angelegt werden!");
  // From here on the run goes to its end whatever signal comes: the data
  // file is renamed first, so that it holds every card at every moment.
  if (trio.install() != 0) {
    guard.keep();
    return fail(
        "FEHLER: Die neuen Dateien konnten nicht umbenannt werden! Plattero baut die Kartei "
        "beim n\x84"
        "chsten Start neu auf.");
  }
  // The trio is consistent now: the marker and a lock file a killed
  // plattero left go too.
  guard.finished();
  w.text("ok");
  w.endLine();

  w.line("");
  w.line("ACHTUNG:");
  w.line("Auf Ihrem Datentr\x84ger befindet sich jetzt die Datei");
  w.line(name + ".BAK, welche keine Bedeutung mehr hat.");
  for (const char* line : kClosingLines) w.line(line);
  return kRestored;
}

}  // namespace

std::string existingCardFileBase(const std::string& base) {
  if (fileSize(base + ".DAT")) return base;
  // The main program takes card file names in capitals: "sammlung" is the
  // card file SAMMLUNG. Only the name is changed, not its folder.
  std::string upper = base;
  std::size_t start = upper.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  for (std::size_t i = start; i < upper.size(); ++i) {
    if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
  }
  if (fileSize(upper + ".DAT")) return upper;
  // A card file an older version named in other letters, when it is the
  // only one.
  const platform::FoundCardFile found = platform::findCardFile(upper);
  return found.base != upper && fileSize(found.base + ".DAT") ? found.base : base;
}

std::string cardFileBase(std::string_view typedName) {
  std::string name(typedName.substr(0, 79));
  for (std::size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '\\' || c == '/') break;
    if (c == '.') {
      name.resize(i - 1);
      break;
    }
  }
  return name;
}

int runRestore(storage::Engine& engine, platform::Platform& platform, Console& console) {
  Writer w(console.out, console.terminal, console.shown, console.charset);
  try {
    w.line("");
    w.colour(kWhite);
    w.line("Plattero Data Restore  Version 1.00");
    w.line("");
    w.colour(kBlinkWhite);
    w.line("ACHTUNG:");
    w.colour(kLightGrey);
    for (const char* line : kWarningLines) w.line(line);

    w.text("Bitte geben Sie den Namen der defekten Datei ein:");
    w.flush();
    std::string name;
    if (!std::getline(console.in, name)) {
      // End of input is the console's Ctrl-Break: nothing has changed.
      w.closeLine();
      w.finish();
      return kNotRestored;
    }
    if (console.onNameRead) console.onNameRead();
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.size() > 255) name.resize(255);
    // A terminal's echo of the typed line end has moved to the next line already.
    if (console.echo) {
      w.echoed(name);
    } else {
      w.endLine();
    }
    w.line("");

    const int status = rebuild(engine, platform, w, existingCardFileBase(cardFileBase(name)),
                               console.stopRequested);
    w.finish();
    return status;
  } catch (const platform::ProgramExit& exit) {
    w.closeLine();
    w.finish();
    return exit.status;
  }
}

}  // namespace plattero::restore
