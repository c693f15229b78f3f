/*
 * Wraps the Linux file calls so that names are examined, files created, renamed and removed, and
 * folders synced without an exception carrying the result. The two creating functions hand back an
 * open descriptor, or -1 with errno kept across their clean-up, while rename and removal turn
 * errno into the program's numbers. Nothing is held between calls, so an answer about a name can
 * be outdated by the next call. Creation and renaming therefore lean on kernel calls that refuse
 * an existing name in one step, and fall back to weaker means where the file system lacks them.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/errors.h"
#include "platform/full_io.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace plattero::platform {

// Inode numbers repeat across file systems, so the device belongs to the identity.
std::optional<FileId> fileId(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool entryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A 0 can mean an empty file, a missing one or something that is not a regular file.
std::uint64_t fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int createFile(const std::string& path, unsigned mode, ExistingEntry existing) {
  constexpr int kCreate = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const auto bits = static_cast<mode_t>(mode & 07777);
  if (existing == ExistingEntry::Remove) {
    struct stat st {};
    // ENOENT is accepted because the entry may vanish between lstat and unlink. A folder is left
    // alone and makes the open below fail with EEXIST.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) != 0 &&
        errno != ENOENT)
      return -1;
  }
  const int fd = ::open(path.c_str(), kCreate, bits);
  if (fd >= 0 || errno != EEXIST || existing != ExistingEntry::Empty) return fd;
  // A file is there: only one that is plainly this program's own is used.
  // O_NONBLOCK keeps a named pipe from holding the open up.
  const int old = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (old < 0) {
    if (errno == ELOOP) errno = EACCES;
    return -1;
  }
  struct stat st {};
  // Checked on the descriptor, not the name, so the file examined is the one emptied below.
  const bool ours =
      ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
  // Clears O_NONBLOCK again; the truncation comes last, so a refused file keeps its contents.
  if (!ours || ::fcntl(old, F_SETFL, 0) != 0 || ::ftruncate(old, 0) != 0) {
    const int err = ours ? errno : EACCES;
    ::close(old);
    errno = err;
    return -1;
  }
  return old;
}

int createWholeFile(const std::string& path, std::string_view bytes, unsigned mode, bool sync, bool lock) {
  const std::size_t slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".". The unnamed file must lie there because a
  // hard link cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
  if (fd < 0) {
    // No unnamed files here (an older kernel, some network file systems).
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = EXDEV;
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  errno = 0;
  bool ok = writeAll(fd, bytes.data(), bytes.size());
  if (!ok && errno == 0) errno = ENOSPC;
  // Sync and lock come before the link, so whoever sees the name finds the file already locked.
  ok = ok && (!sync || ::fsync(fd) == 0) && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0);
  if (ok && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    ok = false;
    // ENOENT may also mean a vanished folder; only a missing /proc becomes EXDEV.
    if (errno == ENOENT && !std::filesystem::exists("/proc/self/fd")) errno = EXDEV;
  }
  if (!ok) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  // Stays open: closing the last descriptor would drop the flock.
  return fd;
}

std::optional<unsigned> fileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return kErrorTargetExists;
  if (errno != EINVAL && errno != ENOSYS) return dosErrorFromErrno(errno);
  // A file system without the no-replace rename: a hard link refuses an
  // existing target just as well, and removing the old name completes it.
  if (::link(from.c_str(), to.c_str()) == 0) {
    // Until this unlink both names lead to the same file; if it fails, the new name is taken back.
    if (::unlink(from.c_str()) == 0) return 0;
    const int err = errno;
    ::unlink(to.c_str());
    return dosErrorFromErrno(err);
  }
  if (errno == EEXIST) return kErrorTargetExists;
  if (errno != EPERM && errno != ENOTSUP) return dosErrorFromErrno(errno);
  // No links either (FAT): check, then rename; the gap between the two is
  // the best such a file system allows.
  if (entryExists(to)) return kErrorTargetExists;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return dosErrorFromErrno(errno);
}

int removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return 0;
  return dosErrorFromErrno(errno);
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void syncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept so that "/b" gives "/", not the empty string that stands for the current
  // folder.
  syncFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
}

bool folderWritable(const std::string& folder) {
  // Making an entry needs both write and search permission on the folder.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::string currentFolder() {
  std::array<char, 4096> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return std::string(buffer.data());
}

bool changeFolder(const std::string& folder) { return !folder.empty() && ::chdir(folder.c_str()) == 0; }

}  // namespace plattero::platform
