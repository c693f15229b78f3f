// The status codes the storage engine sets itself (IoStatus).
//
// 0 means no error. Codes below 1000 other than 100 and 101 are the
// operating system's error numbers of the failed step (see
// platform/errors.h). Codes from 1006 up name damage found in a file: the
// engine never works on with such a file, it ends in its fatal path.
#pragma once

#include <cstdint>

namespace plattero::storage {

inline constexpr std::uint16_t kStatusOk = 0;
// A record could not be read whole.
inline constexpr std::uint16_t kStatusReadFailed = 100;
// A record could not be written whole (for example a full disk).
inline constexpr std::uint16_t kStatusWriteFailed = 101;
// Record length above 967.
inline constexpr std::uint16_t kStatusRecordTooLong = 1000;
// Record length below 14.
inline constexpr std::uint16_t kStatusRecordTooShort = 1001;
// Key length above 58.
inline constexpr std::uint16_t kStatusKeyTooLong = 1002;
// The record length stored in an opened data file differs from the requested one.
inline constexpr std::uint16_t kStatusRecordLengthDiffers = 1003;
// The page length stored in an opened index file differs from the computed one.
inline constexpr std::uint16_t kStatusPageLengthDiffers = 1004;
// Too little memory at start.
inline constexpr std::uint16_t kStatusNoMemory = 1005;
// An index page holds more than 20 items (or an item position outside 1..20
// was needed because the page is damaged).
inline constexpr std::uint16_t kStatusBadPageCount = 1006;
// A page number (root, left child or child) outside the index file.
inline constexpr std::uint16_t kStatusBadPageNumber = 1007;
// The tree is deeper than 6 levels (or a page refers back to its ancestors).
inline constexpr std::uint16_t kStatusTreeTooDeep = 1008;
// The free list is damaged: a link outside the file, a loop, or a length
// that differs from the stored free count.
inline constexpr std::uint16_t kStatusBadFreeList = 1009;
// The file size is not a multiple of the record length.
inline constexpr std::uint16_t kStatusBadFileSize = 1010;
// The index would need more than 32,767 page records.
inline constexpr std::uint16_t kStatusIndexFull = 1011;
// A record number outside the data file (negative, or named by an index key
// but not present in the data file).
inline constexpr std::uint16_t kStatusBadRecordNumber = 1012;
// The file is larger than 2^31 - 1 records: its records cannot all be
// numbered (see hasTooManySlots).
inline constexpr std::uint16_t kStatusFileTooLarge = 1013;

// Bytes of free memory the engine needs at start (page cache, its use
// order and the work buffer).
inline constexpr std::uint64_t kEngineMemoryNeeded = 14914;

}  // namespace plattero::storage
