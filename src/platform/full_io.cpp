/*
 * Turns partial system calls into whole transfers: each loop advances the buffer by the bytes just
 * moved and asks only for the rest. readFully and writeFully also advance an explicit offset and
 * leave the descriptor's own position alone, so they don't disturb writeAll, which moves that
 * position.
 */
#include "platform/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace plattero::platform {

void OwnedFd::close() {
  // Forgetting the number keeps the destructor from closing it again after an explicit close, when
  // it may already belong to another file.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool readFully(int fd, void* buffer, std::size_t length, off_t offset) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t r = ::pread(fd, p + done, length - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    // Zero is end of file here; looping on it would never finish.
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool writeFully(int fd, const void* buffer, std::size_t length, off_t offset) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t r = ::pwrite(fd, p + done, length - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, p + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace plattero::platform
