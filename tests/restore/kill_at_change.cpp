// A library for the kill tests, preloaded into a program under test
// (LD_PRELOAD): it kills the process with SIGKILL just before its n-th change
// to the file system, n taken from the environment variable
// PLATTERO_KILL_AT (PLATTERO_KILL_SIGNAL names another signal to send
// instead, such as 15 for SIGTERM, after which the program goes on). Changes are the writes to
// regular files, truncations, space taken ahead, renames, links, removals and the opens that create
// or truncate a file: every moment at which a kill, a crash or a power cut can catch the program.
// Without the variable the program runs as it would.
//
// Only the system headers that declare none of the wrapped functions are
// included, so that each wrapper can be defined with the plain C signature.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdlib>

namespace {

constexpr int kCreate = 0100;     // O_CREAT on Linux
constexpr int kTruncate = 01000;  // O_TRUNC on Linux

long limit() {
  static const long value = [] {
    const char* text = std::getenv("PLATTERO_KILL_AT");
    return text != nullptr ? std::atol(text) : 0L;
  }();
  return value;
}

int signalToSend() {
  static const int value = [] {
    const char* text = std::getenv("PLATTERO_KILL_SIGNAL");
    return text != nullptr ? std::atoi(text) : SIGKILL;
  }();
  return value;
}

// Counts one change; SIGKILL keeps the one numbered PLATTERO_KILL_AT from
// being made, another signal is sent once, before it.
void change() {
  static long count = 0;
  if (limit() > 0 && ++count == limit()) ::raise(signalToSend());
  if (limit() > 0 && count >= limit() && signalToSend() == SIGKILL) ::raise(SIGKILL);
}

void changeOfFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) change();
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int modeArgument(int flags, std::va_list args) {
  return (flags & kCreate) != 0 ? va_arg(args, int) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t n) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, buffer, n);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t at) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return next(fd, buffer, n, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t at) {
  changeOfFile(fd);
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return next(fd, buffer, n, at);
}

int ftruncate(int fd, off_t length) {
  change();
  static const auto next = real<int (*)(int, off_t)>("ftruncate");
  return next(fd, length);
}

int fallocate(int fd, int mode, off_t at, off_t length) {
  change();
  static const auto next = real<int (*)(int, int, off_t, off_t)>("fallocate");
  return next(fd, mode, at, length);
}

int posix_fallocate(int fd, off_t at, off_t length) {
  change();
  static const auto next = real<int (*)(int, off_t, off_t)>("posix_fallocate");
  return next(fd, at, length);
}

int rename(const char* from, const char* to) {
  change();
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  change();
  static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  change();
  static const auto next = real<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  change();
  static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* name) {
  change();
  static const auto next = real<int (*)(const char*)>("unlink");
  return next(name);
}

int open(const char* name, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const int mode = modeArgument(flags, args);
  va_end(args);
  if ((flags & (kCreate | kTruncate)) != 0) change();
  static const auto next = real<int (*)(const char*, int, ...)>("open");
  return next(name, flags, mode);
}

int open64(const char* name, int flags, ...) {
  std::va_list args;
  va_start(args, flags);
  const int mode = modeArgument(flags, args);
  va_end(args);
  if ((flags & (kCreate | kTruncate)) != 0) change();
  static const auto next = real<int (*)(const char*, int, ...)>("open64");
  return next(name, flags, mode);
}

}  // extern "C"
