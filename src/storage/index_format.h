// On-disk format of a key index page (the records 1 and up of an index file).
//
// With key length k, a page record is P = 20 * (k + 9) + 5 bytes:
//   count      uint8 at 0            items in use, 0 to 20
//   leftChild  int32 at 1            page of all keys below item 1, 0 in a leaf
//   item i     at 5 + (i-1)*(k+9)    i = 1 .. 20:
//     recordNumber int32 at 0        the data record of the key
//     child        int32 at 4        page of the keys between this and the next item
//     key          k+1 bytes at 8    length byte, then k bytes (leftovers after it)
// Record 0 is the record file header; its rootPage field holds the root page
// number (0 = empty index). Pages of indexes with k < 58 are packed this way
// on disk; in memory every page has room for 58-character keys.
#pragma once

#include <cstddef>

namespace plattero::storage {

// Longest key an index can hold.
inline constexpr int kMaxKeyLength = 58;
// Items per page; every page but the root holds at least kMinItems.
inline constexpr int kMaxItems = 20;
inline constexpr int kMinItems = 10;
// Entries of the cursor path: the deepest tree an index may have.
inline constexpr int kMaxTreeDepth = 6;
// Buffers of the shared page cache.
inline constexpr int kCachePages = 10;
// Memory for index pages kept beyond the page buffers, unless the program
// sets another amount (Engine::setPageMemory).
inline constexpr std::size_t kDefaultPageMemory = 8u << 20;
// The largest number of page records an index file may hold.
inline constexpr int kMaxIndexPages = 32767;

inline constexpr int kPageCountOffset = 0;
inline constexpr int kPageLeftChildOffset = 1;
inline constexpr int kPageFirstItemOffset = 5;
inline constexpr int kItemRecordOffset = 0;
inline constexpr int kItemChildOffset = 4;
inline constexpr int kItemKeyOffset = 8;

// Size of one item on disk for key length k.
constexpr int itemSize(int keyLength) { return keyLength + 9; }
// Page record length for key length k (1,345 bytes for k = 58).
constexpr int pageLength(int keyLength) { return keyLength * 20 + 185; }

// Bytes of the engine's work buffer: large enough for the largest page.
inline constexpr int kScratchRecordSize = 1354;
static_assert(pageLength(kMaxKeyLength) <= kScratchRecordSize);

}  // namespace plattero::storage
