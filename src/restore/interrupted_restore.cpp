#include "restore/interrupted_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"
#include "restore/rebuild.h"
#include "storage/card_file.h"
#include "storage/card_record.h"

namespace plattero::restore {

namespace {

constexpr std::size_t kRecordLength = storage::kCardRecordLength;
constexpr std::size_t kBlockRecords = 256;

// Reads the records of an open data file one block at a time.
class RecordReader {
 public:
  RecordReader(int fd, std::uint64_t records) : fd_(fd), records_(records) {}
  // The next record, or nullptr at the end of the file or on a read error.
  const storage::CardRecord* next() {
    if (at_ == held_) {
      if (done_ >= records_) return nullptr;
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, records_ - done_));
      block_.resize(n);
      if (!platform::readFully(fd_, block_.data(), n * kRecordLength,
                               static_cast<off_t>(done_ * kRecordLength)))
        return nullptr;
      done_ += n;
      held_ = n;
      at_ = 0;
    }
    return &block_[at_++];
  }

 private:
  int fd_;
  std::uint64_t records_;
  std::uint64_t done_ = 0;  // records read from the file
  std::vector<storage::CardRecord> block_;
  std::size_t held_ = 0;  // records of the block
  std::size_t at_ = 0;    // the next record of the block
};

std::uint64_t recordsOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size) / kRecordLength;
}

// Counts the usable records of the backup while they match the records
// 1, 2, 3 ... of the data file; fills `found` when the data file holds
// fewer of them than the backup, and all it holds are such.
void compareWithBackup(const std::string& base, InterruptedRestore& found) {
  // The earlier version renamed the data file to the backup first and
  // replaced the card index only after the last record: with a short data
  // file the card index is older than that rename, or gone. A card index
  // written since (a complete run, a rebuild at start) means the data file
  // is the card file's own, whatever its records are.
  struct stat bakInfo {};
  struct stat musInfo {};
  if (::stat((base + ".BAK").c_str(), &bakInfo) != 0) return;
  if (::stat((base + ".MUS").c_str(), &musInfo) == 0 &&
      (musInfo.st_mtim.tv_sec > bakInfo.st_ctim.tv_sec ||
       (musInfo.st_mtim.tv_sec == bakInfo.st_ctim.tv_sec &&
        musInfo.st_mtim.tv_nsec > bakInfo.st_ctim.tv_nsec)))
    return;
  const platform::OwnedFd bak(::open((base + ".BAK").c_str(), O_RDONLY | O_CLOEXEC));
  if (bak.get() < 0) return;
  const platform::OwnedFd dat(::open((base + ".DAT").c_str(), O_RDONLY | O_CLOEXEC));
  if (dat.get() < 0 && errno != ENOENT) return;
  const std::uint64_t datSlots = recordsOf(dat.get());
  const std::uint64_t dataCards = datSlots > 0 ? datSlots - 1 : 0;
  RecordReader backup(bak.get(), recordsOf(bak.get()));
  RecordReader data(dat.get(), datSlots);
  if (datSlots > 0 && data.next() == nullptr) return;  // the header of the data file
  std::int64_t matched = 0;
  std::int64_t usable = 0;
  while (const storage::CardRecord* card = backup.next()) {
    if (!isUsableRecord(*card)) continue;
    ++usable;
    if (static_cast<std::uint64_t>(matched) < dataCards) {
      const storage::CardRecord* copy = data.next();
      if (copy == nullptr || std::memcmp(copy, card, kRecordLength) != 0) return;
      ++matched;
    }
  }
  if (static_cast<std::uint64_t>(matched) != dataCards || usable <= matched) return;
  found.kind = InterruptedRestore::Kind::ShortDataFile;
  found.dataCards = matched;
  found.backupCards = usable;
}

}  // namespace

std::string restoreMarkerName(const std::string& base) { return base + ".RST"; }

int markRestoreRunning(const std::string& base) {
  const std::string name = restoreMarkerName(base);
  if (platform::isRegularFile(name)) return 0;  // an interrupted run's: it stays
  const int fd = platform::createFile(name, 0666, platform::ExistingEntry::Remove);
  if (fd < 0) return platform::dosErrorFromErrno(errno);
  static const char kText[] = "plattero-restore\n";
  int err = 0;
  errno = 0;
  if (!platform::writeAll(fd, kText, sizeof kText - 1))
    err = platform::dosErrorFromErrno(errno != 0 ? errno : ENOSPC);
  if (err == 0 && ::fsync(fd) != 0) err = platform::dosErrorFromErrno(errno);
  if (::close(fd) != 0 && err == 0) err = platform::dosErrorFromErrno(errno);
  if (err != 0) {
    ::unlink(name.c_str());
    return err;
  }
  platform::syncFolderOf(name);
  return 0;
}

std::string backupLinkName(const std::string& bak) { return bak + ".new"; }

void clearRestoreMarker(const std::string& base) {
  ::unlink(backupLinkName(base + ".BAK").c_str());
  const std::string name = restoreMarkerName(base);
  if (::unlink(name.c_str()) == 0) platform::syncFolderOf(name);
}

InterruptedRestore findInterruptedRestore(const std::string& base, bool staleLock) {
  InterruptedRestore found;
  if (platform::isRegularFile(restoreMarkerName(base))) {
    found.kind = InterruptedRestore::Kind::Marked;
    return found;
  }
  if (staleLock && platform::isRegularFile(base + ".BAK")) compareWithBackup(base, found);
  return found;
}

}  // namespace plattero::restore
