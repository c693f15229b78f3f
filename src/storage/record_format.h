// On-disk format of a record file (data files and index files).
//
// Layout, all integers little-endian:
//   record 0 (header): freeHead  int32 at 0   first free record, -1 = none
//                      freeCount int32 at 4   records in the free list
//                      rootPage  int32 at 8   root page of an index, 0 in data files
//                      recordLength uint16 at 12
//                      zero bytes up to the record length
//   record n >= 1 in use: the caller's record, unchanged
//   record n >= 1 free:   int32 next free record (-1 in the last), rest no meaning
// The number of record slots (header included) is the file size divided by
// the record length; the file holds no count of its own.
#pragma once

#include <cstdint>

namespace plattero::storage {

// A record's number in its file; 0 is the header.
using RecordNumber = std::int32_t;

// "No record": the end of the free list.
inline constexpr RecordNumber kNoRecord = -1;

inline constexpr int kHeaderFreeHeadOffset = 0;
inline constexpr int kHeaderFreeCountOffset = 4;
inline constexpr int kHeaderRootPageOffset = 8;
inline constexpr int kHeaderRecordLengthOffset = 12;
// Bytes of the header that carry meaning.
inline constexpr int kHeaderSize = 14;

// Bounds of the record length of a data file.
inline constexpr int kMinRecordLength = 14;
inline constexpr int kMaxRecordLength = 967;

// The most record slots a file can have: record numbers are 32-bit signed.
inline constexpr std::uint64_t kMaxSlots = 2147483647;

// True when a file of `size` bytes has more slots of `recordLength` bytes
// than a record number can name (it is refused at open, see status 1013).
// Requires: recordLength > 0.
inline constexpr bool hasTooManySlots(std::uint64_t size, int recordLength) {
  return size / static_cast<std::uint64_t>(recordLength) > kMaxSlots;
}

// File names are cut to this many characters.
inline constexpr int kMaxFileNameLength = 66;

}  // namespace plattero::storage
