/*
 * Tests whether a card file's .DAT, .MUS and .TAG files agree with each other, opening them
 * read-only and gathering German messages in a CheckReport. The data file comes first, because the
 * later comparisons need its free-list flags and the mark and matchCode of its records. Each index
 * is then loaded whole and walked as a tree into a list of keys with record numbers, and these
 * lists are compared with the records and with each other. Both index scans use the same page
 * buffer, flags and walk state, so they must run one after the other. An inconsistency becomes a
 * finding and checking goes on as far as it can, while a failed read ends the run with the report
 * marked unreadable.
 */
#include "exchange/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/full_io.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/index_format.h"
#include "storage/record_format.h"

namespace plattero::exchange {
namespace {

namespace st = plattero::storage;

// Also the size of the header, which fills slot 0 of the data file; record n therefore starts at n
// * kDataLength and real records count from 1.
constexpr int kDataLength = st::kCardRecordLength;
constexpr int kPageLength = st::pageLength(st::kCardKeyLength);
constexpr int kItemSize = st::itemSize(st::kCardKeyLength);

// Reads four bytes, lowest first, without needing p to be aligned: 01 02 00 00 gives 513 and FF FF
// FF FF gives -1. Each byte is widened to unsigned before the shift, since a top byte of 80 or
// more would otherwise be shifted into the sign bit of an int.
std::int32_t int32At(const unsigned char* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::string quoted(const std::string& key) { return "\"" + key + "\""; }
std::string num(long long n) { return std::to_string(n); }

// A file opened read-only, closed by the destructor.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile() {
    // fd_ is still -1 when open was not called or failed in ::open. When open fails later, at
    // fstat or the file type, the descriptor is already held and is closed here.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor and close it a second time.
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // 0, or the program's error number of the failed open (2: missing).
  // Only a plain file is read: a named pipe is opened without waiting for
  // a writer, and refused like a device or a folder.
  int open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return platform::dosErrorFromErrno(errno);
    struct stat s {};
    if (::fstat(fd_, &s) != 0) return platform::dosErrorFromErrno(errno);
    if (!S_ISREG(s.st_mode)) return platform::kDosAccessDenied;
    // The size is taken once, here. Slot and page counts derive from it, so a file that shrinks
    // during the check shows up as a failed read.
    size_ = static_cast<std::uint64_t>(s.st_size);
    return 0;
  }
  std::uint64_t size() const { return size_; }
  // Reads exactly n bytes at the offset; false when they are not all there.
  bool read(std::uint64_t offset, void* buffer, std::size_t n) const {
    return platform::readFully(fd_, buffer, n, static_cast<off_t>(offset));
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The header fields that data and index files have in common in layout; rootPage is used for index
// files only, where 0 stands for an empty tree.
struct Header {
  std::int32_t freeHead = st::kNoRecord;
  std::int32_t freeCount = 0;
  std::int32_t rootPage = 0;
  std::uint16_t recordLength = 0;
};

// Does no bounds check: p must point to a complete header, which both callers ensure by testing
// the file size first. The values are taken as they stand and judged by the callers.
Header parseHeader(const unsigned char* p) {
  Header h;
  h.freeHead = int32At(p + st::kHeaderFreeHeadOffset);
  h.freeCount = int32At(p + st::kHeaderFreeCountOffset);
  h.rootPage = int32At(p + st::kHeaderRootPageOffset);
  h.recordLength = static_cast<std::uint16_t>(p[st::kHeaderRecordLengthOffset] |
                                              p[st::kHeaderRecordLengthOffset + 1] << 8);
  return h;
}

class Checker {
 public:
  explicit Checker(const std::string& base) : base_(base) {
    const std::size_t slash = base.find_last_of('/');
    shown_ = slash == std::string::npos ? base : base.substr(slash + 1);
  }

  // Can be called once per Checker, since the report is moved out on every return.
  CheckReport run() {
    if (!checkData()) return std::move(report_);
    // A false result has two meanings: the index is unusable but the reason is a finding, or a
    // read failed. Only report_.readable tells them apart, hence the test after each scan.
    const bool haveIndex = scanIndex(base_ + ".MUS", shown_ + ".MUS", cardIndex_);
    if (!report_.readable) return std::move(report_);
    if (haveIndex && dataUsable_) crossCheckCards();
    const bool haveMarks = scanIndex(base_ + ".TAG", shown_ + ".TAG", markIndex_);
    if (!report_.readable) return std::move(report_);
    // Marks are looked up in the card index, so both trees are needed. The data file is not
    // required here; checkMarks leaves out the part that depends on it.
    if (haveMarks && haveIndex) checkMarks();
    // These count the keys met in the walks, repeated ones included, and are 0 for an index that
    // could not be walked.
    report_.cards = static_cast<int>(cardIndex_.keys.size());
    report_.marked = static_cast<int>(markIndex_.keys.size());
    return std::move(report_);
  }

 private:
  struct RecordHead {
    std::string mark;        // the mark field's text
    std::string matchCode;   // the matchCode field's text
    bool looksFree = false;  // byte 3 is 00 or FF: a free-list link is there
  };

  // keys keeps duplicates and the walk order, which gives the findings a stable order; byKey
  // serves the lookups and holds one record number per key.
  struct IndexScan {
    std::vector<std::pair<std::string, std::int32_t>> keys;  // key order as walked
    std::unordered_map<std::string, std::int32_t> byKey;     // first record number of each key
  };

  void finding(const std::string& file, const std::string& text) {
    report_.findings.push_back(file + ": " + text);
  }

  // Unlike finding, this ends the check: run returns as soon as it sees readable set to false.
  void unreadable(std::string text) {
    report_.readable = false;
    report_.unreadable = std::move(text);
  }

  // Walks the free list of a record file with `slots` slots. Returns the
  // free flags; `intact` tells whether the whole chain could be followed.
  template <typename ReadLink>
  std::vector<char> walkFreeList(const Header& h, std::int32_t slots, const std::string& file,
                                 ReadLink readLink, bool& intact) {
    // One flag per slot, with slot 0 for the header. When the chain breaks, the flags set so far
    // are still returned, so callers must consult intact before concluding that an unflagged slot
    // is in use.
    std::vector<char> free(static_cast<std::size_t>(std::max(slots, 0)), 0);
    intact = true;
    // Slot 0 cannot be free, so a file of 5 slots has at most 4 free records and a count of 5 is
    // reported. The chain is followed all the same, because its flags are useful even if the count
    // is wrong.
    if (h.freeCount < 0 || h.freeCount >= std::max(slots, 1)) {
      finding(file, "der Kopfsatz nennt " + num(h.freeCount) +
                        " freie Datens\x84tze, die Datei hat nur " + num(std::max(slots - 1, 0)));
      intact = false;
    }
    std::int32_t n = h.freeHead;
    std::int32_t previous = 0;  // 0: the header
    std::int32_t steps = 0;
    while (n != st::kNoRecord) {
      const std::string from = previous == 0 ? "im Kopfsatz" : "in Datensatz " + num(previous);
      // Must come before the flag lookup, which uses n as an index.
      if (n < 1 || n >= slots) {
        finding(file, "die Freiliste verweist " + from + " auf Datensatz " + num(n) +
                          ", den es nicht gibt");
        intact = false;
        return free;
      }
      // The flags also detect loops. As each pass either sets a new flag or returns, the walk ends
      // after at most slots - 1 steps.
      if (free[static_cast<std::size_t>(n)]) {
        finding(file, "die Freiliste l\x84uft " + from + " im Kreis (Datensatz " + num(n) +
                          " kommt zweimal vor)");
        intact = false;
        return free;
      }
      free[static_cast<std::size_t>(n)] = 1;
      ++steps;
      previous = n;
      std::int32_t next = 0;
      if (!readLink(n, next)) {
        finding(file, "Datensatz " + num(n) + " der Freiliste ist nicht lesbar");
        intact = false;
        return free;
      }
      n = next;
    }
    // Skipped when the header's count was already reported as impossible, so that one wrong number
    // does not yield two findings.
    if (intact && steps != h.freeCount) {
      finding(file, "die Freiliste hat " + num(steps) + " Eintr\x84ge, der Kopfsatz nennt " +
                        num(h.freeCount));
      intact = false;
    }
    return free;
  }

  // ---- data file ----

  bool checkData() {
    const std::string path = base_ + ".DAT";
    const std::string file = shown_ + ".DAT";
    ReadOnlyFile dat;
    if (const int err = dat.open(path); err != 0) {
      // A missing data file is worded by what else exists: without .MUS and .TAG the card file as
      // a whole does not exist, otherwise only its data file is gone.
      if (err == platform::kDosFileNotFound && !platform::fileExists(base_ + ".MUS") &&
          !platform::fileExists(base_ + ".TAG")) {
        unreadable("Die Kartei " + shown_ + " gibt es nicht (keine Datei " + file + ").");
      } else if (err == platform::kDosFileNotFound) {
        unreadable("Die Datendatei " + file + " fehlt; ohne sie sind die Karten nicht lesbar.");
      } else {
        unreadable("Die Datendatei " + file + " ist nicht lesbar (Fehler " + num(err) + ").");
      }
      return false;
    }
    // Returns true although nothing was read: dataUsable_ stays false, so the index files are
    // still walked but no key is compared with a record.
    if (dat.size() < static_cast<std::uint64_t>(kDataLength)) {
      finding(file, "die Datei ist " + num(static_cast<long long>(dat.size())) +
                        " Bytes lang, zu kurz f\x81r ihren Kopfsatz (" + num(kDataLength) +
                        " Bytes); Schl\x81ssel und Datens\x84tze werden nicht verglichen");
      return true;
    }
    std::vector<unsigned char> header(kDataLength);
    if (!dat.read(0, header.data(), header.size())) {
      unreadable("Die Datendatei " + file + " ist nicht lesbar.");
      return false;
    }
    const Header h = parseHeader(header.data());
    if (h.recordLength != kDataLength)
      finding(file, "der Kopfsatz nennt die Satzl\x84nge " + num(h.recordLength) + " statt " +
                        num(kDataLength));
    if (dat.size() % kDataLength != 0)
      finding(file, "die Dateil\x84nge " + num(static_cast<long long>(dat.size())) +
                        " ist kein Vielfaches von " + num(kDataLength) +
                        " (der letzte Datensatz ist unvollst\x84ndig)");
    // Rounds down and counts the header: a file four and a half records long has 4 slots, the
    // header and records 1 to 3. The incomplete tail is reported above and otherwise ignored.
    const std::uint64_t slots64 = dat.size() / kDataLength;
    // Record numbers are 32-bit signed, so this must be settled before the cast below.
    if (slots64 > static_cast<std::uint64_t>(INT32_MAX)) {
      finding(file, "die Datei ist zu gro\xE1 f\x81r eine Kartei");
      return true;
    }
    dataSlots_ = static_cast<std::int32_t>(slots64);
    dataFree_ = walkFreeList(
        h, dataSlots_, file,
        [&](std::int32_t n, std::int32_t& next) {
          // A free record holds the number of the next free one in its first four bytes, over the
          // mark field and the start of matchCode.
          unsigned char link[4];
          if (!dat.read(static_cast<std::uint64_t>(n) * kDataLength, link, 4)) return false;
          next = int32At(link);
          return true;
        },
        dataFreeIntact_);
    if (!readHeads(dat, file)) return false;
    // Set last, because it vouches for dataFree_ and heads_ being filled for every slot; code that
    // indexes them by record number relies on it.
    dataUsable_ = true;
    return true;
  }

  // The mark and matchCode fields of every record, in one pass.
  bool readHeads(const ReadOnlyFile& dat, const std::string& file) {
    constexpr std::size_t kHeadBytes = offsetof(st::CardRecord, artist);
    constexpr std::int32_t kChunk = 1024;
    // Indexed by record number. Entry 0 belongs to the header and stays empty.
    heads_.resize(static_cast<std::size_t>(dataSlots_));
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunk) * kDataLength);
    for (std::int32_t first = 1; first < dataSlots_; first += kChunk) {
      // The last chunk may be shorter: with 2000 slots the first pass reads records 1 to 1024 and
      // the second the 975 records 1025 to 1999.
      const std::int32_t count = std::min(kChunk, dataSlots_ - first);
      if (!dat.read(static_cast<std::uint64_t>(first) * kDataLength, buffer.data(),
                    static_cast<std::size_t>(count) * kDataLength)) {
        unreadable("Die Datendatei " + file + " ist nicht lesbar (Datensatz " + num(first) + ").");
        return false;
      }
      for (std::int32_t i = 0; i < count; ++i) {
        const unsigned char* r = buffer.data() + static_cast<std::size_t>(i) * kDataLength;
        // The offsets below are written out: mark length at 0, its character at 1, matchCode
        // length at 2, its text from 3. If the record layout changes, this stops the build instead
        // of letting wrong bytes be read.
        static_assert(kHeadBytes == 61);
        RecordHead& head = heads_[static_cast<std::size_t>(first + i)];
        // The length byte comes from the file and may be too large; limiting it to the field's
        // width keeps the text from running into the next field.
        head.mark.assign(reinterpret_cast<const char*>(r + 1), std::min<std::size_t>(r[0], 1));
        head.matchCode.assign(reinterpret_cast<const char*>(r + 3),
                              std::min<std::size_t>(r[2], st::kCardKeyLength));
        // Byte 3 is the first character of matchCode in a card but the highest byte of the link in
        // a free record: 00 for links below 16777216, FF for -1.
        head.looksFree = r[3] == 0x00 || r[3] == 0xFF;
      }
    }
    return true;
  }

  // ---- index files ----

  // Reads and walks an index file. False when there is no tree to compare
  // with (missing or unusable file; the reason is a finding).
  bool scanIndex(const std::string& path, const std::string& file, IndexScan& scan) {
    ReadOnlyFile f;
    if (const int err = f.open(path); err != 0) {
      if (err == platform::kDosFileNotFound) {
        finding(file, path.ends_with(".TAG")
                          ? "die Markierungsdatei fehlt (plattero legt sie beim \x99"
                            "ffnen neu an)"
                          : "die Indexdatei fehlt (plattero-restore baut sie neu auf)");
        return false;
      }
      unreadable("Die Datei " + file + " ist nicht lesbar (Fehler " + num(err) + ").");
      return false;
    }
    if (f.size() < static_cast<std::uint64_t>(kPageLength)) {
      finding(file, "die Datei ist " + num(static_cast<long long>(f.size())) +
                        " Bytes lang, zu kurz f\x81r ihren Kopfsatz (" + num(kPageLength) +
                        " Bytes)");
      return false;
    }
    // Counts the header as page 0, which is why the limit is kMaxIndexPages + 1 and the message
    // subtracts 1.
    std::uint64_t pages64 = f.size() / kPageLength;
    if (pages64 > static_cast<std::uint64_t>(st::kMaxIndexPages) + 1) {
      finding(file, "die Datei hat " + num(static_cast<long long>(pages64 - 1)) +
                        " Seiten, h\x94"
                        "chstens " +
                        num(st::kMaxIndexPages) + " sind m\x94glich");
      // Caps the memory used. References to pages beyond the cap are then reported as pointing to
      // pages that do not exist.
      pages64 = static_cast<std::uint64_t>(st::kMaxIndexPages) + 1;
    }
    // The whole index stays in memory during the walk, so the page pointers held by walk remain
    // valid through its recursion.
    pages_.assign(static_cast<std::size_t>(pages64) * kPageLength, 0);
    if (!f.read(0, pages_.data(), pages_.size())) {
      unreadable("Die Datei " + file + " ist nicht lesbar.");
      return false;
    }
    const Header h = parseHeader(pages_.data());
    // Stricter than for the data file, where a wrong record length is only reported: here no page
    // is interpreted and there is no tree to compare with.
    if (h.recordLength != kPageLength) {
      finding(file, "der Kopfsatz nennt die Seitenl\x84nge " + num(h.recordLength) + " statt " +
                        num(kPageLength) +
                        "; die Seiten werden nicht gepr\x81"
                        "ft");
      return false;
    }
    if (f.size() % kPageLength != 0)
      finding(file, "die Dateil\x84nge " + num(static_cast<long long>(f.size())) +
                        " ist kein Vielfaches von " + num(kPageLength) +
                        " (die letzte Seite ist unvollst\x84ndig)");
    slots_ = static_cast<std::int32_t>(pages64);
    bool freeIntact = true;
    free_ = walkFreeList(
        h, slots_, file,
        [&](std::int32_t n, std::int32_t& next) {
          // Cannot fail, as the page is in memory and walkFreeList has checked n before asking for
          // its link.
          next = int32At(page(n));
          return true;
        },
        freeIntact);
    // From here to havePrevious_ the state of the walk is reset; values left from the .MUS scan
    // would distort the order and depth checks of the .TAG scan.
    visited_.assign(static_cast<std::size_t>(slots_), 0);
    file_ = file;
    scan_ = &scan;
    leafDepth_ = 0;
    havePrevious_ = false;
    if (h.rootPage != 0) walk(h.rootPage, 1, 0, true);
    // Must follow the walk, which sets the visited flags this relies on.
    reportOrphans(freeIntact);
    return true;
  }

  // Does no range check; n must be from 0 to slots_ - 1.
  const unsigned char* page(std::int32_t n) const {
    return pages_.data() + static_cast<std::size_t>(n) * kPageLength;
  }

  // In-order walk of the tree below page p (reached from page `parent`,
  // 0 for the header).
  void walk(std::int32_t p, int depth, std::int32_t parent, bool isRoot) {
    const std::string from = parent == 0 ? "der Kopfsatz" : "Seite " + num(parent);
    // The range test comes first because the next two tests index by p. A reference rejected here
    // or below is not followed, so pages reachable only through it may later appear as orphans.
    if (p < 1 || p >= slots_) {
      finding(file_, from + " verweist auf Seite " + num(p) + ", die es nicht gibt");
      return;
    }
    if (free_[static_cast<std::size_t>(p)]) {
      finding(file_, from + " verweist auf Seite " + num(p) + ", die in der Freiliste steht");
      return;
    }
    // Stops loops and also keeps a subtree referenced from two places from adding its keys twice.
    if (visited_[static_cast<std::size_t>(p)]) {
      finding(file_, from + " verweist auf Seite " + num(p) + ", die schon erreicht war");
      return;
    }
    // Set before the page's content is examined, so a page rejected below for its depth or count
    // is not reported again as an orphan.
    visited_[static_cast<std::size_t>(p)] = 1;
    // Also bounds the recursion in a damaged file.
    if (depth > st::kMaxTreeDepth) {
      finding(file_, "der Baum ist bei Seite " + num(p) + " tiefer als " + num(st::kMaxTreeDepth) +
                         " Ebenen");
      return;
    }
    const unsigned char* b = page(p);
    const int count = b[st::kPageCountOffset];
    // Later loops trust count, so it must be checked before item is used; too large a value would
    // lead past the end of the page.
    if (count > st::kMaxItems) {
      finding(file_, "Seite " + num(p) + " nennt " + num(count) +
                         " Eintr\x84ge, h\x94"
                         "chstens " +
                         num(st::kMaxItems));
      return;
    }
    if (isRoot && count == 0) finding(file_, "die Wurzelseite " + num(p) + " ist leer");
    // The root is exempt from the minimum, since a small tree may have few keys.
    if (!isRoot && count < st::kMinItems)
      finding(file_, "Seite " + num(p) + " h\x84lt nur " + num(count) +
                         " Eintr\x84ge, mindestens " + num(st::kMinItems));
    // A page has one child to the left of its items and one after each item.
    const std::int32_t left = int32At(b + st::kPageLeftChildOffset);
    int children = left != 0 ? 1 : 0;
    for (int i = 0; i < count; ++i)
      if (int32At(item(b, i) + st::kItemChildOffset) != 0) ++children;
    const bool leaf = children == 0;
    // An inner page with 3 items must have 4 children and a leaf has none; 1 to 3 children mean a
    // mixture. Such a page is still walked, skipping the children that are absent.
    if (!leaf && children != count + 1)
      finding(file_, "Seite " + num(p) + " ist teils Blatt, teils innere Seite");
    if (leaf) {
      // The first leaf reached sets the level expected of the others; 0 means none was seen yet,
      // as depth starts at 1.
      if (leafDepth_ == 0) leafDepth_ = depth;
      if (depth != leafDepth_)
        finding(file_, "das Blatt " + num(p) + " steht in Ebene " + num(depth) +
                           ", die anderen in Ebene " + num(leafDepth_));
    }
    // Left subtree first, then each item followed by the subtree behind it: this visits the keys
    // of a sound tree in ascending order.
    if (left != 0) walk(left, depth + 1, p, false);
    for (int i = 0; i < count; ++i) {
      const unsigned char* it = item(b, i);
      const int length = it[st::kItemKeyOffset];
      if (length > st::kCardKeyLength)
        finding(file_, "Seite " + num(p) + ", Eintrag " + num(i + 1) + ": Schl\x81ssell\x84nge " +
                           num(length) +
                           ", h\x94"
                           "chstens " +
                           num(st::kCardKeyLength));
      // An excessive length is reported above but cut here, so the rest of the item can still be
      // used.
      std::string key(reinterpret_cast<const char*>(it + st::kItemKeyOffset + 1),
                      static_cast<std::size_t>(std::min(length, st::kCardKeyLength)));
      // previous_ carries over from page to page, so order is checked across the whole tree.
      // std::string compares bytes as unsigned, which puts an umlaut such as 84 after z.
      if (havePrevious_ && !(previous_ < key))
        finding(file_, "Seite " + num(p) + ": der Schl\x81ssel " + quoted(key) +
                           (previous_ == key ? " steht zweimal im Index"
                                             : " steht nicht in aufsteigender Folge (nach " +
                                                   quoted(previous_) + ")"));
      previous_ = key;
      havePrevious_ = true;
      const std::int32_t record = int32At(it + st::kItemRecordOffset);
      // emplace leaves an existing entry alone, so the first record number wins for a repeated
      // key. It has to precede the next line, which moves key away.
      scan_->byKey.emplace(key, record);
      scan_->keys.emplace_back(std::move(key), record);
      const std::int32_t child = int32At(it + st::kItemChildOffset);
      if (child != 0) walk(child, depth + 1, p, false);
    }
  }

  static const unsigned char* item(const unsigned char* b, int i) {
    return b + st::kPageFirstItemOffset + static_cast<std::size_t>(i) * kItemSize;
  }

  // Pages that are neither in the tree nor in the free list are lost to
  // both: a run that ended without closing the index leaves them.
  void reportOrphans(bool freeIntact) {
    if (!freeIntact) return;  // with a broken free list every page would count
    std::vector<std::int32_t> lost;
    for (std::int32_t p = 1; p < slots_; ++p)
      if (!visited_[static_cast<std::size_t>(p)] && !free_[static_cast<std::size_t>(p)])
        lost.push_back(p);
    if (lost.empty()) return;
    std::string list;
    // Names at most ten pages: for 12 lost pages the message gives the count 12, ten numbers and
    // an ellipsis.
    for (std::size_t i = 0; i < lost.size() && i < 10; ++i) list += (i ? ", " : "") + num(lost[i]);
    if (lost.size() > 10) list += ", ...";
    finding(file_, num(static_cast<long long>(lost.size())) +
                       (lost.size() == 1 ? " Seite geh\x94rt" : " Seiten geh\x94ren") +
                       " weder zum Baum noch zur Freiliste (" + list + ")");
  }

  // ---- keys against records ----

  bool isFreeRecord(std::int32_t n) const { return dataFree_[static_cast<std::size_t>(n)] != 0; }

  // Compares in both directions: first from each key to its record, then from each record back to
  // the index. The second pass finds cards that no key leads to, which the first cannot see.
  void crossCheckCards() {
    const std::string file = shown_ + ".MUS";
    for (const auto& [key, n] : cardIndex_.keys) {
      // The tests build on each other: the number must exist before its flag is read, and only a
      // record not known to be free is compared by its text.
      if (n < 1 || n >= dataSlots_) {
        finding(file, "der MatchCode " + quoted(key) + " verweist auf Datensatz " + num(n) +
                          ", den es nicht gibt");
      } else if (isFreeRecord(n)) {
        finding(file, "der MatchCode " + quoted(key) + " verweist auf Datensatz " + num(n) +
                          ", der gel\x94scht ist (Freiliste)");
      } else if (heads_[static_cast<std::size_t>(n)].matchCode != key) {
        const RecordHead& head = heads_[static_cast<std::size_t>(n)];
        finding(file,
                "der MatchCode " + quoted(key) + " verweist auf Datensatz " + num(n) +
                    (head.looksFree ? ", der gel\x94scht aussieht"
                                    : ", der die Karte " + quoted(head.matchCode) + " h\x84lt"));
      }
    }
    const std::string dataFile = shown_ + ".DAT";
    for (std::int32_t n = 1; n < dataSlots_; ++n) {
      if (isFreeRecord(n)) continue;
      const RecordHead& head = heads_[static_cast<std::size_t>(n)];
      const auto it = cardIndex_.byKey.find(head.matchCode);
      // The record number must match as well as the key. If records 7 and 9 both hold "X1" and the
      // index names 7, record 9 is reported as unreachable with a pointer to 7.
      if (it != cardIndex_.byKey.end() && it->second == n) continue;
      if (head.looksFree) {
        // Freed by a run whose header never reached the disk; with a broken
        // free list nothing can be said about it.
        if (dataFreeIntact_)
          finding(dataFile, "Datensatz " + num(n) +
                                " sieht gel\x94scht aus, steht aber nicht in der Freiliste");
        continue;
      }
      if (it == cardIndex_.byKey.end()) {
        finding(dataFile, "Datensatz " + num(n) + " (" + quoted(head.matchCode) +
                              ") ist \x81"
                              "ber keinen MatchCode erreichbar");
      } else {
        finding(dataFile, "Datensatz " + num(n) + " (" + quoted(head.matchCode) +
                              ") ist \x81"
                              "ber keinen MatchCode erreichbar; der MatchCode verweist auf "
                              "Datensatz " +
                              num(it->second));
      }
    }
  }

  // ---- the mark file ----

  void checkMarks() {
    const std::string file = shown_ + ".TAG";
    // Needs only the two indexes, so marks of unknown cards and differing record numbers are found
    // even when the data file was unusable.
    for (const auto& [key, n] : markIndex_.keys) {
      const auto it = cardIndex_.byKey.find(key);
      if (it == cardIndex_.byKey.end()) {
        finding(file, "die Markierung " + quoted(key) + " nennt keine Karte der Kartei");
      } else if (it->second != n) {
        finding(file, "die Markierung " + quoted(key) + " verweist auf Datensatz " + num(n) +
                          ", der MatchCode auf Datensatz " + num(it->second));
      }
    }
    if (!dataUsable_) return;
    for (const auto& [key, n] : cardIndex_.keys) {
      // Keys without a live record were reported by crossCheckCards; skipping them avoids a second
      // message and keeps the lookup in range.
      if (n < 1 || n >= dataSlots_ || isFreeRecord(n)) continue;
      const RecordHead& head = heads_[static_cast<std::size_t>(n)];
      if (head.matchCode != key) continue;  // reported above
      // A mark is stored twice, as a key in the mark file and as "*" in the record; either one
      // without the other is a finding.
      const bool marked = markIndex_.byKey.count(key) != 0;
      if (marked && head.mark != "*") {
        finding(file, "die Karte " + quoted(key) +
                          " ist markiert, ihr Markierungsfeld h\x84lt aber nicht \"*\"");
      } else if (!marked && head.mark == "*") {
        finding(file, "die Karte " + quoted(key) +
                          " tr\x84gt \"*\", steht aber nicht in der Markierungsdatei");
      }
    }
  }

  std::string base_;
  std::string shown_;  // base without its folder, for the messages
  CheckReport report_;

  // The data file.
  bool dataUsable_ = false;
  // Includes the header slot, so valid record numbers run from 1 to dataSlots_ - 1.
  std::int32_t dataSlots_ = 0;
  std::vector<char> dataFree_;
  bool dataFreeIntact_ = true;
  std::vector<RecordHead> heads_;

  // The index file being scanned.
  std::vector<unsigned char> pages_;
  std::int32_t slots_ = 0;
  std::vector<char> free_;
  std::vector<char> visited_;
  std::string file_;
  // Points to cardIndex_ or markIndex_, whichever the current scan fills; not owned.
  IndexScan* scan_ = nullptr;
  int leafDepth_ = 0;
  std::string previous_;
  bool havePrevious_ = false;

  IndexScan cardIndex_;
  IndexScan markIndex_;
};

}  // namespace

// base is the path without extension. The Checker lives for this call only, so nothing carries
// over between checks.
CheckReport checkCardFile(const std::string& base) { return Checker(base).run(); }

}  // namespace plattero::exchange
