// KeyIndex: the handle of one open key index (a B-tree of order 10).
//
// The caller owns the handle (a CardFile embeds the card index; the shell
// owns the mark file's). The pages live in the Engine's shared page cache,
// which refers to the handle by address: a handle can be neither copied nor
// moved, and destroying an open handle drops its cached pages unwritten (as a
// program that ends without closing). The cursor (`path`) stands on one key
// or is reset; see Engine for how each operation moves it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/index_format.h"
#include "storage/record_file.h"
#include "storage/short_string.h"

namespace plattero::storage {

// A little-endian 32-bit signed number stored in four bytes, as in the
// files: no alignment, so page images in memory keep the file's layout.
class LittleInt32 {
 public:
  LittleInt32() = default;
  LittleInt32(std::int32_t v) { set(v); }  // NOLINT: converts like the number it holds
  LittleInt32& operator=(std::int32_t v) {
    set(v);
    return *this;
  }
  operator std::int32_t() const {  // NOLINT: reads like the number it holds
    std::uint32_t v;
    std::memcpy(&v, bytes_, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
    return static_cast<std::int32_t>(v);
  }

 private:
  static constexpr std::uint32_t byteSwap(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
  }
  void set(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
    std::memcpy(bytes_, &v, sizeof v);
  }
  unsigned char bytes_[4] = {};
};

// One key of a page, in memory: the bytes of an item of a page with
// 58-character keys, as on disk.
struct IndexItem {
  LittleInt32 recordNumber;        // the data record of the key
  LittleInt32 child;               // page of the keys after this one, 0 in a leaf
  ShortString<kMaxKeyLength> key;  // the key, whatever the index's key length
};

// One index page in memory: room for 58-character keys whatever the key
// length of its index. Its bytes are the page record of an index with key
// length 58, so such pages go between file and memory unconverted.
struct IndexPage {
  std::uint8_t count = 0;  // items in use, 0 to 20
  LittleInt32 leftChild;   // page of the keys below item 1, 0 in a leaf
  std::array<IndexItem, kMaxItems> items;  // item i is items[i - 1]
};

static_assert(sizeof(IndexItem) == itemSize(kMaxKeyLength));
static_assert(sizeof(IndexPage) == pageLength(kMaxKeyLength));
static_assert(offsetof(IndexPage, leftChild) == kPageLeftChildOffset);
static_assert(offsetof(IndexPage, items) == kPageFirstItemOffset);
static_assert(offsetof(IndexItem, child) == kItemChildOffset);
static_assert(offsetof(IndexItem, key) == kItemKeyOffset);

// One entry of the cursor path.
struct PathEntry {
  std::int32_t page = 0;  // page number
  std::int32_t item = 0;  // item whose child was followed (0 = leftChild); the key in the last entry
};

class KeyIndex {
 public:
  KeyIndex() = default;
  ~KeyIndex();
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // The index file.
  const RecordFile& file() const { return file_; }
  // True between a successful create or open and the close.
  bool isOpen() const { return file_.isOpen(); }
  // Key length k, at most 58.
  int keyLength() const { return keyLength_; }
  // Root page number; 0 = empty index.
  std::int32_t root() const { return root_; }
  // Valid entries of the cursor path; 0 = the cursor is reset.
  int pathDepth() const { return pathDepth_; }
  // Entry i (1-based) of the cursor path.
  // Requires: 1 <= i <= pathDepth().
  const PathEntry& path(int i) const { return path_[i - 1]; }

 private:
  friend class Engine;

  // The deepest entry of the cursor path. Requires: pathDepth_ >= 1.
  PathEntry& lastEntry() { return path_[static_cast<std::size_t>(pathDepth_ - 1)]; }

  RecordFile file_;              // the index file
  int keyLength_ = 0;            // k
  std::int32_t root_ = 0;        // root page, 0 = empty
  int pathDepth_ = 0;            // valid entries of path_
  std::array<PathEntry, kMaxTreeDepth> path_{};  // root down to the cursor's key
  Engine* engine_ = nullptr;     // the engine whose cache may hold our pages
  std::vector<std::int32_t> keptSlot_;  // page number -> engine's kept slot, -1 = none
  bool buildOnly_ = false;       // built by inserts alone (Engine::setBuildOnly)
  bool preloadDue_ = false;      // opened; its pages not yet read ahead
};

}  // namespace plattero::storage
