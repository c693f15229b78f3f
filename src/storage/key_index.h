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
#include <cstdint>

#include "storage/index_format.h"
#include "storage/record_file.h"
#include "storage/short_string.h"

namespace plattero::storage {

// One key of a page, in memory.
struct IndexItem {
  RecordNumber recordNumber = 0;  // the data record of the key
  std::int32_t child = 0;         // page of the keys after this one, 0 in a leaf
  ShortString<kMaxKeyLength> key;  // the key, whatever the index's key length
};

// One index page in memory: room for 58-character keys whatever the key
// length of its index.
struct IndexPage {
  int count = 0;               // items in use, 0 to 20
  std::int32_t leftChild = 0;  // page of the keys below item 1, 0 in a leaf
  std::array<IndexItem, kMaxItems> items;  // item i is items[i - 1]
};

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
};

}  // namespace plattero::storage
