#include "restore/rebuild.h"

#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"
#include "platform/platform.h"
#include "restore/new_trio.h"
#include "storage/card_file.h"
#include "storage/engine.h"
#include "storage/index_format.h"
#include "storage/key_index.h"
#include "storage/record_file.h"
#include "storage/status.h"

namespace plattero::restore {

namespace {

constexpr int kRecordLength = storage::kCardRecordLength;
// Records read or written at a time (about 250 KB: long reads and writes,
// and little memory beside the page memory of the index build).
constexpr std::int32_t kBlockRecords = 256;

int lastError() { return platform::dosErrorFromErrno(errno); }

// Bytes an index of n keys can take at most: every page but the root holds
// at least 10 keys, plus the header record.
std::uint64_t indexBytesAtMost(std::int64_t keys) {
  const auto pages = static_cast<std::uint64_t>(keys / storage::kMinItems + 2);
  return pages * static_cast<std::uint64_t>(storage::pageLength(storage::kCardKeyLength));
}

}  // namespace

RebuildMemory::RebuildMemory(storage::Engine& engine)
    : engine_(engine), before_(engine.pageMemory()) {
  engine_.setPageMemory(kRebuildPageMemory);
}

RebuildMemory::~RebuildMemory() {
  engine_.setPageMemory(before_);
#if defined(__GLIBC__)
  // The pages were many small blocks of the heap: freed, they would stay
  // with the program until it ends.
  ::malloc_trim(0);
#endif
}

std::uint64_t rebuildBytesNeeded(std::int64_t records) {
  return static_cast<std::uint64_t>(records + 1) * kRecordLength + 2 * indexBytesAtMost(records);
}

bool isUsableRecord(const storage::CardRecord& card) {
  const std::string_view key = card.matchCode.view();
  if (key.empty()) return false;
  const auto first = static_cast<unsigned char>(key[0]);
  const bool aboveLow = first > 0x1F || (first == 0x1F && key.size() > 1);
  const bool belowHigh = first < 0xA0;
  return aboveLow && belowHigh;
}

bool isMarkedRecord(const storage::CardRecord& card) {
  return card.mark.length == 1 && card.mark.text[0] == '*';
}

std::int32_t copyUsableRecords(storage::Engine& engine, int fromFd, std::int64_t records,
                               storage::RecordFile& to, const RecordStep& step) {
  // Read and written a block at a time: the same records in the same
  // places as one read and one write per record, in far fewer steps.
  // A block no larger than the file: a small card file is not given a
  // quarter megabyte to clear.
  std::vector<storage::CardRecord> block(
      static_cast<std::size_t>(std::clamp<std::int64_t>(records, 1, kBlockRecords)));
  std::int32_t taken = 0;
  for (std::int64_t i = 0; i < records;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kBlockRecords, records - i));
    if (!platform::readFully(fromFd, block.data(), n * kRecordLength,
                             static_cast<off_t>(i) * kRecordLength)) {
      engine.fatal(storage::kStatusReadFailed);
    }
    // The usable records move to the front of the block, in their order.
    std::size_t m = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const bool usable = isUsableRecord(block[j]);
      if (usable && m != j) block[m] = block[j];
      if (usable) ++m;
      if (step) step(i + static_cast<std::int64_t>(j), usable);
    }
    if (m > 0) engine.WriteRecords(to, taken + 1, m, block.data());
    taken += static_cast<std::int32_t>(m);
    i += static_cast<std::int64_t>(n);
  }
  return taken;
}

KeyCounts buildKeyIndexes(storage::Engine& engine, storage::RecordFile& data,
                          storage::KeyIndex& keys, storage::KeyIndex& marks,
                          const RecordStep& step) {
  KeyCounts counts;
  engine.setBuildOnly(keys, true);
  engine.setBuildOnly(marks, true);
  const std::int32_t total = engine.SlotCount(data) - 1;
  std::vector<storage::CardRecord> block(
      static_cast<std::size_t>(std::clamp<std::int32_t>(total, 1, kBlockRecords)));
  std::string key;
  std::string markKey;
  for (std::int32_t first = 1; first <= total;) {
    const auto n = static_cast<std::size_t>(std::min<std::int32_t>(kBlockRecords, total - first + 1));
    engine.ReadRecords(data, first, n, block.data());
    for (std::size_t j = 0; j < n; ++j) {
      const storage::CardRecord& card = block[j];
      const std::int32_t i = first + static_cast<std::int32_t>(j);
      key.assign(card.matchCode.view());
      // A second card with the same key stays without a key, and without a
      // mark entry: the mark file only names cards the index reaches.
      const bool keyed = engine.InsertKey(keys, i, key);
      if (keyed) {
        ++counts.keyed;
        if (isMarkedRecord(card)) {
          markKey.assign(card.matchCode.view());
          engine.InsertKey(marks, i, markKey);
          ++counts.marked;
        }
      }
      if (step) step(i, keyed);
    }
    first += static_cast<std::int32_t>(n);
  }
  engine.setBuildOnly(keys, false);
  engine.setBuildOnly(marks, false);
  return counts;
}

RebuildOutcome rebuildCardFile(storage::Engine& engine, platform::Platform& platform,
                               const std::string& base, const RebuildProgress& progress) {
  const std::string dat = base + ".DAT";
  NewTrio trio(base);
  RebuildOutcome outcome;

  struct stat st {};
  if (::stat(dat.c_str(), &st) != 0) {
    outcome.status = lastError();
    return outcome;
  }
  if (!S_ISREG(st.st_mode)) {
    outcome.status = platform::kDosAccessDenied;
    return outcome;
  }
  const platform::OwnedFd old(::open(dat.c_str(), O_RDONLY | O_CLOEXEC));
  if (old.get() < 0) {
    outcome.status = lastError();
    return outcome;
  }
  if (storage::hasTooManySlots(static_cast<std::uint64_t>(st.st_size), kRecordLength)) {
    outcome.status = storage::kStatusFileTooLarge;
    return outcome;
  }
  const std::int64_t records = static_cast<std::int64_t>(st.st_size) / kRecordLength;

  // Room for the new trio while the old one is still there: at most every
  // record kept, both indexes at their largest.
  if (platform.freeDiskBytes().value_or(0) < rebuildBytesNeeded(records)) {
    outcome.status = storage::kStatusWriteFailed;
    outcome.noSpace = true;
    return outcome;
  }

  // Created first with the permission bits they keep.
  if (const int err = trio.create(); err != 0) {
    outcome.status = err;
    return outcome;
  }

  const std::int64_t total = 2 * records;
  auto report = [&](std::int64_t done) {
    if (progress) progress(done, total);
  };
  report(0);
  try {
    storage::Engine::FailureTrap trap(engine);
    std::int32_t taken = 0;
    {
      storage::RecordFile data;
      errno = 0;
      engine.CreateRecordFile(data, trio.dataFile(), kRecordLength);
      if (!engine.IoOk()) {
        outcome.status = errno != 0 ? lastError() : platform::kDosAccessDenied;
        return outcome;
      }
      taken = copyUsableRecords(engine, old.get(), records, data, [&](std::int64_t i, bool) {
        if ((i & 1023) == 1023) report(i + 1);
      });
      engine.CloseRecordFile(data);
    }
    report(records);
    KeyCounts counts;
    {
      const RebuildMemory memory(engine);
      storage::KeyIndex keys;
      storage::KeyIndex marks;
      engine.CreateKeyIndex(keys, trio.indexFile(), storage::kCardKeyLength);
      engine.CreateKeyIndex(marks, trio.markFile(), storage::kCardKeyLength);
      storage::RecordFile data;
      engine.OpenRecordFile(data, trio.dataFile(), kRecordLength);
      if (!engine.IoOk()) engine.FatalDataError();
      counts = buildKeyIndexes(engine, data, keys, marks, [&](std::int64_t i, bool) {
        if ((i & 1023) == 0) report(records + i * records / std::max<std::int64_t>(taken, 1));
      });
      engine.CloseRecordFile(data);
      engine.CloseKeyIndex(keys);
      engine.CloseKeyIndex(marks);
    }
    outcome.cards = taken;
    outcome.marked = counts.marked;
    outcome.unkeyed = taken - counts.keyed;
  } catch (const storage::StorageFailure& failure) {
    outcome = RebuildOutcome{};
    outcome.status = failure.status;
    outcome.noSpace = failure.status == storage::kStatusWriteFailed;
    return outcome;
  }

  // Each new file gets the permission bits of the one it replaces; the
  // data file is renamed first.
  if (const int err = trio.commit(); err != 0) return RebuildOutcome{err};
  if (const int err = trio.install(); err != 0) return RebuildOutcome{err};
  report(total);
  return outcome;
}

}  // namespace plattero::restore
