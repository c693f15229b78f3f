// The key index: page cache and B-tree operations.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "storage/engine.h"
#include "storage/engine_internal.h"
#include "storage/status.h"

namespace plattero::storage {

namespace {

// Compares keys byte by byte as unsigned values; the shorter is smaller
// when they agree over their common length.
int compareKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for a length of
  // zero.
  if (n > 0) {
    const int r = std::memcmp(a.data(), b.data(), n);
    if (r != 0) return r;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Counts an insert or a removal in progress while it lives (also when the
// fatal path leaves it).
class ChangeScope {
 public:
  explicit ChangeScope(int& depth) : depth_(depth) { ++depth_; }
  ~ChangeScope() { --depth_; }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  int& depth_;
};

// On a hit r is k - 1, the child just before the key. FindExactKey replaces it with k, while
// removeFrom uses it as it is to reach the keys below the one removed.
struct SearchResult {
  bool found = false;
  int k = 0;  // position of the key when found
  int r = 0;  // the child to follow: 0 = leftChild, else item r's child
};

}  // namespace

// State carried through the recursive insertion.
struct Engine::InsertState {
  RecordNumber recordNumber = 0;
  std::string_view key;
  bool grow = false;  // the page below split: `u` goes into this level
  IndexItem u;        // the item carried one level up
};

// State carried through the recursive removal.
struct Engine::RemoveState {
  std::string_view key;
  RecordNumber recordNumber = 0;  // stored with the removed key
  bool shortage = false;          // a page fell below 10 items
};

// ---- helpers ----

IndexItem& Engine::item(IndexPage& page, int i) {
  // Positions come from counts of at most 20; a damaged page can still ask
  // for one outside the page, which is damage, never a stray access.
  if (i < 1 || i > kMaxItems) fatal(kStatusBadPageCount);
  return page.items[static_cast<std::size_t>(i - 1)];
}

std::int32_t Engine::childOf(IndexPage& page, int r) {
  return r == 0 ? page.leftChild : item(page, r).child;
}

// Find, insert and remove all cut the key here first, so a long key is stored and looked up in the
// same shortened form. The caller's string itself is shortened.
void Engine::cutKey(const KeyIndex& index, std::string& key) const {
  if (key.size() > static_cast<std::size_t>(index.keyLength_)) key.resize(index.keyLength_);
}

// The depth limit also ends a descent through damaged pages whose child links form a circle.
void Engine::pushPath(KeyIndex& index, std::int32_t page, std::int32_t itemNo) {
  if (index.pathDepth_ >= kMaxTreeDepth) fatal(kStatusTreeTooDeep);
  index.path_[static_cast<std::size_t>(index.pathDepth_)] = PathEntry{page, itemNo};
  ++index.pathDepth_;
}

// Binary search over items 1 to count. With keys B, D, F, a search for D hits at k = 2 and leaves
// l = 3, r = 1; a search for E ends with l = 3, r = 2, so item 2's child is the one to follow.
static SearchResult searchPage(const IndexPage& page, std::string_view key) {
  SearchResult res;
  // An empty page would give k = 0 below and read in front of the first item; the default result
  // sends the caller to leftChild instead.
  if (page.count <= 0) return res;
  int l = 1;
  int r = page.count;
  int k = 0;
  do {
    k = (l + r) / 2;
    const int c = compareKeys(key, page.items[static_cast<std::size_t>(k - 1)].key.view());
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  } while (r >= l);
  // An equal key moves both bounds past k, leaving them two apart; on a miss they end one apart.
  res.found = l - r > 1;
  res.k = k;
  res.r = r;
  return res;
}

// ---- open, create, close ----

RecordFile& Engine::startIndexHandle(KeyIndex& index, const std::string& name) {
  // What an earlier use left in the handle is cleared before the new name is set, so an open that
  // stops early shows key length 0 and root 0, not the old index's values.
  detachIndex(index);
  index.file_.reset();
  index.buildOnly_ = false;
  index.preloadDue_ = false;
  index.keyLength_ = 0;
  index.root_ = 0;
  index.pathDepth_ = 0;
  index.file_.name_ = name.substr(0, kMaxFileNameLength);
  return index.file_;
}

void Engine::CreateKeyIndex(KeyIndex& index, const std::string& name, int keyLength) {
  const int p = pageLength(keyLength);
  RecordFile& file = startIndexHandle(index, name);
  const int fd = platform::createFile(file.name_, 0666, platform::ExistingEntry::Empty);
  ioStatus_ = fd >= 0 ? 0 : static_cast<std::uint16_t>(platform::dosErrorFromErrno(errno));
  if (fd >= 0) file.fd_ = fd;
  // A key length outside 0 to 58 overrides whatever status the file creation gave.
  if (keyLength > kMaxKeyLength || keyLength < 0) ioStatus_ = kStatusKeyTooLong;
  checkStatus();
  file.freeHead_ = kNoRecord;
  file.freeCount_ = 0;
  file.rootPage_ = 0;
  file.recordLength_ = static_cast<std::uint16_t>(p);
  file.loaded_ = true;
  writeHeader(file);
  // Only the header, record 0, exists so far; the index has no page until the first insert makes a
  // root.
  file.slotCount_ = 1;
  ioOk_ = true;
  index.keyLength_ = keyLength;
  registerIndex(index);
}

// A file that cannot be opened is an ordinary failure, reported through ioOk_. Once it is open, a
// mismatch with the expected shape goes to fatal(). loaded_ is set only after these checks, so
// closing a handle that was refused writes nothing.
void Engine::OpenKeyIndex(KeyIndex& index, const std::string& name, int keyLength) {
  const int p = pageLength(keyLength);
  RecordFile& file = startIndexHandle(index, name);
  const int fd = openRecordFileDescriptor(file.name_);
  ioStatus_ = fd >= 0 ? 0 : static_cast<std::uint16_t>(platform::dosErrorFromErrno(errno));
  ioOk_ = ioStatus_ == 0;
  if (!ioOk_) return;
  file.fd_ = fd;
  if (keyLength > kMaxKeyLength || keyLength < 0) fatal(kStatusKeyTooLong);
  loadHeader(file, p);
  if (file.recordLength_ != p) fatal(kStatusPageLengthDiffers);
  // The slot count includes the header record: 32,768 slots are 32,767 pages, which is still
  // allowed.
  if (file.slotCount_ - 1 > kMaxIndexPages) fatal(kStatusIndexFull);
  checkFileShape(file, p);
  // Root 0 means an empty index. Otherwise the root must be an existing record other than the
  // header: with 4 slots, 1 to 3 pass.
  if (file.rootPage_ != 0 && (file.rootPage_ < 1 || file.rootPage_ >= file.slotCount_)) {
    fatal(kStatusBadPageNumber);
  }
  index.keyLength_ = keyLength;
  index.root_ = file.rootPage_;
  file.loaded_ = true;
  registerIndex(index);
  index.preloadDue_ = true;  // at the first page it needs
}

void Engine::CloseKeyIndex(KeyIndex& index) {
  // An index whose opening failed or was refused holds no page of ours and
  // gets nothing written, not even its root.
  if (!index.file_.loaded_) {
    detachIndex(index);
    CloseRecordFile(index.file_);
    return;
  }
  // Changed pages need the open file, so they are written before it is closed; the handle leaves
  // the engine last.
  FlushPages(index);
  CloseRecordFile(index.file_);
  detachIndex(index);
}

void Engine::FlushKeyIndex(KeyIndex& index) {
  if (!index.file_.loaded_) return;
  FlushPages(index);
  FlushRecordFile(index.file_);
}

void Engine::RewindCursor(KeyIndex& index) { index.pathDepth_ = 0; }

// ---- finding and stepping ----

bool Engine::FindExactKey(KeyIndex& index, RecordNumber& recordNumber, std::string& key) {
  // On a hit the cursor stands on the key. On a miss it stands on the next smaller key, or is
  // reset when there is none, so that StepNext gives the next larger key in both cases.
  cutKey(index, key);
  ioOk_ = false;
  index.pathDepth_ = 0;
  std::int32_t p = index.root_;
  bool found = false;
  while (p != 0 && !found) {
    pushPath(index, p, 0);
    IndexPage& page = GetPage(index, p).page();
    const SearchResult sr = searchPage(page, key);
    int r = sr.r;
    if (sr.found) {
      recordNumber = item(page, sr.k).recordNumber;
      r = sr.k;
      ioOk_ = true;
      found = true;
    }
    p = childOf(page, r);
    // On a hit this is the key's own position, on a miss the number of the child followed, which
    // is also the last smaller key on this page.
    index.lastEntry().item = r;
  }
  if (!found) {
    // The way down, for an insert of this key that follows (AddCard).
    missPath_.index = &index;
    // Copied before the trimming below shortens the path, because an insert has to start from the
    // leaf.
    missPath_.depth = index.pathDepth_;
    missPath_.entries = index.path_;
  }
  // Entry 0 means that no key on that page is smaller. With entries 2, 0, 0 the path shrinks to
  // its first page, whose item 2 is the next smaller key.
  if (!found && index.pathDepth_ > 0) {
    while (index.pathDepth_ > 1 && index.lastEntry().item == 0) --index.pathDepth_;
    if (index.lastEntry().item == 0) index.pathDepth_ = 0;
  }
  return ioOk_;
}

bool Engine::FindKeyAtLeast(KeyIndex& index, RecordNumber& recordNumber, std::string& key) {
  // After a miss the cursor is just below the wanted key, or reset when the key is smaller than
  // all others, so one step forward gives the first larger key.
  if (FindExactKey(index, recordNumber, key)) return true;
  return StepNext(index, recordNumber, key);
}

// The next key is the leftmost one below the current item's child. Without such a child it is the
// following item on this page, or on the nearest page above that has one left. A reset cursor
// starts at the smallest key.
bool Engine::StepNext(KeyIndex& index, RecordNumber& recordNumber, std::string& key) {
  std::int32_t p;
  if (index.pathDepth_ == 0) {
    p = index.root_;
  } else {
    IndexPage& page = GetPage(index, index.lastEntry().page).page();
    p = childOf(page, index.lastEntry().item);
  }
  while (p != 0) {
    // Position 0 stands before the first item, so the increment below lands on item 1 of the leaf.
    pushPath(index, p, 0);
    p = GetPage(index, p).page().leftChild;
  }
  if (index.pathDepth_ > 0) {
    IndexPage* page = &GetPage(index, index.lastEntry().page).page();
    while (index.pathDepth_ > 1 && index.lastEntry().item >= page->count) {
      --index.pathDepth_;
      page = &GetPage(index, index.lastEntry().page).page();
    }
    if (index.lastEntry().item < page->count) {
      ++index.lastEntry().item;
      const IndexItem& it = item(*page, index.lastEntry().item);
      key.assign(it.key.view());
      recordNumber = it.recordNumber;
    } else {
      // Past the last key the cursor is reset, so a further step forward begins again at the
      // smallest key.
      index.pathDepth_ = 0;
    }
  }
  ioOk_ = index.pathDepth_ != 0;
  return ioOk_;
}

bool Engine::StepPrev(KeyIndex& index, RecordNumber& recordNumber, std::string& key) {
  std::int32_t p;
  if (index.pathDepth_ == 0) {
    p = index.root_;
  } else {
    IndexPage& page = GetPage(index, index.lastEntry().page).page();
    // The child before item i is numbered i - 1. From item 3 of a leaf this gives 2, which has no
    // child, and item 2 is the answer; in an inner page the search goes on to the last key below
    // item 2's child.
    --index.lastEntry().item;
    p = childOf(page, index.lastEntry().item);
  }
  while (p != 0) {
    IndexPage& page = GetPage(index, p).page();
    pushPath(index, p, page.count);
    p = childOf(page, page.count);
  }
  if (index.pathDepth_ > 0) {
    // Each level climbed is fetched again, as when stepping forward, so the
    // cache's use order is the same whichever way the cursor moves.
    IndexPage* page = &GetPage(index, index.lastEntry().page).page();
    // An entry above the leaf holds the number of the child followed, and the item of that number
    // is the key just before that child's keys. So climbing needs no further decrement and goes on
    // only past entries of 0.
    while (index.pathDepth_ > 1 && index.lastEntry().item <= 0) {
      --index.pathDepth_;
      page = &GetPage(index, index.lastEntry().page).page();
    }
    if (index.lastEntry().item > 0) {
      const IndexItem& it = item(*page, index.lastEntry().item);
      key.assign(it.key.view());
      recordNumber = it.recordNumber;
    } else {
      index.pathDepth_ = 0;
    }
  }
  ioOk_ = index.pathDepth_ != 0;
  return ioOk_;
}

// ---- insertion ----

bool Engine::hasRoomForKey(const KeyIndex& index) const {
  const RecordFile& file = index.file_;
  // Free pages plus those the file may still grow by. With 2 free and 32,761 slots this is 2 +
  // 32,767 - 32,760 = 9, enough for the 7 pages a split at all 6 levels and a new root would take.
  const std::int64_t room = static_cast<std::int64_t>(file.freeCount_) + kMaxIndexPages -
                            (static_cast<std::int64_t>(file.slotCount_) - 1);
  return room >= kMaxTreeDepth + 1;
}

void Engine::ensurePageRoom(KeyIndex& index) {
  // An insertion needs at most one new page per level plus a new root. When
  // the file could not take them, refuse before any page changes.
  const RecordFile& file = index.file_;
  const std::int64_t room = static_cast<std::int64_t>(file.freeCount_) + kMaxIndexPages -
                            (static_cast<std::int64_t>(file.slotCount_) - 1);
  if (room > kMaxTreeDepth) return;
  int height = 0;
  // All leaves lie at the same depth, so the left edge gives the height. A tree of height 2 needs
  // room for 3 pages: two splits and a new root.
  for (std::int32_t p = index.root_; p != 0; p = GetPage(index, p).page().leftChild) {
    if (++height > kMaxTreeDepth) fatal(kStatusTreeTooDeep);
  }
  if (room < height + 1) fatal(kStatusIndexFull);
}

bool Engine::InsertKey(KeyIndex& index, RecordNumber recordNumber, std::string& key) {
  // Pages change from here on: every page step goes into the work buffer at once.
  workBuffer();
  const ChangeScope changing(changing_);
  cutKey(index, key);
  ioOk_ = true;
  ensurePageRoom(index);
  InsertState st;
  st.recordNumber = recordNumber;
  // A view of the caller's string, so the key must be cut before this and stay unchanged until the
  // insert is done.
  st.key = key;
  // A key already present turns ioOk_ false and leaves grow false, so no page changes and growRoot
  // does nothing.
  insertFrom(index, st, index.root_, 1);
  growRoot(index, st);
  index.pathDepth_ = 0;
  return ioOk_;
}

void Engine::insertAfterMiss(KeyIndex& index, RecordNumber recordNumber, std::string& key,
                             const MissPath& miss) {
  // The same steps as InsertKey: its way down would fetch the pages the
  // find just fetched, in the same order, from the buffers, which changes
  // nothing; only the way up, where pages change and split, is done.
  const RecordFile& file = index.file_;
  const std::int64_t room = static_cast<std::int64_t>(file.freeCount_) + kMaxIndexPages -
                            (static_cast<std::int64_t>(file.slotCount_) - 1);
  // A path from another index is of no use, and with little room left the exact check in
  // ensurePageRoom has to decide; the full insert handles both.
  if (miss.index != &index || room <= kMaxTreeDepth) {
    InsertKey(index, recordNumber, key);
    return;
  }
  workBuffer();
  const ChangeScope changing(changing_);
  cutKey(index, key);
  ioOk_ = true;
  InsertState st;
  st.recordNumber = recordNumber;
  st.key = key;
  st.u = IndexItem{};
  st.u.recordNumber = recordNumber;
  st.u.key.assign(st.key);
  st.grow = true;
  // Starts at the leaf and stops at the first page that takes the item without splitting. For an
  // empty index the depth is 0, and growRoot makes the first page.
  for (int level = miss.depth - 1; level >= 0 && st.grow; --level) {
    const PathEntry& e = miss.entries[static_cast<std::size_t>(level)];
    putItem(index, st, e.page, e.item);
  }
  growRoot(index, st);
  index.pathDepth_ = 0;
}

// The old root becomes the left child of a new root with one item, whose child is the right half
// of the split. In an empty index the old root is 0, so the new page is a leaf.
void Engine::growRoot(KeyIndex& index, InsertState& st) {
  if (!st.grow) return;
  PageBuffer& n = NewPage(index);
  n.page().count = 1;
  n.page().leftChild = index.root_;
  item(n.page(), 1) = st.u;
  index.root_ = n.pageNumber;
  MarkPageDirty(n);
}

void Engine::insertFrom(KeyIndex& index, InsertState& st, std::int32_t p, int depth) {
  // Below a leaf the key is known to be absent, and the new item starts its way up as if a page
  // beneath had split.
  if (p == 0) {
    st.u = IndexItem{};
    st.u.recordNumber = st.recordNumber;
    st.u.child = 0;
    st.u.key.assign(st.key);
    st.grow = true;
    return;
  }
  if (depth > kMaxTreeDepth) fatal(kStatusTreeTooDeep);
  IndexPage& page = GetPage(index, p).page();
  const SearchResult sr = searchPage(page, st.key);
  if (sr.found) {
    ioOk_ = false;
    st.grow = false;
    return;
  }
  insertFrom(index, st, childOf(page, sr.r), depth + 1);
  if (st.grow) putItem(index, st, p, sr.r);
}

void Engine::putItem(KeyIndex& index, InsertState& st, std::int32_t p, int r) {
  // The page is fetched again: the recursion below may have reused its buffer.
  PageBuffer& pb = GetPage(index, p);
  IndexPage& a = pb.page();
  if (a.count < kMaxItems) {
    ++a.count;
    // Runs downward so that each item is copied before its place is overwritten.
    for (int i = a.count; i >= r + 2; --i) item(a, i) = item(a, i - 1);
    item(a, r + 1) = st.u;
    st.grow = false;
  } else {
    PageBuffer& nb = NewPage(index);  // never evicts pb, the most recently used
    IndexPage& b = nb.page();
    IndexItem v;
    // The 20 items and the new one make 21: the middle one goes up and 10 stay on each side. The
    // new item belongs at r + 1. For r = 3 it goes left and old item 10 moves up; for r = 10 it
    // moves up itself; for r = 13 it becomes item 3 of the new page and old item 11 moves up.
    if (r < 10) {
      v = item(a, 10);
      for (int i = 10; i >= r + 2; --i) item(a, i) = item(a, i - 1);
      item(a, r + 1) = st.u;
    } else if (r == 10) {
      v = st.u;
    } else {
      const int rr = r - 10;
      v = item(a, 11);
      for (int i = 1; i <= rr - 1; ++i) item(b, i) = item(a, i + 11);
      item(b, rr) = st.u;
      for (int i = rr + 1; i <= 10; ++i) item(b, i) = item(a, i + 10);
    }
    if (r <= 10) {
      for (int i = 1; i <= 10; ++i) item(b, i) = item(a, i + 10);
    }
    a.count = 10;
    b.count = 10;
    // The keys between the rising item and its successor now start the new page, so its old child
    // becomes that page's leftChild before the item is pointed at the page.
    b.leftChild = v.child;
    v.child = nb.pageNumber;
    st.u = v;
    MarkPageDirty(nb);
  }
  MarkPageDirty(pb);
}

// ---- removal ----

bool Engine::RemoveKey(KeyIndex& index, RecordNumber& recordNumber, std::string& key) {
  workBuffer();
  const ChangeScope changing(changing_);
  cutKey(index, key);
  ioOk_ = true;
  RemoveState st;
  st.key = key;
  removeFrom(index, st, index.root_, 1);
  // The root may hold fewer than 10 items; only an empty one is dropped. Its leftChild takes over,
  // which is the merged page, or 0 when the last key has gone.
  if (st.shortage) {
    PageBuffer& rb = GetPage(index, index.root_);
    if (rb.page().count == 0) {
      index.root_ = rb.page().leftChild;
      ReleasePage(rb);
    }
  }
  index.pathDepth_ = 0;
  // When the key is absent, the caller's record number stays as it was.
  if (ioOk_) recordNumber = st.recordNumber;
  return ioOk_;
}

void Engine::removeFrom(KeyIndex& index, RemoveState& st, std::int32_t p, int depth) {
  if (p == 0) {
    ioOk_ = false;
    st.shortage = false;
    return;
  }
  if (depth > kMaxTreeDepth) fatal(kStatusTreeTooDeep);
  PageBuffer& pb = GetPage(index, p);
  IndexPage& page = pb.page();
  const SearchResult sr = searchPage(page, st.key);
  // For a key that was found this is the child before it, where the largest smaller key lies.
  const std::int32_t q = childOf(page, sr.r);
  if (sr.found) {
    st.recordNumber = item(page, sr.k).recordNumber;
    if (q == 0) {
      const int oldCount = page.count;
      --page.count;
      st.shortage = page.count < kMinItems;
      for (int i = sr.k; i <= oldCount - 1; ++i) item(page, i) = item(page, i + 1);
      MarkPageDirty(pb);
    } else {
      // An item of an inner page separates two children and cannot simply go. The largest key
      // below the child before it takes its place, and the item actually lost is in a leaf.
      takeLast(index, st, q, p, sr.k, depth + 1);
      if (st.shortage) rebalance(index, st, p, q, sr.r);
    }
  } else {
    removeFrom(index, st, q, depth + 1);
    if (st.shortage) rebalance(index, st, p, q, sr.r);
  }
}

void Engine::takeLast(KeyIndex& index, RemoveState& st, std::int32_t q, std::int32_t keyPage,
                      int k, int depth) {
  if (depth > kMaxTreeDepth) fatal(kStatusTreeTooDeep);
  PageBuffer& qb = GetPage(index, q);
  const std::int32_t t = item(qb.page(), qb.page().count).child;
  if (t != 0) {
    // Kept before the recursion, which may reuse this page's buffer; it is the child number that
    // rebalance needs.
    const int j = qb.page().count;
    takeLast(index, st, t, keyPage, k, depth + 1);
    if (st.shortage) rebalance(index, st, q, t, j);
    return;
  }
  PageBuffer& kb = GetPage(index, keyPage);  // never evicts qb, used just before
  IndexItem& target = item(kb.page(), k);
  const IndexItem& lastItem = item(qb.page(), qb.page().count);
  // Only record number and key are replaced. The target's child stays, since it still leads to the
  // keys after this position.
  target.recordNumber = lastItem.recordNumber;
  target.key = lastItem.key;
  --qb.page().count;
  st.shortage = qb.page().count < kMinItems;
  MarkPageDirty(qb);
  MarkPageDirty(kb);
}

// Page a is child number s of page p and has dropped to 9 items. It borrows from a neighbour or
// merges with it, the separating item in p taking part; the right neighbour is used unless a is
// the last child.
void Engine::rebalance(KeyIndex& index, RemoveState& st, std::int32_t p, std::int32_t a, int s) {
  // The three pages are fetched one after the other; with 10 buffers none of
  // them evicts another.
  PageBuffer& pb = GetPage(index, p);
  PageBuffer& ab = GetPage(index, a);
  IndexPage& pp = pb.page();
  IndexPage& ap = ab.page();
  if (s < pp.count) {
    s = s + 1;
    const std::int32_t b = item(pp, s).child;
    PageBuffer& bb = GetPage(index, b);
    IndexPage& bp = bb.page();
    // Half of the neighbour's surplus moves. With 14 items k is 2, leaving 11 in a and 12 in b;
    // with 10 items k is 0 and the pages merge.
    const int k = (bp.count - 9) / 2;
    item(ap, 10) = item(pp, s);
    item(ap, 10).child = bp.leftChild;
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) item(ap, 10 + i) = item(bp, i);
      item(pp, s) = item(bp, k);
      item(pp, s).child = b;
      // The child of the item that went up holds the keys just after it, which are now the lowest
      // in b. It must be read before the items shift down.
      bp.leftChild = item(bp, k).child;
      bp.count -= k;
      for (int i = 1; i <= bp.count; ++i) item(bp, i) = item(bp, i + k);
      ap.count = 9 + k;
      st.shortage = false;
      MarkPageDirty(bb);
    } else {
      // 9 items, the separator and the neighbour's 10 fill the page to exactly 20. The separator
      // then leaves p, which may fall short in turn and pass the shortage up.
      for (int i = 1; i <= 10; ++i) item(ap, 10 + i) = item(bp, i);
      for (int i = s; i <= pp.count - 1; ++i) item(pp, i) = item(pp, i + 1);
      ap.count = 20;
      --pp.count;
      ReleasePage(bb);
      st.shortage = pp.count < kMinItems;
    }
    MarkPageDirty(ab);
  } else {
    const std::int32_t b = s == 1 ? pp.leftChild : item(pp, s - 1).child;
    PageBuffer& bb = GetPage(index, b);
    IndexPage& bp = bb.page();
    // m is the position after b's last item. With 14 items m is 15 and k is 2: item 14 moves to a,
    // item 13 goes up and b keeps 12.
    int m = bp.count + 1;
    const int k = (m - 10) / 2;
    if (k > 0) {
      for (int i = 9; i >= 1; --i) item(ap, i + k) = item(ap, i);
      item(ap, k) = item(pp, s);
      // The separator takes a's old leftChild, so this comes before leftChild is replaced below.
      item(ap, k).child = ap.leftChild;
      m -= k;
      for (int i = 1; i <= k - 1; ++i) item(ap, i) = item(bp, m + i);
      ap.leftChild = item(bp, m).child;
      item(pp, s) = item(bp, m);
      item(pp, s).child = a;
      bp.count = m - 1;
      ap.count = 9 + k;
      st.shortage = false;
      MarkPageDirty(ab);
    } else {
      // Here a is emptied into its left neighbour: the separator becomes item 11, a's 9 items
      // become 12 to 20, and a's page is released instead of b's.
      item(bp, m) = item(pp, s);
      item(bp, m).child = ap.leftChild;
      for (int i = 1; i <= 9; ++i) item(bp, m + i) = item(ap, i);
      bp.count = 20;
      --pp.count;
      ReleasePage(ab);
      st.shortage = pp.count < kMinItems;
    }
    MarkPageDirty(bb);
  }
  MarkPageDirty(pb);
}

}  // namespace plattero::storage
