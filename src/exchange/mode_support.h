// What the command-line modes share: telling the user, the card file's lock,
// opening an existing card file through the storage engine, the export's
// output, and a way to stop on a termination signal.
//
// Every mode takes the card file's lock (platform::CardFileLock) before it
// looks at the card file, exactly as the interactive program does, so that
// no mode reads a card file another process is changing and no process
// opens one a mode is changing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"

namespace plattero::exchange {

// Writes "plattero: " and the code page 437 text as UTF-8, then a line end.
void tell(std::ostream& err, std::string_view cp437Text);
// Writes the code page 437 text as UTF-8 and a line end.
void writeLine(std::ostream& out, std::string_view cp437Text);

// The card file's name for messages: the base without its folder.
std::string shownName(const std::string& base);
// "1 Karte", "2 Karten": a number of cards as the modes' messages say it.
std::string cardsText(std::size_t count);

// The card file's lock for the length of one mode. The destructor releases
// it: removing the lock file unless keepFile is set (a card file that was
// left unclosed by an earlier run stays marked as such).
class ModeLock {
 public:
  ModeLock() = default;
  ~ModeLock();
  ModeLock(const ModeLock&) = delete;
  ModeLock& operator=(const ModeLock&) = delete;

  // Takes the lock of card file `base` for `use`. Busy and Failed are told
  // on `err` and give false. A lock file left by a run that did not close
  // the card file gives `stale`; unless `staleAllowed` that is told as well
  // and gives false (the file then stays).
  bool take(const std::string& base, bool staleAllowed, std::ostream& err,
            platform::LockUse use = platform::LockUse::ReadsOnly);
  bool stale() const { return stale_; }
  // Keeps the lock file when the lock is released.
  void keepFile() { keepFile_ = true; }

 private:
  platform::CardFileLock lock_;
  bool stale_ = false;
  bool keepFile_ = false;
};

// The text told for a card file whose lock file a killed run left behind.
std::string staleText(const std::string& base);

// Records the status of the engine's fatal path instead of showing a window;
// the mode tells the user itself.
class StatusPresenter : public storage::FatalPresenter {
 public:
  void showFatalError(std::uint16_t status) override { status_ = status; }
  std::uint16_t status() const { return status_; }

 private:
  std::uint16_t status_ = 0;
};

// One engine with the handles of one card file. Destroying it closes the
// files without writing anything (only an explicit close writes headers).
struct CardFileHandles {
  CardFileHandles() { engine.SetFatalPresenter(&presenter); }
  StatusPresenter presenter;  // declared first: the engine refers to it
  storage::Engine engine;
  storage::CardFile cards;  // data file and card index
  storage::KeyIndex marks;  // the mark file
};

// True when a rename of card file `base` (from or to its name) was begun
// and not finished by a run that was interrupted, so that its files may be
// split over two names; tells so on `err`, with the advice to start
// plattero, which finishes the rename. No mode reads or writes such a card
// file, nor takes it as missing.
bool renameUnfinished(const std::string& base, std::ostream& err);

// True when the files of card file `base` that a mode needs are there (the
// mark file only `withMarks`); otherwise tells which is missing.
bool cardFilePresent(const std::string& base, bool withMarks, std::ostream& err);

// Opens the existing card file `base` (data file and card index, and the
// mark file when `withMarks`) as the interactive program does. A missing
// file or one that cannot be opened is told on `err` and gives false.
// Damage the engine meets ends in its fatal path: platform::ProgramExit is
// thrown, with the status in handles.presenter.
bool openExisting(CardFileHandles& handles, const std::string& base, bool withMarks,
                  std::ostream& err);

// A data file mapped read-only, for reading many records in key order
// without a system call each (the records are at n * 967, as the engine
// reads them). Unmapped by the destructor.
class MappedDataFile {
 public:
  MappedDataFile() = default;
  ~MappedDataFile();
  MappedDataFile(const MappedDataFile&) = delete;
  MappedDataFile& operator=(const MappedDataFile&) = delete;

  // Maps the file; false when it cannot be (the caller reads through the
  // engine then).
  bool open(const std::string& path);
  // Copies record n into the card; false when the file has no record n
  // (n < 1 or beyond its end).
  bool read(std::int32_t n, storage::CardRecord& card) const;

 private:
  const unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// The text told when the engine's fatal path ended a mode.
std::string damageText(const std::string& base, std::uint16_t status);

// Where an export goes: a stream (standard output), or a file that is
// written under a temporary name and put in place only when complete.
class ExportOutput {
 public:
  virtual ~ExportOutput() = default;
  // Appends bytes; false on a write error.
  virtual bool write(std::string_view bytes) = 0;
  // Ends the output (the file is synced and renamed into place); false on
  // an error.
  virtual bool finish() = 0;
};

std::unique_ptr<ExportOutput> streamOutput(std::ostream& out);

// A file output for `path`, or nullptr with the reason told on `err`. The
// files of card file `base` (and its lock and backup copies) are refused,
// so an export can never replace the card file it reads.
std::unique_ptr<ExportOutput> fileOutput(const std::string& path, const std::string& base,
                                         std::ostream& err);

// Makes SIGINT, SIGTERM and SIGHUP only note that the mode is to stop, and
// lets writes to a closed pipe fail instead of ending the process; so a
// mode always gets to release the lock (and an import to undo itself).
void watchForInterrupts();
// True once one of those signals has arrived.
bool interruptRequested();

}  // namespace plattero::exchange
