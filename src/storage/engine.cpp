// Engine state, the fatal path and the record file operations.
#include "storage/engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/falloc.h>)
#include <linux/falloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"
#include "platform/program_exit.h"
#include "storage/engine_internal.h"
#include "storage/status.h"

namespace plattero::storage {

namespace {

// A name that is too long is cut, not refused, and create and open cut alike, so both reach the
// same file.
std::string cutName(const std::string& name) { return name.substr(0, kMaxFileNameLength); }

// Reads errno, so it must run before another system call can change it.
int dosError() { return platform::dosErrorFromErrno(errno); }

using platform::readFully;
using platform::writeFully;

// True when the failure in errno is a full disk or an exhausted quota.
bool lackOfSpace(int err) { return err == ENOSPC || err == EDQUOT; }

// Bytes a growing file takes ahead of its writes at a time.
constexpr std::uint64_t kReserveAhead = 256 * 1024;

}  // namespace

int openRecordFileDescriptor(const std::string& name) {
#ifdef O_NOATIME
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOATIME);
  // Linux grants O_NOATIME only to the file's owner or a privileged process and answers EPERM
  // otherwise, which the plain open below gets round. Other errors return at once with errno
  // intact for the caller.
  if (fd >= 0 || errno != EPERM) return fd;
#endif
  return ::open(name.c_str(), O_RDWR | O_CLOEXEC);
}

// ---- handles ----

RecordFile::~RecordFile() {
  // No header is written here. Changes to the free list reach the file through CloseRecordFile or
  // FlushRecordFile, not by dropping the handle.
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  loaded_ = false;
  name_.clear();
  freeHead_ = 0;
  freeCount_ = 0;
  rootPage_ = 0;
  recordLength_ = 0;
  slotCount_ = 0;
  diskSize_ = 0;
  reservedTo_ = 0;
  canReserve_ = true;
  mapped_.unmap();
}

KeyIndex::~KeyIndex() {
  if (engine_ != nullptr) engine_->detachIndex(*this);
}

// ---- engine state ----

Engine::Engine() : scratch_(kScratchRecordSize, 0), cache_(kCachePages) {
  for (int i = 0; i < kCachePages; ++i) useOrder_[static_cast<std::size_t>(i)] = i;
  for (PageBuffer& b : cache_) b.image = std::make_unique<IndexPage>();
  setPageMemory(kDefaultPageMemory);
}

Engine::~Engine() {
  // Handles still registered forget the engine, so their destructors do not call detachIndex on an
  // object that is gone.
  for (KeyIndex* index : indexes_) index->engine_ = nullptr;
}

void Engine::startUp(std::uint64_t freeMemoryBytes) {
  ioOk_ = true;
  ioStatus_ = 0;
  // Start-up drops a hook set earlier, so a hook has to be registered after this call. It also
  // means that the memory failure below runs none.
  hook_ = nullptr;
  inFatal_ = false;
  if (freeMemoryBytes < kEngineMemoryNeeded) fatal(kStatusNoMemory);
}

void Engine::SetDataErrorHook(std::function<void()> hook) { hook_ = std::move(hook); }

void Engine::SetFatalPresenter(FatalPresenter* presenter) { presenter_ = presenter; }

void Engine::setCommitForTesting(int (*commit)(int fd)) { commit_ = commit; }

void Engine::FatalDataError() {
  if (traps_ > 0) throw StorageFailure{ioStatus_};
  if (inFatal_) {
    throw platform::ProgramExit{
        platform::kExitDataError,
        "storage error " + std::to_string(ioStatus_) + " inside the data error hook"};
  }
  PlainFatalPresenter plain(std::cerr);
  FatalPresenter& presenter = presenter_ != nullptr ? *presenter_ : plain;
  presenter.showFatalError(ioStatus_);
  if (hook_) {
    inFatal_ = true;
    hook_();
  }
  throw platform::ProgramExit{platform::kExitDataError,
                              "storage error " + std::to_string(ioStatus_)};
}

void Engine::fatal(std::uint16_t status) {
  ioStatus_ = status;
  FatalDataError();
}

void Engine::checkStatus() {
  if (ioStatus_ != 0) FatalDataError();
}

// ---- record files ----

void Engine::CreateRecordFile(RecordFile& file, const std::string& name, int recordLength) {
  ioStatus_ = 0;
  file.reset();
  file.name_ = cutName(name);
  // Never through a link, and an existing file only when it is plainly
  // this user's own (see platform::createFile).
  const int fd = platform::createFile(file.name_, 0666, platform::ExistingEntry::Empty);
  ioOk_ = fd >= 0;
  if (!ioOk_) return;  // soft failure, IoStatus stays 0
  file.fd_ = fd;
  if (recordLength > kMaxRecordLength) ioStatus_ = kStatusRecordTooLong;
  if (recordLength < kMinRecordLength) ioStatus_ = kStatusRecordTooShort;
  checkStatus();
  file.freeHead_ = kNoRecord;
  file.recordLength_ = static_cast<std::uint16_t>(recordLength);
  file.loaded_ = true;
  writeHeader(file);
  file.slotCount_ = 1;
  ioOk_ = true;
}

void Engine::OpenRecordFile(RecordFile& file, const std::string& name, int recordLength) {
  file.reset();
  file.name_ = cutName(name);
  const int fd = openRecordFileDescriptor(file.name_);
  ioStatus_ = fd >= 0 ? 0 : static_cast<std::uint16_t>(dosError());
  ioOk_ = ioStatus_ == 0;
  if (!ioOk_) return;
  file.fd_ = fd;
  if (recordLength > kMaxRecordLength) ioStatus_ = kStatusRecordTooLong;
  if (recordLength < kMinRecordLength) ioStatus_ = kStatusRecordTooShort;
  checkStatus();
  loadHeader(file, recordLength);
  // checkFreeList computes its offsets from the stored length, while the slot count came from the
  // requested one. The two must agree before the shape is checked.
  if (file.recordLength_ != recordLength) fatal(kStatusRecordLengthDiffers);
  checkFileShape(file, recordLength);
  // Set last, so a file refused by one of the checks is closed later without its header being
  // rewritten.
  file.loaded_ = true;
}

void Engine::loadHeader(RecordFile& file, int length) {
  // Record 0 is read whole: a file too short for one record of the
  // requested length cannot be read (100), a zero-length file included.
  if (!readFully(file.fd_, workBuffer(), static_cast<std::size_t>(length), 0)) {
    fatal(kStatusReadFailed);
  }
  file.freeHead_ = getInt32(&scratch_[kHeaderFreeHeadOffset]);
  file.freeCount_ = getInt32(&scratch_[kHeaderFreeCountOffset]);
  file.rootPage_ = getInt32(&scratch_[kHeaderRootPageOffset]);
  file.recordLength_ = getUint16(&scratch_[kHeaderRecordLengthOffset]);
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) fatal(static_cast<std::uint16_t>(dosError()));
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  // A count cut to 32 bits would make a giant file look like a small,
  // damaged one.
  if (hasTooManySlots(fileSize_, length)) fatal(kStatusFileTooLarge);
  file.diskSize_ = fileSize_;
  file.reservedTo_ = fileSize_;
  file.slotCount_ = static_cast<std::int32_t>(fileSize_ / static_cast<std::uint64_t>(length));
}

void Engine::checkFileShape(RecordFile& file, int length) {
  if (fileSize_ % static_cast<std::uint64_t>(length) != 0) fatal(kStatusBadFileSize);
  checkFreeList(file);
}

void Engine::checkFreeList(RecordFile& file) {
  // Walks the whole chain once: every link inside the file, no record twice,
  // and exactly freeCount records. A damaged list would otherwise hand out
  // records in use or loop.
  if (file.freeCount_ < 0 || file.freeCount_ >= file.slotCount_) fatal(kStatusBadFreeList);
  std::vector<bool> seen(static_cast<std::size_t>(file.slotCount_), false);
  RecordNumber n = file.freeHead_;
  std::int32_t steps = 0;
  unsigned char link[4];
  while (n != kNoRecord) {
    // With 5 slots, freeCount_ 2 and head 3, the chain 3, 1, end passes. The chain 3, 1, 3 stops
    // at the second 3, before its link is followed again.
    if (n < 1 || n >= file.slotCount_ || seen[static_cast<std::size_t>(n)] ||
        steps >= file.freeCount_) {
      fatal(kStatusBadFreeList);
    }
    seen[static_cast<std::size_t>(n)] = true;
    ++steps;
    if (!readFully(file.fd_, link, sizeof link,
                   static_cast<off_t>(n) * static_cast<off_t>(file.recordLength_))) {
      fatal(kStatusReadFailed);
    }
    n = getInt32(link);
  }
  // A chain that ends early is damage too: the loop catches only one that is too long.
  if (steps != file.freeCount_) fatal(kStatusBadFreeList);
}

void Engine::writeHeader(RecordFile& file) {
  // Only a header the engine loaded or made is written, and never more than
  // the record length it accepted (at most one work buffer).
  if (!file.loaded_ || file.recordLength_ > scratch_.size()) return;
  // Called for its effect: page bytes that were put off are copied in now, so they cannot land on
  // top of the header later.
  workBuffer();
  std::fill(scratch_.begin(), scratch_.begin() + file.recordLength_, 0);
  putInt32(&scratch_[kHeaderFreeHeadOffset], file.freeHead_);
  putInt32(&scratch_[kHeaderFreeCountOffset], file.freeCount_);
  putInt32(&scratch_[kHeaderRootPageOffset], file.rootPage_);
  putUint16(&scratch_[kHeaderRecordLengthOffset], file.recordLength_);
  // This goes through WriteRecord and so raises changeCount_. A caller comparing counts must
  // therefore take its value after a flush, not before.
  WriteRecord(file, 0, scratch_.data());
}

void Engine::CloseRecordFile(RecordFile& file) {
  // A handle that never got its file has nothing to close; one whose file
  // was refused is closed without a write.
  if (!file.isOpen()) {
    file.reset();
    return;
  }
  writeHeader(file);
  releaseReserve(file);
  file.mapped_.unmap();
  const int r = ::close(file.fd_);
  file.fd_ = -1;
  file.loaded_ = false;
  ioStatus_ = r == 0 ? 0 : static_cast<std::uint16_t>(dosError());
  checkStatus();
}

void Engine::FlushRecordFile(RecordFile& file) {
  if (!file.loaded_) return;
  writeHeader(file);
  const int r = commit_ != nullptr ? commit_(file.fd_) : ::fsync(file.fd_);
  ioStatus_ = r == 0 ? 0 : static_cast<std::uint16_t>(dosError());
  checkStatus();
}

void Engine::ReadRecord(RecordFile& file, RecordNumber n, void* buffer) {
  // Number 0 is let through because the header is record 0. Card operations exclude it beforehand
  // with checkDataRecord.
  if (n < 0) fatal(kStatusBadRecordNumber);
  ioStatus_ = 0;
  // Both factors are widened before multiplying. Record 3,000,000 of length 967 lies at
  // 2,901,000,000, beyond a signed 32-bit value.
  const off_t offset = static_cast<off_t>(n) * static_cast<off_t>(file.recordLength_);
  if (file.fd_ < 0 || !readFully(file.fd_, buffer, file.recordLength_, offset)) {
    ioStatus_ = kStatusReadFailed;
  }
  checkStatus();
}

void Engine::ReadRecords(RecordFile& file, RecordNumber first, std::size_t count, void* buffer) {
  if (first < 0) fatal(kStatusBadRecordNumber);
  ioStatus_ = 0;
  const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(file.recordLength_);
  if (file.fd_ < 0 || !readFully(file.fd_, buffer, count * file.recordLength_, offset)) {
    ioStatus_ = kStatusReadFailed;
  }
  checkStatus();
}

bool Engine::mapFor(RecordFile& file, std::uint64_t end) {
  if (end > file.diskSize_) return false;  // not (all) on disk yet
  const std::uint64_t have = file.mapped_.length();
  if (end <= have) return true;
  // Mapped again only when the file has grown by a good part since: a few
  // records beyond the mapping are read as before.
  if (have != 0 && file.diskSize_ < have + have / 4) return false;
  return file.mapped_.map(file.fd_, static_cast<std::size_t>(file.diskSize_));
}

void Engine::copyMapped(RecordFile& file, RecordNumber first, std::size_t count, void* buffer) {
  const std::size_t length = file.recordLength_;
  if (!file.mapped_.copy(buffer, static_cast<std::size_t>(first) * length, count * length)) {
    fatal(kStatusReadFailed);
  }
}

void Engine::WriteRecords(RecordFile& file, RecordNumber first, std::size_t count,
                          const void* buffer) {
  if (first < 0) fatal(kStatusBadRecordNumber);
  ++changeCount_;
  const std::uint64_t offset = static_cast<std::uint64_t>(first) * file.recordLength_;
  putBytes(file, buffer, count * file.recordLength_, offset);
}

void Engine::WriteRecord(RecordFile& file, RecordNumber n, const void* buffer) {
  if (n < 0) fatal(kStatusBadRecordNumber);
  // Counted before the write, so an attempt that fails also shows as a change.
  ++changeCount_;
  const std::uint64_t offset = static_cast<std::uint64_t>(n) * file.recordLength_;
  putBytes(file, buffer, file.recordLength_, offset);
}

bool Engine::reserve(RecordFile& file, std::uint64_t end) {
  // Overwriting existing bytes, or growing into space already taken, needs nothing more.
  if (end <= file.reservedTo_ || end <= file.diskSize_) return true;
  if (testSpace_) {
    // With diskSize_ 1,000, reservedTo_ 1,500 and end 1,800, only 300 bytes are new and charged.
    const std::uint64_t need = end - std::max(file.diskSize_, file.reservedTo_);
    if (need > *testSpace_) {
      errno = ENOSPC;
      return false;
    }
    *testSpace_ -= need;
    file.reservedTo_ = end;
    return true;
  }
  if (!file.canReserve_) return true;
#ifdef FALLOC_FL_KEEP_SIZE
  // The space is taken without the file growing: until a record is
  // written there, nothing of the file changes.
  const std::uint64_t from = std::max(file.diskSize_, file.reservedTo_);
  // At diskSize_ 1,000,000 a write ending at 1,000,967 first asks for space up to 1,262,144, which
  // spares the next writes a call. If the disk lacks that much, the loop tries again with just the
  // 967 bytes needed.
  const std::uint64_t ahead = std::max(end, file.diskSize_ + kReserveAhead);
  for (const std::uint64_t to : {ahead, end}) {
    if (::fallocate(file.fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                    static_cast<off_t>(to - from)) == 0) {
      file.reservedTo_ = to;
      return true;
    }
    // Any other error means that space cannot be taken ahead here, so a smaller request is
    // pointless.
    if (!lackOfSpace(errno)) break;
  }
  // errno still comes from the last fallocate. Lack of space at this point means that even the
  // exact amount did not fit.
  if (lackOfSpace(errno)) return false;
#endif
  // The file system takes no space ahead: a write that fails half-way is
  // undone instead (putBytes).
  file.canReserve_ = false;
  return true;
}

void Engine::releaseReserve(RecordFile& file) {
  // Space taken ahead and not written goes back; the file keeps its size.
  if (file.reservedTo_ > file.diskSize_) {
    if (testSpace_) *testSpace_ += file.reservedTo_ - file.diskSize_;
    else (void)::ftruncate(file.fd_, static_cast<off_t>(file.diskSize_));
  }
  file.reservedTo_ = file.diskSize_;
}

void Engine::putBytes(RecordFile& file, const void* bytes, std::size_t length, std::uint64_t offset) {
  ioStatus_ = 0;
  noSpace_ = false;
  const std::uint64_t end = offset + length;
  bool ok = file.fd_ >= 0;
  if (ok && !reserve(file, end)) {
    ok = false;
    noSpace_ = true;
  }
  if (ok && !writeFully(file.fd_, bytes, length, static_cast<off_t>(offset))) {
    ok = false;
    // Worked out before the truncation below, which may change errno. A write that stops short
    // without an error code counts as a full disk.
    noSpace_ = lackOfSpace(errno) || errno == 0;
    // A write that made the file longer and stopped half-way is taken back,
    // so the file never holds a part of a record.
    if (end > file.diskSize_) (void)::ftruncate(file.fd_, static_cast<off_t>(file.diskSize_));
  }
  if (!ok) {
    ioStatus_ = kStatusWriteFailed;
    checkStatus();
  }
  // Grows only after a complete write, so it remains the size to cut back to when a later one
  // fails. Overwriting an earlier record leaves it alone.
  file.diskSize_ = std::max(file.diskSize_, end);
}

RecordNumber Engine::AllocateRecord(RecordFile& file) {
  // With slotCount_ 10 this returns 10 and leaves 11. The file itself grows when the caller writes
  // that record.
  if (file.freeHead_ == kNoRecord) return file.slotCount_++;
  const RecordNumber n = file.freeHead_;
  if (n < 1 || n >= file.slotCount_ || file.freeCount_ < 1) fatal(kStatusBadFreeList);
  ReadRecord(file, n, workBuffer());
  // The first four bytes of a free record hold the number of the next one. They must be read now,
  // because the caller will overwrite the record.
  const RecordNumber next = getInt32(scratch_.data());
  if (next != kNoRecord && (next < 1 || next >= file.slotCount_)) fatal(kStatusBadFreeList);
  // The end of the chain and a count of 1 must coincide. A count of 2 with no next record, or a
  // count of 1 with one, is damage.
  if ((next == kNoRecord) != (file.freeCount_ == 1)) fatal(kStatusBadFreeList);
  file.freeHead_ = next;
  --file.freeCount_;
  return n;
}

RecordNumber Engine::AddRecord(RecordFile& file, const void* buffer) {
  const RecordNumber n = AllocateRecord(file);
  WriteRecord(file, n, buffer);
  return n;
}

void Engine::FreeRecord(RecordFile& file, RecordNumber n) {
  if (n < 1) fatal(kStatusBadRecordNumber);
  // Only the first four bytes are set; the rest of the record takes whatever the work buffer
  // holds. Freeing 7 while the head is 4 stores 4 in record 7, so later allocations return 7 and
  // then 4.
  putInt32(workBuffer(), file.freeHead_);
  WriteRecord(file, n, scratch_.data());
  // Changed after the write, so a failed write leaves the list in memory as it was. The new head
  // reaches the file with the next header.
  file.freeHead_ = n;
  ++file.freeCount_;
}

}  // namespace plattero::storage
