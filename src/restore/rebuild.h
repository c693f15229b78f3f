// Rebuilding a card file from its data file, without any screen.
//
// Both programs use this code. The restore program (restore.h) runs the
// steps with its own texts, its .BAK copy and the engine's fatal window; the
// main program calls rebuildCardFile at start-up when the lock file of a run
// that ended without closing the card file (kill, crash, power cut) is still
// there, so that index and mark file match the cards again.
//
// The rule of both: every record of the data file that still looks like a
// card is kept, in its order, as records 1, 2, 3 ... of a new data file with
// an empty free list; the card index gets every kept record's matchCode (a
// second record with the same key stays without a key) and the mark file the
// keyed records whose mark field is "*". Freed records never look like
// cards: their first four bytes are the free-list link, whose high byte (the
// first character of the matchCode) is 00 for any record number below
// 16,777,216 and FF for the end of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "storage/card_record.h"

namespace plattero::platform {
class Platform;
}
namespace plattero::storage {
class Engine;
class KeyIndex;
class RecordFile;
}  // namespace plattero::storage

namespace plattero::restore {

// How a rebuild ended.
struct RebuildOutcome {
  // 0: the card file is rebuilt. Otherwise the program's error number of the
  // failed file step (2 = data file missing, 5 = no access ...) or the
  // engine's status (100 read, 101 write); the card file is then as it was.
  int status = 0;
  bool noSpace = false;       // the disk lacks the room for the new files (status 101)
  std::int32_t cards = 0;     // records kept in the new data file
  std::int32_t marked = 0;    // keys in the new mark file
  std::int32_t unkeyed = 0;   // kept records whose key another card has already
};

// Page memory of the index build in both rebuilds. The new card index is
// built by inserts in data-file order, which change pages all over it; every
// page that does not stay in memory is written and read again, many times.
// 56 MiB hold the whole card index of 400,000 cards (about 29,000 pages)
// and its mark file, and keep either program within 64 MiB while it builds.
// The files it writes do not depend on it.
inline constexpr std::size_t kRebuildPageMemory = 56u << 20;

// While one lives, the engine has kRebuildPageMemory for its pages; the
// destructor sets the memory it had before and gives what the build took
// back to the system, so the program goes on as small as before. Declared
// before the build's index handles, so they are closed (or dropped) first.
class RebuildMemory {
 public:
  explicit RebuildMemory(storage::Engine& engine);
  ~RebuildMemory();
  RebuildMemory(const RebuildMemory&) = delete;
  RebuildMemory& operator=(const RebuildMemory&) = delete;

 private:
  storage::Engine& engine_;
  std::size_t before_;
};

// Progress of a rebuild: `done` of `total` steps, 0 <= done <= total.
using RebuildProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Rebuilds the card file `base` (a path without extension: base + ".DAT",
// ".MUS", ".TAG") in place. Nothing is written before the free space of the
// current drive (platform.freeDiskBytes) is known to hold the new files;
// when it is short the result is status 101 with noSpace set; a data file
// of more than 2^31 - 1 records gives 1013. The new files are written under
// temporary names (NewTrio: base + ".DAT.new" ...), given the permission
// bits of the files they replace, synced, and renamed over the old ones,
// the data file first; then the folder is synced.
// A kill before the first rename leaves the old trio; after it, a data file
// that holds every card, which a further rebuild (the lock file is still
// there) turns into a consistent trio again. Leftover temporary files of an
// earlier attempt are removed first. The index build runs with
// RebuildMemory. The engine's failures inside come back
// as the status (its fatal path is trapped); nothing ends the program.
// `progress` (may be empty) is called now and then and at the end.
RebuildOutcome rebuildCardFile(storage::Engine& engine, platform::Platform& platform,
                               const std::string& base, const RebuildProgress& progress);

// ---- the steps both programs run ----

// Bytes the new files of a rebuild of a data file of `records` records
// (header included) take at most: every record kept, both indexes at their
// largest.
std::uint64_t rebuildBytesNeeded(std::int64_t records);

// True when the record looks like a card: its matchCode lies strictly
// between the one-character texts 1F and A0 in key order.
bool isUsableRecord(const storage::CardRecord& card);
// True when the record's mark field is exactly "*".
bool isMarkedRecord(const storage::CardRecord& card);

// Called after record i (0-based in the old file, 1-based in the new one)
// with whether it was kept or keyed.
using RecordStep = std::function<void(std::int64_t i, bool kept)>;

// Copies every usable record of `records` 967-byte records read from the
// open file `fromFd` (from its start, header included) into `to`, a newly
// created data file, as records 1, 2, 3 ...; `step` after each record read.
// Returns the number kept. A record that cannot be read whole is the
// engine's fatal path with 100.
std::int32_t copyUsableRecords(storage::Engine& engine, int fromFd, std::int64_t records,
                               storage::RecordFile& to, const RecordStep& step);

// What building the indexes found.
struct KeyCounts {
  std::int32_t keyed = 0;   // keys inserted into the card index
  std::int32_t marked = 0;  // keys inserted into the mark file
};

// Inserts the matchCode of every record 1 .. SlotCount - 1 of the open data
// file into `keys` with its record number, and into `marks` when the record
// is marked and its key was new; `step` after each record.
KeyCounts buildKeyIndexes(storage::Engine& engine, storage::RecordFile& data,
                          storage::KeyIndex& keys, storage::KeyIndex& marks,
                          const RecordStep& step);

}  // namespace plattero::restore
