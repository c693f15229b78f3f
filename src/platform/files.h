// Files: the file services several modules share, beyond the storage
// engine's own record access.
//
// - where the program's shipped files (the help file, the printer drivers)
//   are found;
// - the lock that tells every process of this program that a card file is
//   open, so that two of them never write the same card file, and a start
//   after a kill or a crash knows the card file was not closed;
// - the backup copies of a card file's three files, made before a change
//   that touches many cards (merge, import, repair, rebuild).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::platform {

// The folder of the running program (that of /proc/self/exe), with a
// trailing "/"; empty when it cannot be told.
std::string programDirectory();

// The folders a shipped file is looked for in, in order, each empty or
// ending in "/": the current directory (""), the program's folder, and the
// folder an installed program keeps its data in (<program folder>/../share/
// plattero/). Only the first when the program's folder cannot be told.
std::vector<std::string> dataFolders();

// The places a shipped file is looked for: `fileName` in each of
// dataFolders(), in that order.
std::vector<std::string> dataFileCandidates(const std::string& fileName);

// The first of dataFileCandidates(fileName) that is a regular file;
// nullopt when there is none. `fileName` is a plain name without a folder.
std::optional<std::string> findDataFile(const std::string& fileName);

// What reading a whole file gave.
struct FileRead {
  bool opened = false;      // false: nothing was read (see notRegular)
  bool notRegular = false;  // the name leads to a folder, a device or a pipe:
                            // refused unopened (opened stays false)
  bool tooLarge = false;    // readWholeFile: the file is larger than the limit;
                            // nothing was kept (opened is true)
  int error = 0;            // 0, or the program's error number of a failed read
  std::string bytes;        // what was read before the end, the limit or an error
};

// Reads the regular file `name` from its start, at most `limit` bytes (a
// longer file counts as ending there). A read error keeps the bytes read so
// far. Anything but a regular file is not read at all: a pipe or a device
// (/dev/zero) never ends, a folder holds no text.
FileRead readFile(const std::string& name, std::size_t limit);

// Reads a file that comes from outside the program (named on the command
// line, found in the folder) whole, but only a regular file of at most
// `limit` bytes: anything else gives notRegular, a larger file tooLarge,
// and then no bytes, so that no input can make the program read without
// end or fill the memory.
FileRead readWholeFile(const std::string& name, std::size_t limit);

// Replaces the contents of the file `name` by `bytes` so that at every
// moment the disk holds either the old file or the whole new one: the bytes
// go to `name` + ".tmp" in the same folder, are synced and renamed over the
// old file (whose permission bits the new one keeps). Returns 0, or the
// program's error number of the first failure; the old file then stays as
// it was and the temporary file is removed.
int replaceFile(const std::string& name, std::string_view bytes);

// What the holder of a card file's lock does with the card file.
enum class LockUse {
  Changes,    // opens it to change it (the program, an import, a restore)
  ReadsOnly,  // never writes into its files in place: only reads them (an
              // export, the statistics, a check, a look whether another
              // program holds it) or renames whole new files to their names
              // (a new card file): a lock file a killed run of this kind
              // leaves is no sign of an unclosed card file
};

// How taking a card file's lock ended.
enum class LockOutcome {
  Taken,        // the lock is ours; no earlier run left it behind (or only
                // one that read the card file without changing it)
  TakenStale,   // the lock is ours, and a lock file of a run that ended
                // without closing the card file was there (kill, crash)
  Busy,         // another running process holds the card file
  Failed,       // the lock file could not be made (read-only folder ...)
};

// CardFileLock: "<base>.LCK" beside the card file, held with flock() while
// the card file is open and removed after a clean close. A lock file that
// is a link, not a plain file, or a file with a second name is not used
// (Failed): it is written, and must not lead to any other file. The file holds the
// process id of its holder as text, for the user's information only; whether
// it is held is decided by flock(), so a lock file left by a process that
// has ended never counts as busy. A holder that only reads the card file
// says so in the text ("<pid> lesend"), so that a lock file it leaves when
// it is killed does not count as one of an unclosed card file. A new lock
// file holds its text from the moment it has its name (where the file
// system allows), so a kill never leaves an empty one. Not copyable; the
// destructor releases the lock without removing the file (a way out that
// did not close the card file cleanly leaves it, so the next start sees
// it).
class CardFileLock {
 public:
  CardFileLock() = default;
  ~CardFileLock();
  CardFileLock(const CardFileLock&) = delete;
  CardFileLock& operator=(const CardFileLock&) = delete;

  // Takes the lock of the card file `base` (a path without extension) for
  // `use`. Requires: no lock held by this object.
  LockOutcome acquire(const std::string& base, LockUse use = LockUse::Changes);
  // After a clean close: removes the lock file and releases the lock.
  void releaseClean();
  // Releases the lock and leaves the lock file where it is.
  void releaseKeepFile();
  // Exchanges the locks held by the two objects (a command that closes the
  // card file keeps holding its lock this way).
  void swap(CardFileLock& other);
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The name of a card file's lock file: base + ".LCK".
std::string lockFileName(const std::string& base);

// True when another running process holds the lock of card file `base` (a
// path without extension; see CardFileLock). Asking takes the lock for a
// moment; a lock file left by a run that was killed stays as it was.
bool cardFileHeldElsewhere(const std::string& base);

// Copies the file `from` to `to`: written whole to `to` + ".tmp" (created
// afresh, never through a link, with the permission bits of `from`),
// synced, then renamed over `to`, so `to` is either as it was or the whole
// copy. Returns 0 or the program's error number.
int copyFile(const std::string& from, const std::string& to);

// The names of the backup copies of a card file: base + ".DA~", ".MU~",
// ".TA~" for ".DAT", ".MUS", ".TAG".
std::string backupName(const std::string& fileName);

// Bytes the backup copies of card file `base` need: the sum of the sizes of
// its three files that exist.
std::uint64_t backupBytesNeeded(const std::string& base);

// Copies the three files of card file `base` to their backup names, each
// through a temporary file that is synced and renamed over an older copy,
// so an older copy is replaced only by a complete one. A file of the trio
// that does not exist removes its older copy. Returns 0 on success, else
// the program's error number of the first failure (an older copy then
// stays as it was for the file that failed).
int backupCardFile(const std::string& base);

// backupCardFile for a card file whose three files are from now on only
// replaced whole (new files renamed over them, as a rebuild does), never
// written in place: each backup name becomes a second name of its file (a
// hard link, made under a temporary name and renamed over an older copy),
// which takes neither time nor disk space, and keeps the old contents once
// the file's own name points to a new file. Where the file system has no
// hard links, or a file of the trio is not a plain file, the three are
// copied by backupCardFile. Returns as backupCardFile.
int keepCardFileAsBackup(const std::string& base);

}  // namespace plattero::platform
