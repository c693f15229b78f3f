#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"

namespace plattero::platform {
namespace {

bool sameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Copies `from` to `to` through `to` + ".tmp": written whole, synced, then
// renamed into place. Returns 0 or the program's error number.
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
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const int err = dosErrorFromErrno(errno);
    ::close(in);
    return err;
  }
  int err = 0;
  // Take the whole size first, so a full disk stops the copy before it
  // begins rather than half-way.
  if (st.st_size > 0) {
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

}  // namespace

FileRead readFile(const std::string& name, std::size_t limit) {
  FileRead result;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  result.opened = true;
  std::vector<char> buffer(1 << 16);
  while (result.bytes.size() < limit) {
    const std::size_t want = std::min(buffer.size(), limit - result.bytes.size());
    const ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result.error = dosErrorFromErrno(errno);
    if (n <= 0) break;
    result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && result.error == 0) result.error = dosErrorFromErrno(errno);
  return result;
}

int replaceFile(const std::string& name, std::string_view bytes) {
  const std::string temp = name + ".tmp";
  mode_t mode = 0666;  // narrowed by the umask
  struct stat old {};
  if (::stat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  // A stale temporary file (or a link someone left in its place) is removed
  // first; the new one is created afresh, never opened through a link. It is
  // held with flock while it is written, so the clean-up of an interrupted
  // run's leftovers (leftovers.h) never takes it away; should that clean-up
  // have removed it between the creation and the flock, it is made again.
  int out = -1;
  for (int attempt = 0; attempt < 3 && out < 0; ++attempt) {
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return dosErrorFromErrno(errno);
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
  if (err == 0 && mode != 0666 && ::fchmod(out, mode) != 0) err = dosErrorFromErrno(errno);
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
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::vector<std::string> dataFolders() {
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

LockOutcome CardFileLock::acquire(const std::string& base) {
  const std::string path = lockFileName(base);
  // A holder that removes its lock file between our open and our flock
  // leaves us a lock on a file nobody sees: try again with the new one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return LockOutcome::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? LockOutcome::Busy : LockOutcome::Failed;
    }
    if (!sameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      (void)::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    path_ = path;
    return existed ? LockOutcome::TakenStale : LockOutcome::Taken;
  }
  return LockOutcome::Failed;
}

void CardFileLock::releaseClean() {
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
  fd_ = -1;
  path_.clear();
}

bool cardFileHeldElsewhere(const std::string& base) {
  CardFileLock probe;
  const LockOutcome outcome = probe.acquire(base);
  if (outcome == LockOutcome::Taken) probe.releaseClean();
  // TakenStale: the destructor lets go and keeps the file for the next open.
  return outcome == LockOutcome::Busy;
}

std::string backupName(const std::string& fileName) {
  if (fileName.size() < 1) return fileName + "~";
  return fileName.substr(0, fileName.size() - 1) + "~";
}

std::uint64_t backupBytesNeeded(const std::string& base) {
  std::uint64_t total = 0;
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
    const int err = copyFile(file, copy);
    if (err != 0) return err;
  }
  return 0;
}

}  // namespace plattero::platform
