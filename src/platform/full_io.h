// Open file descriptors: an owner that closes one when it goes out of scope,
// and whole transfers on one, each of which moves every byte it is given or
// says that it could not. A transfer a signal interrupted
// (EINTR) is simply continued; no other error is retried, so these are for
// blocking files (a pipe or a printer that may not take bytes has its own
// loop) and leave the descriptor open.
//
// On false, errno holds the failure of the last system call; a short
// transfer (end of file, a write that took no bytes) leaves errno as it was,
// so a caller that wants to tell the two apart clears errno first.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace plattero::platform {

// OwnedFd: holds one open file descriptor (or -1) and closes it at the
// latest when it goes out of scope, also on an exception. Not copyable.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { close(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  // The descriptor; -1 when none is held (a failed open, or after close()).
  int get() const { return fd_; }
  // Closes the descriptor now; nothing when none is held.
  void close();

 private:
  int fd_;
};

// Reads exactly `length` bytes at `offset` into `buffer`; false when fewer
// could be read.
bool readFully(int fd, void* buffer, std::size_t length, off_t offset);

// Writes exactly `length` bytes of `buffer` at `offset`; false when fewer
// could be written.
bool writeFully(int fd, const void* buffer, std::size_t length, off_t offset);

// Writes all `length` bytes of `data` at the file's current position; false
// when fewer could be written.
bool writeAll(int fd, const void* data, std::size_t length);

}  // namespace plattero::platform
