#include "platform/mapped_file.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>

namespace plattero::platform {
namespace {

// Set while copy() reads from a mapping: where a SIGBUS returns to.
sigjmp_buf* volatile activeCopy = nullptr;
struct sigaction handlerBefore {};

void onBusError(int sig, siginfo_t* info, void* context) {
  if (activeCopy != nullptr) siglongjmp(*activeCopy, 1);
  // Not a read of ours: as the handler before would have done.
  if ((handlerBefore.sa_flags & SA_SIGINFO) != 0) {
    handlerBefore.sa_sigaction(sig, info, context);
  } else if (handlerBefore.sa_handler == SIG_DFL) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // ends the process, as it would have without us
  } else if (handlerBefore.sa_handler != SIG_IGN) {
    handlerBefore.sa_handler(sig);
  }
}

// Installs onBusError unless it is the handler already. A handler
// installed later (the program's crash report) takes its place until the
// next mapping is made, which puts it before that one.
void catchBusErrors() {
  struct sigaction current {};
  ::sigaction(SIGBUS, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onBusError) return;
  struct sigaction ours {};
  ours.sa_sigaction = onBusError;
  // Not blocked while it runs: leaving it by siglongjmp then leaves the
  // signal mask as it was.
  ours.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&ours.sa_mask);
  ::sigaction(SIGBUS, &ours, &handlerBefore);
}

}  // namespace

MappedFile::~MappedFile() { unmap(); }

bool MappedFile::map(int fd, std::size_t length) {
  unmap();
  if (fd < 0 || length == 0) return false;
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  catchBusErrors();
  bytes_ = static_cast<const unsigned char*>(p);
  length_ = length;
  return true;
}

void MappedFile::unmap() {
  if (bytes_ != nullptr) ::munmap(const_cast<unsigned char*>(bytes_), length_);
  bytes_ = nullptr;
  length_ = 0;
}

bool MappedFile::copy(void* to, std::size_t offset, std::size_t n) const {
  if (bytes_ == nullptr || offset > length_ || n > length_ - offset) return false;
  sigjmp_buf back;
  if (sigsetjmp(back, 0) != 0) {
    activeCopy = nullptr;
    return false;
  }
  activeCopy = &back;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, bytes_ + offset, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeCopy = nullptr;
  return true;
}

}  // namespace plattero::platform
