/*
 * Carries a command-line mode from locking a card file to putting its export in place, and words
 * the German messages for what goes wrong on the way. ModeLock::take has to succeed before the
 * card file is looked at; openExisting then checks through cardFilePresent which files are there
 * and hands them to the engine. Records can also be read through MappedDataFile, past the engine.
 * Output goes through ExportOutput: bytes by write, then one finish that decides whether the
 * export counts. A single flag links the signal handler to interruptRequested.
 */
#include "exchange/mode_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "platform/card_file_rename.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"
#include "storage/card_file.h"
#include "storage/record_format.h"
#include "storage/status.h"

namespace plattero::exchange {
namespace {

// Nothing sets this back to 0, so once a signal has come every later query in the process says
// stop.
volatile std::sig_atomic_t gInterrupted = 0;  // set by the signal handler only

extern "C" void noteInterrupt(int) { gInterrupted = 1; }

// The process id a lock file names, for the message; empty when unknown.
std::string lockHolder(const std::string& base) {
  // A lock file that cannot be opened leaves the line empty, which passes the digit check below
  // and comes back as "unknown".
  std::ifstream in(platform::lockFileName(base));
  std::string pid;
  std::getline(in, pid);
  // Without a blank, find gives npos and the whole line is kept.
  pid = pid.substr(0, pid.find(' '));  // a reader's "<pid> lesend"
  for (char c : pid)
    if (c < '0' || c > '9') return {};
  return pid;
}

// Holds only a reference, so the stream must outlive this object. A failed stream stays failed, so
// an error in an early write still shows in finish.
class StreamOutput : public ExportOutput {
 public:
  explicit StreamOutput(std::ostream& out) : out_(out) {}
  bool write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out_);
  }
  bool finish() override { return static_cast<bool>(out_.flush()); }

 private:
  std::ostream& out_;
};

// An empty temp_ means either that the target is written directly or that the file is already in
// place; a set one names a file that still has to be renamed or removed.
class FileOutput : public ExportOutput {
 public:
  ~FileOutput() override {
    // Reached with an open descriptor when the export was given up before finish; the half-written
    // file goes and the old target stays untouched.
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  // Opens the temporary file beside `path` (or `path` itself when it is a
  // device or a pipe, which cannot be renamed over); false on an error.
  // The new file gets the permission bits of the file it replaces (an
  // export kept private stays private), a file that is new those of the
  // umask.
  bool open(const std::string& path) {
    path_ = path;
    struct stat s {};
    const bool exists = ::stat(path.c_str(), &s) == 0;
    if (exists && !S_ISREG(s.st_mode)) {
      // Neither created nor truncated: the target exists, and temp_ stays empty, by which finish
      // knows that there is nothing to rename.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      return fd_ >= 0;
    }
    // The temporary name lies in the target's own folder, because rename works only within one
    // file system.
    std::string templ = path + ".XXXXXX";
    fd_ = ::mkstemp(templ.data());
    if (fd_ < 0) return false;
    // Set only after mkstemp has succeeded, so that the destructor never unlinks a name this
    // object did not create.
    temp_ = templ;
    mode_t mode = s.st_mode & 07777;
    if (!exists) {
      // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
      // new file gets 0666 & ~022 = 0644, where mkstemp alone would leave 0600.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    (void)::fchmod(fd_, mode);
    return true;
  }

  bool write(std::string_view bytes) override {
    return platform::writeAll(fd_, bytes.data(), bytes.size());
  }

  bool finish() override {
    if (temp_.empty()) {
      const bool ok = ::close(fd_) == 0;
      fd_ = -1;
      return ok;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = ::fsync(fd_) == 0;
    // close stands before "&& ok" so that it runs even when fsync failed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), path_.c_str()) != 0) ok = false;
    // After a failed step the name is kept, and the destructor removes the temporary file.
    if (ok) temp_.clear();
    return ok;
  }

 private:
  int fd_ = -1;
  std::string path_;
  std::string temp_;  // the temporary file while it is not in place
};

}  // namespace

// Expects code page 437: a text in UTF-8, such as a path, is converted first, as fileOutput does.
void tell(std::ostream& err, std::string_view cp437Text) {
  err << "plattero: " << platform::cp437ToUtf8(cp437Text) << '\n';
}

void writeLine(std::ostream& out, std::string_view cp437Text) {
  out << platform::cp437ToUtf8(cp437Text) << '\n';
}

std::string shownName(const std::string& base) {
  const std::size_t slash = base.find_last_of('/');
  return slash == std::string::npos ? base : base.substr(slash + 1);
}

std::string cardsText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " Karte" : " Karten");
}

std::string staleText(const std::string& base) {
  const std::string name = shownName(base);
  // The literal is split after \x81 because a hex escape takes in every hex digit that follows:
  // the "c" of "ckliegen" would become part of the number.
  return "Die Kartei " + name +
         " wurde zuletzt nicht ordnungsgem\x84\xE1 geschlossen (das Programm wurde abgebrochen); "
         "ihr Index kann hinter der Datendatei zur\x81"
         "ckliegen. Bitte zuerst plattero " +
         name + " starten, das ihn neu aufbaut, oder plattero-restore verwenden.";
}

ModeLock::~ModeLock() {
  if (keepFile_) {
    lock_.releaseKeepFile();
  } else {
    lock_.releaseClean();
  }
}

bool ModeLock::take(const std::string& base, bool staleAllowed, std::ostream& err,
                    platform::LockUse use) {
  const std::string name = shownName(base);
  switch (lock_.acquire(base, use)) {
    case platform::LockOutcome::Taken:
      return true;
    case platform::LockOutcome::TakenStale:
      stale_ = true;
      if (staleAllowed) {
        keepFile_ = true;
        return true;
      }
      // Refusing the card file must not wipe out the sign of the broken run, so the next run finds
      // it stale again.
      keepFile_ = true;
      tell(err, staleText(base));
      return false;
    case platform::LockOutcome::Busy: {
      const std::string pid = lockHolder(base);
      tell(err, "Die Kartei " + name +
                    " ist gerade ge\x94"
                    "ffnet" +
                    (pid.empty() ? std::string() : " (Prozess " + pid + ")") +
                    "; bitte das Programm dort zuerst beenden. Es wurde nichts ge\x84ndert.");
      return false;
    }
    case platform::LockOutcome::Failed:
      break;
  }
  tell(err, "Die Sperrdatei " + name +
                ".LCK l\x84\xE1t sich nicht anlegen (Verzeichnis "
                "schreibgesch\x81tzt?); ohne sie wird die Kartei nicht ge\x94"
                "ffnet.");
  return false;
}

// True means that the mode has to stop, the reverse of cardFilePresent and openExisting.
bool renameUnfinished(const std::string& base, std::ostream& err) {
  const std::optional<platform::RenameIntent> pending = platform::pendingRename(base);
  if (!pending) return false;
  tell(err, "Die Umbenennung der Kartei " + shownName(pending->from) + " in " +
                shownName(pending->to) + " wurde unterbrochen (" + shownName(pending->from) +
                ".REN); bitte zuerst plattero in diesem Ordner starten, das sie abschlie\xE1t. Es "
                "wurde nichts ge\x84ndert.");
  return true;
}

bool cardFilePresent(const std::string& base, bool withMarks, std::ostream& err) {
  const std::string name = shownName(base);
  const std::string dat = base + ".DAT";
  const std::string mus = base + ".MUS";
  const std::string tag = base + ".TAG";
  if (!platform::fileExists(dat)) {
    // An index or mark file left alone shows that the card file existed, so the message speaks of
    // a lost data file and not of a wrong name.
    if (platform::fileExists(mus) || platform::fileExists(tag)) {
      tell(err, "Die Datendatei " + name + ".DAT fehlt; ohne sie sind die Karten nicht lesbar.");
    } else {
      tell(err, "Die Kartei " + name + " gibt es nicht (keine Datei " + name + ".DAT).");
    }
    return false;
  }
  if (!platform::fileExists(mus)) {
    tell(err, "Die Indexdatei " + name +
                  ".MUS fehlt; plattero-restore baut sie aus der Datendatei "
                  "neu auf.");
    return false;
  }
  if (withMarks && !platform::fileExists(tag)) {
    tell(err, "Die Markierungsdatei " + name +
                  ".TAG fehlt; plattero legt sie beim \x99"
                  "ffnen "
                  "der Kartei neu an.");
    return false;
  }
  return true;
}

bool openExisting(CardFileHandles& h, const std::string& base, bool withMarks, std::ostream& err) {
  const std::string name = shownName(base);
  const std::string dat = base + ".DAT";
  const std::string mus = base + ".MUS";
  const std::string tag = base + ".TAG";
  // Checked first so that a missing file is told by name instead of as an error number.
  if (!cardFilePresent(base, withMarks, err)) return false;
  h.engine.OpenCardFile(h.cards, dat, storage::kCardRecordLength, mus, storage::kCardKeyLength);
  if (!h.engine.IoOk()) {
    tell(err, "Die Kartei " + name +
                  " l\x84\xE1t sich nicht \x94"
                  "ffnen (Fehler " +
                  std::to_string(h.engine.IoStatus()) + ").");
    return false;
  }
  if (withMarks) {
    h.engine.OpenKeyIndex(h.marks, tag, storage::kCardKeyLength);
    if (!h.engine.IoOk()) {
      tell(err, "Die Markierungsdatei " + name +
                    ".TAG l\x84\xE1t sich nicht \x94"
                    "ffnen (Fehler " +
                    std::to_string(h.engine.IoStatus()) + ").");
      return false;
    }
  }
  return true;
}

MappedDataFile::~MappedDataFile() {
  if (bytes_ != nullptr) ::munmap(const_cast<unsigned char*>(bytes_), size_);
}

bool MappedDataFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat s {};
  // mmap refuses a length of 0, so an empty file counts as not mappable.
  if (::fstat(fd, &s) != 0 || s.st_size <= 0) {
    ::close(fd);
    return false;
  }
  // The mapping outlives the descriptor, which can therefore be closed right away.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(s.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return false;
  bytes_ = static_cast<const unsigned char*>(p);
  size_ = static_cast<std::size_t>(s.st_size);
  return true;
}

bool MappedDataFile::read(std::int32_t n, storage::CardRecord& card) const {
  if (n < 1) return false;
  const std::size_t offset = static_cast<std::size_t>(n) * storage::kCardRecordSize;
  // Record 1 starts one record length into the file. With 967 bytes each, a file of 2901 bytes
  // holds records 1 and 2: record 2 ends exactly at 2901, record 3 would end at 3868 and is
  // refused. Before a successful open size_ is 0, so every read fails.
  if (offset + storage::kCardRecordSize > size_) return false;
  std::memcpy(static_cast<void*>(&card), bytes_ + offset, storage::kCardRecordSize);
  return true;
}

std::string damageText(const std::string& base, std::uint16_t status) {
  const std::string name = shownName(base);
  // The status alone is not enough: only when the file's size confirms it is the limit named,
  // otherwise the general damage text follows.
  if (status == storage::kStatusFileTooLarge &&
      storage::hasTooManySlots(platform::fileSize(base + ".DAT"), storage::kCardRecordLength))
    return "Die Datendatei " + name + ".DAT ist mit " +
           std::to_string(platform::fileSize(base + ".DAT")) +
           " Bytes zu gro\xE1 f\x81r eine Kartei (h\x94"
           "chstens " +
           std::to_string(storage::kMaxSlots - 1) + " Karten).";
  return "Die Kartei " + name +
         " ist besch\x84"
         "digt oder nicht lesbar (Datenverwaltungsfehler " +
         std::to_string(status) + "). Genaueres zeigt plattero --check " + name +
         "; wiederherstellen l\x84\xE1t sie sich mit plattero-restore.";
}

std::unique_ptr<ExportOutput> streamOutput(std::ostream& out) {
  return std::make_unique<StreamOutput>(out);
}

std::unique_ptr<ExportOutput> fileOutput(const std::string& path, const std::string& base,
                                         std::ostream& err) {
  // Compares file ids and not names, since several paths can lead to one file. A path without an
  // id skips the check, and a card file's missing companion has none and so never matches.
  if (const std::optional<platform::FileId> target = platform::fileId(path)) {
    for (const char* ext : {".DAT", ".MUS", ".TAG", ".LCK", ".DA~", ".MU~", ".TA~"}) {
      if (platform::fileId(base + ext) == target) {
        tell(err, "Die Ausgabe " + platform::utf8ToCp437(path) + " ist eine Datei der Kartei " +
                      shownName(base) +
                      "; sie wird nicht \x81"
                      "berschrieben.");
        return nullptr;
      }
    }
  }
  auto out = std::make_unique<FileOutput>();
  if (!out->open(path)) {
    tell(err, "Die Ausgabedatei " + platform::utf8ToCp437(path) +
                  " l\x84\xE1t sich nicht anlegen (" + "Fehler " +
                  std::to_string(platform::dosErrorFromErrno(errno)) + ").");
    return nullptr;
  }
  return out;
}

void watchForInterrupts() {
  // Zeroed flags mean no SA_RESTART: a blocking system call may end with EINTR instead of going
  // on. The handler stays installed, so a second signal does not kill the process either.
  struct sigaction sa {};
  sa.sa_handler = noteInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// Nothing is broken off by itself; a long loop has to ask here and then leave in the normal way,
// so that destructors run.
bool interruptRequested() { return gInterrupted != 0; }

}  // namespace plattero::exchange
