// The page cache: the 10 shared page buffers and the pages kept beyond them.
//
// The 10 buffers keep the use order the file format's engine always had:
// least recently used first out. What reached the file when a page left
// them is what reaches it now, and the work buffer (whose bytes a freed
// record gets after its link) holds, after every step, what it held then.
//
// What changed is when the file is written and how often it is read. A page
// that leaves the buffers goes, within a memory budget, into the pages kept
// beyond them: a changed page is written at the next flush or close (or when
// the budget pushes it out), in page order, runs of neighbouring pages in
// one write. A page wanted again is taken from there instead of being read
// from the file. A page as it is on disk is kept only where its file is not
// mapped into memory: from the mapping it is copied again when it is wanted,
// which costs less than keeping it (and its memory is the system's cache of
// the file, not the program's). Since a page's bytes after its last
// change are the same whenever they are written, the files after a flush or
// close are byte for byte those of the engine that wrote every page the
// moment it left the buffers. Every way out of the program closes the card
// file and so writes them; a kill is healed by the rebuild at the next start.
#include <algorithm>
#include <cstring>

#include "storage/engine.h"
#include "storage/engine_internal.h"
#include "storage/status.h"

namespace plattero::storage {

namespace {

// Pages written by one write at most when runs of neighbouring pages are
// written at a flush.
constexpr std::size_t kRunPages = 48;

}  // namespace

// ---- pages kept beyond the buffers ----

void Engine::setPageMemory(std::size_t bytes) {
  pageMemory_ = bytes;
  keptLimit_ = bytes / (sizeof(KeptPage) + sizeof(IndexPage));
  while (keptCount_ > keptLimit_) pushOutKept(keptOldest_);
}

void Engine::unlinkKept(std::int32_t slot) {
  KeptPage& k = kept_[static_cast<std::size_t>(slot)];
  if (k.older >= 0) kept_[static_cast<std::size_t>(k.older)].newer = k.newer;
  else keptOldest_ = k.newer;
  if (k.newer >= 0) kept_[static_cast<std::size_t>(k.newer)].older = k.older;
  else keptNewest_ = k.older;
  k.older = k.newer = -1;
}

unsigned char* Engine::workBuffer() {
  if (pendingStep_ != nullptr) {
    std::memcpy(scratch_.data(), pendingStep_, sizeof(IndexPage));
    pendingStep_ = nullptr;
  }
  return scratch_.data();
}

void Engine::pageStepBytes(const KeyIndex& index, const IndexPage& page) {
  if (index.buildOnly_) return;  // nothing freed while it is built
  // A step with 58-character keys overwrites all bytes a page step can
  // leave, so only the last one counts; with shorter keys part of the
  // earlier bytes stay.
  if (index.keyLength_ == kMaxKeyLength && changing_ == 0) {
    pendingStep_ = &page;
    return;
  }
  encodePage(index, page, workBuffer());
}

std::unique_ptr<IndexPage> Engine::sparePage() {
  std::unique_ptr<IndexPage> image;
  if (spare_.empty()) {
    image = std::make_unique<IndexPage>();
  } else {
    image = std::move(spare_.back());
    spare_.pop_back();
  }
  if (image.get() == pendingStep_) workBuffer();  // about to be overwritten
  return image;
}

void Engine::giveBackPage(std::unique_ptr<IndexPage> image) {
  if (image == nullptr) return;
  if (image.get() == pendingStep_) workBuffer();
  if (spare_.size() < 2 * kCachePages) spare_.push_back(std::move(image));
}

void Engine::dropKept(std::int32_t slot) {
  KeptPage& k = kept_[static_cast<std::size_t>(slot)];
  unlinkKept(slot);
  k.owner->keptSlot_[static_cast<std::size_t>(k.pageNumber)] = -1;
  k.owner = nullptr;
  k.unwritten = false;
  giveBackPage(std::move(k.image));
  freeKept_.push_back(slot);
  if (--keptCount_ == 0) {
    // Nothing kept: the memory goes back.
    kept_.clear();
    kept_.shrink_to_fit();
    freeKept_.clear();
    freeKept_.shrink_to_fit();
  }
}

void Engine::pushOutKept(std::int32_t slot) {
  KeptPage& k = kept_[static_cast<std::size_t>(slot)];
  if (k.unwritten) writePageBytes(*k.owner, k.pageNumber, *k.image);
  dropKept(slot);
}

void Engine::keepPage(KeyIndex& index, std::int32_t page, std::unique_ptr<IndexPage>& image,
                      bool unwritten) {
  if (keptLimit_ == 0) {
    // Nothing is kept: a changed page is written now.
    if (unwritten) writePageBytes(index, page, *image);
    return;
  }
  // A page as it is on disk, in the part of the file mapped into memory, is
  // copied from there again when it is wanted: cheaper than keeping it.
  if (!unwritten && index.file_.mapped_.length() >=
                        (static_cast<std::uint64_t>(page) + 1) * index.file_.recordLength_) {
    return;
  }
  auto& slots = index.keptSlot_;
  if (slots.size() <= static_cast<std::size_t>(page)) {
    slots.resize(static_cast<std::size_t>(page) + 1, -1);
  }
  std::int32_t slot = slots[static_cast<std::size_t>(page)];
  if (slot >= 0) {
    unlinkKept(slot);
  } else {
    if (keptCount_ >= keptLimit_) pushOutKept(keptOldest_);
    if (!freeKept_.empty()) {
      slot = freeKept_.back();
      freeKept_.pop_back();
    } else {
      slot = static_cast<std::int32_t>(kept_.size());
      kept_.emplace_back();
    }
    ++keptCount_;
    index.keptSlot_[static_cast<std::size_t>(page)] = slot;
  }
  KeptPage& k = kept_[static_cast<std::size_t>(slot)];
  giveBackPage(std::move(k.image));
  k.image = std::move(image);
  k.owner = &index;
  k.pageNumber = page;
  k.unwritten = unwritten;
  k.older = keptNewest_;
  k.newer = -1;
  if (keptNewest_ >= 0) kept_[static_cast<std::size_t>(keptNewest_)].newer = slot;
  else keptOldest_ = slot;
  keptNewest_ = slot;
}

bool Engine::takeKeptPage(KeyIndex& index, std::int32_t page, std::unique_ptr<IndexPage>& image,
                          bool& unwritten) {
  const auto& slots = index.keptSlot_;
  if (static_cast<std::size_t>(page) >= slots.size()) return false;
  const std::int32_t slot = slots[static_cast<std::size_t>(page)];
  if (slot < 0) return false;
  KeptPage& k = kept_[static_cast<std::size_t>(slot)];
  giveBackPage(std::move(image));
  image = std::move(k.image);
  // A page kept a while is mostly out of the processor's caches; its lines
  // are fetched all at once rather than one by one as the search in it
  // meets them.
  const auto* bytes = reinterpret_cast<const char*>(image.get());
  for (std::size_t at = 0; at < sizeof(IndexPage); at += 64) __builtin_prefetch(bytes + at);
  unwritten = k.unwritten;
  dropKept(slot);
  return true;
}

void Engine::forgetKeptPage(KeyIndex& index, std::int32_t page) {
  const auto& slots = index.keptSlot_;
  if (static_cast<std::size_t>(page) >= slots.size()) return;
  const std::int32_t slot = slots[static_cast<std::size_t>(page)];
  if (slot >= 0) dropKept(slot);
}

void Engine::forgetKeptPages(KeyIndex& index) {
  for (std::size_t page = 0; page < index.keptSlot_.size(); ++page) {
    const std::int32_t slot = index.keptSlot_[page];
    if (slot >= 0) dropKept(slot);
  }
  index.keptSlot_.clear();
  index.keptSlot_.shrink_to_fit();
}

std::uint64_t Engine::unwrittenPageBytes() const {
  std::uint64_t bytes = 0;
  for (const PageBuffer& b : cache_) {
    if (b.owner != nullptr && b.unwritten) bytes += b.owner->file_.recordLength_;
  }
  for (const KeptPage& k : kept_) {
    if (k.owner != nullptr && k.unwritten) bytes += k.owner->file_.recordLength_;
  }
  return bytes;
}

// ---- moving pages between memory and file ----

void Engine::encodePage(const KeyIndex& index, const IndexPage& from, unsigned char* to) const {
  const int k = index.keyLength_;
  if (k == kMaxKeyLength) {
    std::memcpy(to, &from, sizeof from);
    return;
  }
  to[kPageCountOffset] = from.count;
  putInt32(to + kPageLeftChildOffset, from.leftChild);
  for (int i = 0; i < kMaxItems; ++i) {
    unsigned char* it = to + kPageFirstItemOffset + i * itemSize(k);
    const IndexItem& src = from.items[static_cast<std::size_t>(i)];
    putInt32(it + kItemRecordOffset, src.recordNumber);
    putInt32(it + kItemChildOffset, src.child);
    it[kItemKeyOffset] = src.key.length;
    std::memcpy(it + kItemKeyOffset + 1, src.key.text, static_cast<std::size_t>(k));
  }
}

void Engine::decodePage(const KeyIndex& index, const unsigned char* from, IndexPage& into) const {
  const int k = index.keyLength_;
  if (k == kMaxKeyLength) {
    std::memcpy(&into, from, sizeof into);
    return;
  }
  into.count = from[kPageCountOffset];
  into.leftChild = getInt32(from + kPageLeftChildOffset);
  for (int i = 0; i < kMaxItems; ++i) {
    const unsigned char* it = from + kPageFirstItemOffset + i * itemSize(k);
    IndexItem& dst = into.items[static_cast<std::size_t>(i)];
    dst.recordNumber = getInt32(it + kItemRecordOffset);
    dst.child = getInt32(it + kItemChildOffset);
    dst.key.length = it[kItemKeyOffset];
    std::memcpy(dst.key.text, it + kItemKeyOffset + 1, static_cast<std::size_t>(k));
    std::memset(dst.key.text + k, 0, static_cast<std::size_t>(kMaxKeyLength - k));
  }
}

void Engine::readPage(KeyIndex& index, std::int32_t page, IndexPage& into) {
  // A page on disk comes from the file mapped into memory where it can.
  RecordFile& file = index.file_;
  const bool mapped =
      page >= 1 && mapFor(file, (static_cast<std::uint64_t>(page) + 1) * file.recordLength_);
  if (index.keyLength_ == kMaxKeyLength) {
    // Straight into the page; the work buffer gets its bytes as a step.
    if (mapped) copyMapped(file, page, 1, &into);
    else ReadRecord(file, page, &into);
    pageStepBytes(index, into);
  } else {
    if (mapped) copyMapped(file, page, 1, workBuffer());
    else ReadRecord(file, page, workBuffer());
    decodePage(index, scratch_.data(), into);
  }
  if (into.count > kMaxItems) fatal(kStatusBadPageCount);
}

void Engine::preloadPages(KeyIndex& index) {
  // When an opened index wants its first page, as many of its pages as the
  // memory for kept pages has room for are read in a few large reads,
  // rather than page by page later.
  // Only pages on disk are read, and a page the index already holds in
  // memory keeps that image: it may be newer than the one on disk.
  RecordFile& file = index.file_;
  const std::size_t length = file.recordLength_;
  const auto slots = static_cast<std::size_t>(std::max(file.slotCount_, 1));
  const std::size_t onDisk = static_cast<std::size_t>(file.diskSize_ / length);
  // A file mapped into memory needs no pages read ahead: each is copied from
  // the mapping when it is wanted.
  if (mapFor(file, static_cast<std::uint64_t>(onDisk) * length)) return;
  const std::size_t room = keptLimit_ > keptCount_ ? keptLimit_ - keptCount_ : 0;
  const std::size_t pages = std::min({slots, std::max<std::size_t>(onDisk, 1)}) - 1;
  const std::size_t wanted = std::min(pages, room);
  if (wanted == 0) return;
  std::vector<unsigned char> run(kRunPages * length);
  for (std::size_t first = 1; first <= wanted;) {
    const std::size_t n = std::min(kRunPages, wanted - first + 1);
    ReadRecords(file, static_cast<RecordNumber>(first), n, run.data());
    for (std::size_t i = 0; i < n; ++i) {
      const auto page = static_cast<std::int32_t>(first + i);
      if (holdsPage(index, page)) continue;
      std::unique_ptr<IndexPage> image = sparePage();
      decodePage(index, run.data() + i * length, *image);
      keepPage(index, page, image, false);
      giveBackPage(std::move(image));
    }
    first += n;
  }
}

bool Engine::holdsPage(const KeyIndex& index, std::int32_t page) const {
  for (const PageBuffer& b : cache_) {
    if (b.owner == &index && b.pageNumber == page) return true;
  }
  const auto p = static_cast<std::size_t>(page);
  return p < index.keptSlot_.size() && index.keptSlot_[p] >= 0;
}

void Engine::writePageBytes(KeyIndex& index, std::int32_t page, const IndexPage& contents) {
  // Past the work buffer: its bytes stay as the page steps left them.
  const std::size_t length = index.file_.recordLength_;
  if (runBuffer_.size() < length) runBuffer_.resize(length);
  encodePage(index, contents, runBuffer_.data());
  putBytes(index.file_, runBuffer_.data(), length, static_cast<std::uint64_t>(page) * length);
}

void Engine::writeUnwrittenPages(KeyIndex& index) {
  // The changed pages of the index, in page order.
  std::vector<std::pair<std::int32_t, const IndexPage*>> pages;
  for (PageBuffer& b : cache_) {
    if (b.owner == &index && b.unwritten) pages.emplace_back(b.pageNumber, b.image.get());
  }
  for (std::size_t page = 0; page < index.keptSlot_.size(); ++page) {
    const std::int32_t slot = index.keptSlot_[page];
    if (slot >= 0 && kept_[static_cast<std::size_t>(slot)].unwritten) {
      pages.emplace_back(static_cast<std::int32_t>(page), kept_[static_cast<std::size_t>(slot)].image.get());
    }
  }
  if (pages.empty()) return;
  std::sort(pages.begin(), pages.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  RecordFile& file = index.file_;
  const std::size_t length = file.recordLength_;
  // All the space a growing file needs is taken before the first page is
  // written: a flush that the disk cannot take writes nothing.
  const std::uint64_t end = (static_cast<std::uint64_t>(pages.back().first) + 1) * length;
  if (!reserve(file, end)) {
    noSpace_ = true;
    fatal(kStatusWriteFailed);
  }
  runBuffer_.resize(kRunPages * length);
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t n = 0;
    while (i + n < pages.size() && n < kRunPages &&
           pages[i + n].first == pages[i].first + static_cast<std::int32_t>(n)) {
      encodePage(index, *pages[i + n].second, runBuffer_.data() + n * length);
      ++n;
    }
    putBytes(file, runBuffer_.data(), n * length, static_cast<std::uint64_t>(pages[i].first) * length);
    i += n;
  }
  for (PageBuffer& b : cache_) {
    if (b.owner == &index) b.unwritten = false;
  }
  for (const std::int32_t slot : index.keptSlot_) {
    if (slot >= 0) kept_[static_cast<std::size_t>(slot)].unwritten = false;
  }
}

// ---- the buffers ----

void Engine::registerIndex(KeyIndex& index) {
  index.engine_ = this;
  if (std::find(indexes_.begin(), indexes_.end(), &index) == indexes_.end()) {
    indexes_.push_back(&index);
  }
}

void Engine::detachIndex(KeyIndex& index) {
  for (PageBuffer& b : cache_) {
    if (b.owner == &index) {
      b.owner = nullptr;
      b.dirty = b.unwritten = b.filled = false;
    }
  }
  forgetKeptPages(index);
  indexes_.erase(std::remove(indexes_.begin(), indexes_.end(), &index), indexes_.end());
  index.engine_ = nullptr;
}

void Engine::setBuildOnly(KeyIndex& index, bool on) { index.buildOnly_ = on; }

void Engine::touch(int bufferIndex) {
  auto it = std::find(useOrder_.begin(), useOrder_.end(), bufferIndex);
  std::rotate(it, it + 1, useOrder_.end());
}

void Engine::evict(PageBuffer& buffer) {
  KeyIndex* owner = buffer.owner;
  buffer.owner = nullptr;
  if (owner != nullptr) {
    // A changed page leaving the buffers was written through the work
    // buffer; the work buffer gets those bytes, the file gets them later.
    if (buffer.dirty) pageStepBytes(*owner, buffer.page());
    if (buffer.filled) keepPage(*owner, buffer.pageNumber, buffer.image, buffer.unwritten);
  }
  if (buffer.image == nullptr) buffer.image = sparePage();
  buffer.dirty = buffer.unwritten = buffer.filled = false;
}

Engine::PageBuffer& Engine::GetPage(KeyIndex& index, std::int32_t page) {
  if (index.engine_ != this) registerIndex(index);
  // The page used last (a step to the next key mostly stays on it): using
  // it again leaves the use order as it is.
  PageBuffer& last = cache_[static_cast<std::size_t>(useOrder_[kCachePages - 1])];
  if (last.owner == &index && last.pageNumber == page) return last;
  for (int b = 0; b < kCachePages; ++b) {
    PageBuffer& buf = cache_[static_cast<std::size_t>(b)];
    if (buf.owner == &index && buf.pageNumber == page) {
      touch(b);
      return buf;
    }
  }
  if (page < 1 || page >= index.file_.slotCount_) fatal(kStatusBadPageNumber);
  if (index.preloadDue_) {
    index.preloadDue_ = false;
    preloadPages(index);
  }
  const int b = useOrder_[0];
  PageBuffer& buf = cache_[static_cast<std::size_t>(b)];
  evict(buf);
  bool unwritten = false;
  if (takeKeptPage(index, page, buf.image, unwritten)) {
    pageStepBytes(index, buf.page());  // the work buffer as the read left it
    if (buf.page().count > kMaxItems) fatal(kStatusBadPageCount);
  } else {
    readPage(index, page, buf.page());
  }
  buf.owner = &index;
  buf.pageNumber = page;
  buf.dirty = false;
  buf.unwritten = unwritten;
  buf.filled = true;
  touch(b);
  return buf;
}

Engine::PageBuffer& Engine::NewPage(KeyIndex& index) {
  if (index.engine_ != this) registerIndex(index);
  // An index opened empty gets its first page here, not from GetPage: its
  // pages on disk (free ones) are read ahead now, before any page of it is
  // in memory, as GetPage would have done.
  if (index.preloadDue_) {
    index.preloadDue_ = false;
    preloadPages(index);
  }
  const int b = useOrder_[0];
  PageBuffer& buf = cache_[static_cast<std::size_t>(b)];
  evict(buf);
  const RecordNumber n = AllocateRecord(index.file_);
  if (n > kMaxIndexPages) fatal(kStatusIndexFull);
  forgetKeptPage(index, n);  // a page both in the tree and free (damage) is read no more
  buf.page() = IndexPage{};
  buf.owner = &index;
  buf.pageNumber = n;
  buf.dirty = buf.unwritten = buf.filled = false;
  touch(b);
  return buf;
}

void Engine::MarkPageDirty(PageBuffer& buffer) {
  buffer.dirty = buffer.unwritten = buffer.filled = true;
  ++changeCount_;
}

void Engine::ReleasePage(PageBuffer& buffer) {
  KeyIndex* owner = buffer.owner;
  buffer.owner = nullptr;
  buffer.dirty = buffer.unwritten = buffer.filled = false;
  if (owner != nullptr) FreeRecord(owner->file_, buffer.pageNumber);
}

void Engine::FlushPages(KeyIndex& index) {
  writeUnwrittenPages(index);
  for (PageBuffer& buf : cache_) {
    if (buf.owner == &index) evict(buf);
  }
  index.file_.rootPage_ = index.root_;
}

}  // namespace plattero::storage
