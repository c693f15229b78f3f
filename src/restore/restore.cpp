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
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/full_io.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"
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
// Page memory of the index build: more than the engine's usual budget, as
// the restore program holds nothing else. Inserting keys in data-file order
// changes pages all over the new index, and each page that does not stay in
// memory is read and written again; 10 MiB keep the whole program within
// 16 MiB at 400,000 cards.
constexpr std::size_t kBuildPageMemory = 10u << 20;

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
  // Writes bytes as they are (a name the user typed).
  void raw(std::string_view bytes) {
    out_ << bytes;
    if (shown_) shown_->write(platform::terminalToCp437(charset_, bytes));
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

// Runs the steps after the name has been read. Returns normally after a
// complete run or an error message.
void rebuild(storage::Engine& engine, platform::Platform& platform, Writer& w,
             const std::string& base) {
  const std::string dat = base + ".DAT";
  const std::string bak = base + ".BAK";
  const std::string mus = base + ".MUS";
  const std::string tag = base + ".TAG";

  auto fail = [&w](std::string_view message) {
    w.closeLine();
    w.line(message);
    w.line(kAbortLine);
    w.line("");
  };

  const std::optional<std::uint64_t> size = fileSize(dat);
  if (!size) {
    fail("FEHLER: Ausgew\x84hlte Datendatei konnte nicht gefunden werden!");
    return;
  }
  // A card file that a running plattero holds open is left alone. The lock
  // stays ours until the card file is whole again; a run that stops after
  // it has changed something keeps the lock file, so that the next start of
  // plattero rebuilds the card file.
  platform::CardFileLock lock;
  const platform::LockOutcome locked = lock.acquire(base);
  if (locked == platform::LockOutcome::Busy) {
    fail("FEHLER: Die Kartei ist in einem anderen Programm ge\x94"
         "ffnet!");
    return;
  }
  if (locked == platform::LockOutcome::Failed) {
    fail("FEHLER: Die Sperrdatei der Kartei konnte nicht angelegt werden!");
    return;
  }
  // Stops before anything has changed: a lock file stays only where one was.
  auto failUnchanged = [&](std::string_view message) {
    if (locked == platform::LockOutcome::Taken) lock.releaseClean();
    fail(message);
  };

  if (platform.freeDiskBytes().value_or(0) < *size) {
    failUnchanged("FEHLER: Sie haben zu wenig freien Plattenspeicher!");
    return;
  }

  w.text("Action: Vorbereitung der Restauration.........");
  w.flush();
  if (platform::entryExists(bak) && ::unlink(bak.c_str()) != 0) {
    failUnchanged("FEHLER: Die alte Sicherungsdatei konnte nicht gel\x94scht werden!");
    return;
  }
  if (::rename(dat.c_str(), bak.c_str()) != 0) {
    failUnchanged("FEHLER: Die Datendatei konnte nicht umbenannt werden!");
    return;
  }
  // Puts the data file back under its name when the run stops before the
  // new data file exists, so the card file is as it was.
  auto undoRename = [&]() { ::rename(bak.c_str(), dat.c_str()); };
  // Closed at the latest when it goes out of scope (also on the engine's
  // fatal path).
  platform::OwnedFd backup(::open(bak.c_str(), O_RDONLY | O_CLOEXEC));
  if (backup.get() < 0) {
    undoRename();
    failUnchanged("FEHLER: Die Sicherungsdatei konnte nicht ge\x94"
         "ffnet werden!");
    return;
  }
  struct stat st {};
  ::fstat(backup.get(), &st);
  const long last = static_cast<long>(static_cast<std::uint64_t>(st.st_size) / kRecordLength) - 1;
  w.text("ok");
  w.endLine();

  w.text("        Anlegen der neuen Datendatei..........");
  w.flush();
  storage::RecordFile data;
  engine.CreateRecordFile(data, dat, kRecordLength);
  if (!engine.IoOk()) {
    backup.close();
    undoRename();
    failUnchanged("FEHLER: Die neue Datendatei konnte nicht angelegt werden!");
    return;
  }
  w.text("ok");
  w.endLine();

  w.text(kCopyStep);
  w.colour(kBlinkLightGrey);
  w.column(kCounterColumn);
  copyUsableRecords(engine, backup.get(), last + 1, data, [&](std::int64_t i, bool kept) {
    if (kept) w.counter(last - static_cast<long>(i));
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
  backup.close();

  w.text("        L\x94schen der defekten Dateien..........");
  ::unlink(mus.c_str());
  ::unlink(tag.c_str());
  w.text("ok");
  w.endLine();

  storage::KeyIndex keys;
  storage::KeyIndex marks;
  w.text("        Neuanlage der Indexdatei..............");
  w.flush();
  engine.CreateKeyIndex(keys, mus, storage::kCardKeyLength);
  w.text("ok");
  w.endLine();
  w.text("        Neuanlage der Markierungsdatei........");
  w.flush();
  engine.CreateKeyIndex(marks, tag, storage::kCardKeyLength);
  w.text("ok");
  w.endLine();

  w.text(kKeyStep);
  engine.setPageMemory(kBuildPageMemory);
  engine.OpenRecordFile(data, dat, kRecordLength);
  if (!engine.IoOk()) engine.FatalDataError();
  w.colour(kBlinkLightGrey);
  w.column(kCounterColumn);
  const std::int32_t total = engine.SlotCount(data) - 1;
  buildKeyIndexes(engine, data, keys, marks,
                  [&](std::int64_t i, bool) { w.counter(total - static_cast<long>(i)); });
  w.colour(kLightGrey);
  if (w.terminal()) {
    w.column(1);
    w.text(kKeyStep);
  }
  w.text("ok");
  w.eraseRest();
  w.endLine();

  w.text("        Schlie\xE1"
         "en der Dateien.................");
  w.flush();
  engine.CloseRecordFile(data);
  engine.CloseKeyIndex(keys);
  engine.CloseKeyIndex(marks);
  // The trio is consistent now: a lock file a killed plattero left goes too.
  lock.releaseClean();
  w.text("ok");
  w.endLine();

  w.line("");
  w.line("ACHTUNG:");
  w.line("Auf Ihrem Datentr\x84ger befindet sich jetzt die Datei");
  w.raw(base);
  w.line(".BAK, welche keine Bedeutung mehr hat.");
  for (const char* line : kClosingLines) w.line(line);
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
      return 0;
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

    rebuild(engine, platform, w, existingCardFileBase(cardFileBase(name)));
    w.finish();
    return 0;
  } catch (const platform::ProgramExit& exit) {
    w.closeLine();
    w.finish();
    return exit.status;
  }
}

}  // namespace plattero::restore
