#include "print/printer_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

extern char** environ;

namespace plattero::print {
namespace {

// What endJob and close report for a command that did not end well.
constexpr int kCommandFailed = 5;
// How long one wait for a printer or a command lasts before the hook is asked.
constexpr int kWaitSliceMillis = 100;

// A pipe or a device is written without blocking, so a reader that takes
// nothing cannot hold the program.
void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

PrinterOutput::~PrinterOutput() { close(); }

int PrinterOutput::open(const std::string& target) {
  close();
  target_ = target;
  command_.clear();
  if (!target.empty() && target[0] == '|') {
    command_ = target.substr(1);
    if (command_.empty()) command_ = "cat >/dev/null";
    open_ = true;
    return 0;
  }
  // A device or a named pipe is opened as it is, also through a link (a
  // printer's device name often is one); a file is created when missing and
  // written at its end, never through a link. Nothing waits: a named pipe
  // nobody reads cannot be opened.
  struct stat named {}, st {};
  const bool link = ::lstat(target.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const bool device = exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
  if (link && !device) return kRefusedLink;
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (device ? 0 : O_CREAT | O_APPEND | O_NOFOLLOW);
  const int fd = ::open(target.c_str(), flags, 0644);
  if (fd < 0) return errno == ELOOP ? kRefusedLink : platform::dosErrorFromErrno(errno);
  // The name may have been changed between the look and the open: a device
  // reached through a link must still be one.
  struct stat opened {};
  if (link && (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode))) {
    ::close(fd);
    return kRefusedLink;
  }
  // A file is added to only under its one name: a second name someone made
  // of another file (a hard link) must not lead the print into it.
  if (!device && (::fstat(fd, &opened) != 0 || (S_ISREG(opened.st_mode) && opened.st_nlink > 1))) {
    ::close(fd);
    return kRefusedSecondName;
  }
  fd_ = fd;
  open_ = true;
  return 0;
}

int PrinterOutput::startCommand() {
  reapLeftCommands();
  // A command that ends early must not end this program with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return platform::dosErrorFromErrno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, command_.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, shell, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return platform::dosErrorFromErrno(rc);
  }
  fd_ = fds[1];
  setNonBlocking(fd_);
  child_ = pid;
  return 0;
}

bool PrinterOutput::waitWritable() {
  for (int waited = kWaitSliceMillis;; waited += kWaitSliceMillis) {
    pollfd p{fd_, POLLOUT, 0};
    const int n = ::poll(&p, 1, kWaitSliceMillis);
    if (n > 0) return true;  // writable, or an error the next write reports
    if (n < 0 && errno != EINTR) return true;
    if (waitHook_ && !waitHook_(waited)) return false;
  }
}

void PrinterOutput::reapLeftCommands() {
  std::erase_if(leftCommands_, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

int PrinterOutput::write(std::string_view bytes) {
  if (!open_) return platform::dosErrorFromErrno(EBADF);
  if (fd_ < 0 && isPipe()) {
    if (const int err = startCommand(); err != 0) return err;
  }
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitWritable()) return kGivenUp;
      continue;
    }
    if (n < 0) return platform::dosErrorFromErrno(errno);
    if (n == 0) return platform::dosErrorFromErrno(ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int PrinterOutput::endJob() {
  reapLeftCommands();
  if (!isPipe() || fd_ < 0) return 0;
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  pid_t done = -1;
  for (int waited = kWaitSliceMillis;; waited += kWaitSliceMillis) {
    done = ::waitpid(child_, &status, waitHook_ ? WNOHANG : 0);
    if (done < 0 && errno == EINTR) continue;
    if (done != 0) break;
    ::poll(nullptr, 0, kWaitSliceMillis);
    if (!waitHook_(waited)) {
      // The command goes on without the program; it has all bytes there are.
      leftCommands_.push_back(child_);
      child_ = -1;
      return 0;
    }
  }
  child_ = -1;
  if (done < 0) return platform::dosErrorFromErrno(errno);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kCommandFailed;
}

int PrinterOutput::close() {
  if (!open_) return 0;
  int err = 0;
  if (isPipe()) {
    err = endJob();
  } else if (fd_ >= 0) {
    if (::close(fd_) != 0) err = platform::dosErrorFromErrno(errno);
    fd_ = -1;
  }
  open_ = false;
  return err;
}

}  // namespace plattero::print
