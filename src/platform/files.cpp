#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"

namespace plattero::platform {
namespace {

// Tells whether the name still leads to the file that is open; false also when the name is gone.
bool sameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Opens a file to be read whole: only a regular file (a pipe, a device or a
// folder is refused before a byte is read; O_NONBLOCK keeps the open of a
// pipe from waiting for a writer). Fills `result` and `size`; -1 when the
// file is not to be read.
int openRegular(const std::string& name, FileRead& result, std::uint64_t& size) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.notRegular = true;
    ::close(fd);
    return -1;
  }
  result.opened = true;
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// Reads up to `limit` bytes of the open file; true when the file had more.
bool readUpTo(int fd, std::size_t limit, FileRead& result) {
  std::vector<char> buffer(1 << 16);
  while (true) {
    const std::size_t room = limit - std::min(limit, result.bytes.size());
    // One byte beyond the limit tells a longer file from one that ends there.
    const std::size_t want = std::min(buffer.size(), room == 0 ? 1 : room);
    const ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result.error = dosErrorFromErrno(errno);
    if (n <= 0) return false;
    if (room == 0) return true;
    result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

int copyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return dosErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int err = dosErrorFromErrno(errno);
    ::close(in);
    return err;
  }
  const std::string temp = to + ".tmp";
  // A copy is as private as its original: the permission bits go with it.
  const auto mode = static_cast<unsigned>(st.st_mode & 07777);
  const int out = createFile(temp, mode, ExistingEntry::Remove);
  if (out < 0) {
    const int err = dosErrorFromErrno(errno);
    ::close(in);
    return err;
  }
  int err = ::fchmod(out, static_cast<mode_t>(mode)) == 0 ? 0 : dosErrorFromErrno(errno);
  // Take the whole size first, so a full disk stops the copy before it
  // begins rather than half-way.
  if (err == 0 && st.st_size > 0) {
    const int rc = ::posix_fallocate(out, 0, st.st_size);
    if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) err = dosErrorFromErrno(rc);
  }
  std::vector<char> buffer(1 << 20);
  while (err == 0) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = dosErrorFromErrno(errno);
    if (n <= 0) break;
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) err = dosErrorFromErrno(errno ? errno : ENOSPC);
  }
  if (err == 0 && ::fsync(out) != 0) err = dosErrorFromErrno(errno);
  if (::close(out) != 0 && err == 0) err = dosErrorFromErrno(errno);
  ::close(in);
  if (err == 0 && ::rename(temp.c_str(), to.c_str()) != 0) err = dosErrorFromErrno(errno);
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

FileRead readFile(const std::string& name, std::size_t limit) {
  FileRead result;
  std::uint64_t size = 0;
  const int fd = openRegular(name, result, size);
  if (fd < 0) return result;
  // Room for the whole file at once where its size is known.
  result.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
  readUpTo(fd, limit, result);
  if (::close(fd) != 0 && result.error == 0) result.error = dosErrorFromErrno(errno);
  return result;
}

FileRead readWholeFile(const std::string& name, std::size_t limit) {
  FileRead result;
  std::uint64_t size = 0;
  const int fd = openRegular(name, result, size);
  if (fd < 0) return result;
  if (size <= limit) result.bytes.reserve(static_cast<std::size_t>(size));
  // A file that grows beyond the limit while it is read is refused too.
  if (size > limit || readUpTo(fd, limit, result)) {
    result.tooLarge = true;
    result.bytes.clear();
    result.bytes.shrink_to_fit();
  }
  if (::close(fd) != 0 && result.error == 0) result.error = dosErrorFromErrno(errno);
  return result;
}

int replaceFile(const std::string& name, std::string_view bytes) {
  const std::string temp = name + ".tmp";
  const std::optional<unsigned> oldMode = fileMode(name);
  // A stale temporary file (or a link someone left in its place) is removed
  // first; the new one is created afresh, never opened through a link. It is
  // held with flock while it is written, so the clean-up of an interrupted
  // run's leftovers (leftovers.h) never takes it away; should that clean-up
  // have removed it between the creation and the flock, it is made again.
  int out = -1;
  for (int attempt = 0; attempt < 3 && out < 0; ++attempt) {
    out = createFile(temp, oldMode.value_or(0666), ExistingEntry::Remove);
    if (out < 0) return dosErrorFromErrno(errno);
    struct stat held {};
    if (::flock(out, LOCK_EX) == 0 && ::fstat(out, &held) == 0 && held.st_nlink == 0) {
      ::close(out);
      out = -1;
    }
  }
  if (out < 0) return dosErrorFromErrno(EBUSY);
  int err = 0;
  errno = 0;
  if (!writeAll(out, bytes.data(), bytes.size())) err = dosErrorFromErrno(errno ? errno : ENOSPC);
  if (err == 0 && oldMode && ::fchmod(out, static_cast<mode_t>(*oldMode)) != 0)
    err = dosErrorFromErrno(errno);
  if (err == 0 && ::fsync(out) != 0) err = dosErrorFromErrno(errno);
  if (::close(out) != 0 && err == 0) err = dosErrorFromErrno(errno);
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = dosErrorFromErrno(errno);
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  syncFolderOf(name);
  return 0;
}

std::string programDirectory() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminating zero, so the length it returns has to be used.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::vector<std::string> dataFolders() {
  // The order is the search order of findDataFile. The empty prefix stands for the current folder;
  // the others end in a slash so that a file name can be appended directly.
  std::vector<std::string> folders{""};
  const std::string dir = programDirectory();
  if (!dir.empty()) {
    folders.push_back(dir);
    folders.push_back(dir + "../share/plattero/");
  }
  return folders;
}

std::vector<std::string> dataFileCandidates(const std::string& fileName) {
  std::vector<std::string> places;
  for (const std::string& folder : dataFolders()) places.push_back(folder + fileName);
  return places;
}

std::optional<std::string> findDataFile(const std::string& fileName) {
  for (const std::string& place : dataFileCandidates(fileName)) {
    if (isRegularFile(place)) return place;
  }
  return std::nullopt;
}

std::string lockFileName(const std::string& base) { return base + ".LCK"; }

CardFileLock::~CardFileLock() { releaseKeepFile(); }

namespace {

// What a lock file holds: the holder's process id, and " lesend" for a
// holder that only reads the card file.
constexpr std::string_view kReaderWord = " lesend";

std::string lockText(LockUse use) {
  return std::to_string(::getpid()) + (use == LockUse::ReadsOnly ? std::string(kReaderWord) : "") + "\n";
}

// True when the lock file open at `fd` was left by a holder that only read
// the card file (its whole text is that of lockText(ReadsOnly)): the card
// file is as that holder found it.
bool leftByReader(int fd) {
  char buffer[64];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof buffer) return false;
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  const std::size_t digits = text.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos &&
         text.substr(digits) == std::string(kReaderWord) + "\n";
}

}  // namespace

LockOutcome CardFileLock::acquire(const std::string& base, LockUse use) {
  const std::string path = lockFileName(base);
  // A holder that removes its lock file between our open and our flock
  // leaves us a lock on a file nobody sees: try again with the new one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A new lock file holds its text from the moment it has its name, so
    // that a kill never leaves an empty one (which must count as stale).
    if (const int made = createWholeFile(path, lockText(use), 0644, false, true); made >= 0) {
      fd_ = made;
      path_ = path;
      return LockOutcome::Taken;
    }
    const bool existed = entryExists(path);
    // Never through a link, and only a plain file of one name: the lock
    // file is truncated and written, which must not reach another file.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return LockOutcome::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      ::close(fd);
      return LockOutcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? LockOutcome::Busy : LockOutcome::Failed;
    }
    if (!sameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    // A lock file of a run that only read the card file is no sign of one
    // left unclosed; any other keeps saying so (a reader that takes it over
    // writes a changer's text).
    const bool stale = existed && !leftByReader(fd);
    const std::string text = lockText(stale ? LockUse::Changes : use);
    // Over the old text, then cut to its length: a kill in between leaves a
    // text that is neither empty nor a reader's.
    (void)::pwrite(fd, text.data(), text.size(), 0);
    (void)::ftruncate(fd, static_cast<off_t>(text.size()));
    fd_ = fd;
    path_ = path;
    return stale ? LockOutcome::TakenStale : LockOutcome::Taken;
  }
  return LockOutcome::Failed;
}

void CardFileLock::releaseClean() {
  // Without a lock there is nothing to remove. Otherwise the name goes while the lock is still
  // held; one who opened the file earlier gets the lock after the close, and sameFile sends that
  // one round again.
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  releaseKeepFile();
}

void CardFileLock::swap(CardFileLock& other) {
  std::swap(fd_, other.fd_);
  std::swap(path_, other.path_);
}

void CardFileLock::releaseKeepFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Marks the object as empty, so the destructor does nothing after an explicit release.
  fd_ = -1;
  path_.clear();
}

bool cardFileHeldElsewhere(const std::string& base) {
  CardFileLock probe;
  const LockOutcome outcome = probe.acquire(base, LockUse::ReadsOnly);
  if (outcome == LockOutcome::Taken) probe.releaseClean();
  // TakenStale: the destructor lets go and keeps the file for the next open.
  return outcome == LockOutcome::Busy;
}

// The last character gives way to the tilde: "A.DAT" becomes "A.DA~", and an empty name becomes
// "~".
std::string backupName(const std::string& fileName) {
  if (fileName.size() < 1) return fileName + "~";
  return fileName.substr(0, fileName.size() - 1) + "~";
}

std::uint64_t backupBytesNeeded(const std::string& base) {
  std::uint64_t total = 0;
  // A missing file adds 0, matching backupCardFile, which copies nothing for it.
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) total += fileSize(base + ext);
  return total;
}

int backupCardFile(const std::string& base) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
    const std::string file = base + ext;
    const std::string copy = backupName(file);
    if (!isRegularFile(file)) {
      if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return dosErrorFromErrno(errno);
      continue;
    }
    if (const int err = copyFile(file, copy); err != 0) return err;
  }
  return 0;
}

int keepCardFileAsBackup(const std::string& base) {
  const std::array<const char*, 3> exts = {".DAT", ".MUS", ".TAG"};
  for (const char* ext : exts) {
    struct stat st {};
    const std::string file = base + ext;
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return backupCardFile(base);
  }
  for (const char* ext : exts) {
    const std::string file = base + ext;
    const std::string copy = backupName(file);
    if (!isRegularFile(file)) {
      if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return dosErrorFromErrno(errno);
      continue;
    }
    const std::string temp = copy + ".tmp";
    ::unlink(temp.c_str());
    if (::link(file.c_str(), temp.c_str()) != 0) return backupCardFile(base);
    const int err = ::rename(temp.c_str(), copy.c_str()) == 0 ? 0 : dosErrorFromErrno(errno);
    // Renaming onto a second name of the same file leaves both names.
    ::unlink(temp.c_str());
    if (err != 0) return err;
  }
  return 0;
}

}  // namespace plattero::platform
