/*
 * Parses card file images from byte arrays and reports the first broken rule as text in an error
 * field instead of throwing. readCardFileImage runs readRecordFileImage on the data file and
 * readIndexImage on each index, and readIndexImage itself starts with readRecordFileImage because
 * both kinds of file share the header and free list layout. Later steps use record and page
 * numbers as subscripts, so they run only after the earlier ones left the error empty.
 */
#include "card_check.h"

#include <algorithm>
#include <functional>

namespace plattero::fuzz {

namespace {

constexpr int kKeyLength = 58;
constexpr int kMaxItems = 20;
constexpr int kMinItems = 10;
constexpr int kMaxDepth = 6;
constexpr int kMaxPages = 32767;

// The 5 bytes before item 1 are the key count and the left child. An item is a record number (4),
// a child page (4), a length byte and 58 key bytes, 67 in all; item 20 starts at 5 + 19 * 67 =
// 1278 and ends at 1345, the page length.
std::size_t itemOffset(int i) {  // item i = 1..20 of a page
  return 5 + static_cast<std::size_t>(i - 1) * (kKeyLength + 9);
}

}  // namespace

std::int32_t int32At(const Bytes& b, std::size_t offset) {
  // Widening to unsigned before the shifts keeps a top byte of 128 or more well defined; FF FF FF
  // FF gives -1, the free list's end mark. The caller must make sure that four bytes exist at the
  // offset.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[offset]) |
                                   static_cast<std::uint32_t>(b[offset + 1]) << 8 |
                                   static_cast<std::uint32_t>(b[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

void putInt32At(Bytes& b, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) b[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string matchCodeAt(const Bytes& dat, std::int32_t n) {
  const std::size_t base = static_cast<std::size_t>(n) * kDataRecordLength;
  // The length byte is capped, so a stored 200 still yields 58 characters.
  const std::size_t len = std::min<std::size_t>(dat[base + 2], kKeyLength);
  return std::string(reinterpret_cast<const char*>(&dat[base + 3]), len);
}

Bytes recordAt(const Bytes& dat, std::int32_t n) {
  const auto base = static_cast<std::ptrdiff_t>(n) * kDataRecordLength;
  return Bytes(dat.begin() + base, dat.begin() + base + kDataRecordLength);
}

RecordFileImage readRecordFileImage(const Bytes& file, int recordLength) {
  RecordFileImage img;
  const auto length = static_cast<std::size_t>(recordLength);
  // An empty file would pass the remainder test alone, and the header reads below need its bytes.
  if (file.size() < length || file.size() % length != 0) {
    img.error = "file size " + std::to_string(file.size()) + " is no whole number of records";
    return img;
  }
  img.freeHead = int32At(file, 0);
  img.freeCount = int32At(file, 4);
  img.rootPage = int32At(file, 8);
  // The length is stored low byte first: 967 is C7 03, that is 199 + 3 * 256.
  if ((file[12] | file[13] << 8) != recordLength) {
    img.error = "stored record length differs";
    return img;
  }
  img.slots = static_cast<std::int32_t>(file.size() / length);
  std::vector<bool> seen(static_cast<std::size_t>(img.slots), false);
  for (std::int32_t n = img.freeHead; n != -1;
       n = int32At(file, static_cast<std::size_t>(n) * length)) {
    // The range test must come before the subscript and before the loop reads the next link from
    // this record. Slot 0 is the header and can't be free; the seen test ends a list that loops
    // back on itself.
    if (n < 1 || n >= img.slots || seen[static_cast<std::size_t>(n)]) {
      img.error = "free list damaged at " + std::to_string(n);
      return img;
    }
    seen[static_cast<std::size_t>(n)] = true;
    img.freeList.push_back(n);
  }
  if (static_cast<std::int32_t>(img.freeList.size()) != img.freeCount) {
    img.error = "free count " + std::to_string(img.freeCount) + " but " +
                std::to_string(img.freeList.size()) + " free records";
  }
  return img;
}

IndexImage readIndexImage(const Bytes& file) {
  IndexImage img;
  img.file = readRecordFileImage(file, kIndexPageLength);
  if (!img.file.error.empty()) {
    img.error = img.file.error;
    return img;
  }
  const std::int32_t slots = img.file.slots;
  if (slots - 1 > kMaxPages) {
    img.error = "more than 32767 pages";
    return img;
  }
  std::vector<int> use(static_cast<std::size_t>(slots), 0);
  // Free pages start at 1, so a tree link to one fails just like a second visit. At the end every
  // page but the header must stand at exactly 1.
  for (std::int32_t n : img.file.freeList) use[static_cast<std::size_t>(n)] = 1;
  int leafDepth = -1;
  std::function<void(std::int32_t, int, const std::string*, const std::string*)> walk =
      [&](std::int32_t page, int level, const std::string* low, const std::string* high) {
        if (!img.error.empty()) return;
        if (level > kMaxDepth) {
          img.error = "deeper than 6 levels";
          return;
        }
        // The increment marks the page on its first visit, which also stops cycles among child
        // links.
        if (page < 1 || page >= slots || use[static_cast<std::size_t>(page)]++ != 0) {
          img.error = "page " + std::to_string(page) + " outside, free or reached twice";
          return;
        }
        const std::size_t base = static_cast<std::size_t>(page) * kIndexPageLength;
        const int count = file[base];
        if (count > kMaxItems || count < (level == 1 ? 1 : kMinItems)) {
          img.error = "page " + std::to_string(page) + " holds " + std::to_string(count);
          return;
        }
        const std::int32_t leftChild = int32At(file, base + 1);
        const bool leaf = leftChild == 0;
        if (leaf) {
          if (leafDepth < 0) leafDepth = level;
          if (leafDepth != level) {
            img.error = "leaves at different depths";
            return;
          }
        }
        // A null low means no lower bound, which an empty string could not express, since an empty
        // key is a possible bound.
        std::string prev = low ? *low : std::string();
        bool havePrev = low != nullptr;
        // A page with n keys has n + 1 children, so this runs once more than there are keys. With
        // two keys the order is left child, key 1, child of item 1, key 2, child of item 2, which
        // fills img.keys in ascending order.
        for (int i = 0; i <= count; ++i) {
          const std::int32_t child = i == 0 ? leftChild : int32At(file, base + itemOffset(i) + 4);
          if ((child == 0) != leaf) {
            img.error = "leaf and inner items mixed in page " + std::to_string(page);
            return;
          }
          std::string key;
          // The key is read before the descent because it is the upper bound for the child to its
          // left, but it is appended only after that child's keys. The last child has no key to
          // its right and inherits high.
          if (i < count) {
            const std::size_t it = base + itemOffset(i + 1);
            const int len = file[it + 8];
            if (len > kKeyLength) {
              img.error = "key longer than 58 in page " + std::to_string(page);
              return;
            }
            key.assign(reinterpret_cast<const char*>(&file[it + 9]), static_cast<std::size_t>(len));
          }
          if (child != 0)
            walk(child, level + 1, havePrev ? &prev : nullptr, i < count ? &key : high);
          if (!img.error.empty()) return;
          if (i < count) {
            const std::size_t it = base + itemOffset(i + 1);
            // Both comparisons are strict, so a duplicate fails even when its twin sits in another
            // page.
            if ((havePrev && !(prev < key)) || (high && !(key < *high))) {
              img.error = "keys out of order in page " + std::to_string(page);
              return;
            }
            img.keys.emplace_back(key, int32At(file, it));
            prev = key;
            havePrev = true;
          }
        }
      };
  const std::int32_t root = img.file.rootPage;
  // Root 0 is an empty index: depth stays 0, and the loop below then demands that every page be
  // free.
  if (root != 0) walk(root, 1, nullptr, nullptr);
  img.depth = leafDepth < 0 ? 0 : leafDepth;
  for (std::int32_t i = 1; img.error.empty() && i < slots; ++i) {
    if (use[static_cast<std::size_t>(i)] != 1) img.error = "page " + std::to_string(i) + " lost";
  }
  return img;
}

CardFileImage readCardFileImage(const Bytes& dat, const Bytes& mus, const Bytes& tag,
                                bool withMarks) {
  CardFileImage img;
  img.data = readRecordFileImage(dat, kDataRecordLength);
  img.index = readIndexImage(mus);
  if (withMarks) img.marks = readIndexImage(tag);
  if (!img.data.error.empty()) {
    img.error = "data file: " + img.data.error;
    return img;
  }
  if (!img.index.error.empty()) {
    img.error = "card index: " + img.index.error;
    return img;
  }
  if (withMarks && !img.marks.error.empty()) {
    img.error = "mark file: " + img.marks.error;
    return img;
  }
  std::vector<bool> inUse(static_cast<std::size_t>(img.data.slots), true);
  inUse[0] = false;
  for (std::int32_t n : img.data.freeList) inUse[static_cast<std::size_t>(n)] = false;
  std::vector<bool> keyed(static_cast<std::size_t>(img.data.slots), false);
  std::map<std::string, std::int32_t> cards;
  for (const auto& [key, n] : img.index.keys) {
    if (n < 1 || n >= img.data.slots || !inUse[static_cast<std::size_t>(n)]) {
      img.error = "a key names record " + std::to_string(n) + ", which is not in use";
      return img;
    }
    if (keyed[static_cast<std::size_t>(n)]) {
      img.error = "two keys name record " + std::to_string(n);
      return img;
    }
    keyed[static_cast<std::size_t>(n)] = true;
    // Safe to read only now, since the range test above has passed.
    if (matchCodeAt(dat, n) != key) {
      img.error = "record " + std::to_string(n) + " holds another matchCode than its key";
      return img;
    }
    cards[key] = n;
  }
  // Together with the two-keys test above, this makes keys and records in use match one to one.
  for (std::int32_t n = 1; n < img.data.slots; ++n) {
    if (inUse[static_cast<std::size_t>(n)] && !keyed[static_cast<std::size_t>(n)]) {
      img.error = "record " + std::to_string(n) + " is in use without a key";
      return img;
    }
  }
  if (!withMarks) return img;
  for (const auto& [key, n] : img.marks.keys) {
    // Comparing with cards is enough, as those entries were already checked against the data file.
    const auto it = cards.find(key);
    if (it == cards.end() || it->second != n) {
      img.error = "a marked key is no card of the card index";
      return img;
    }
  }
  return img;
}

}  // namespace plattero::fuzz
