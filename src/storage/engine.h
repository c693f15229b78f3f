// Engine: the storage engine's shared state and all its operations.
//
// One Engine per program, owned by the program context (a test makes a fresh
// one per case). It holds the state the whole engine shares: IoStatus, IoOk,
// the DataErrorHook with its in-fatal flag, the ScratchRecord, the page cache
// shared by every open KeyIndex (10 buffers, and the pages kept in memory
// beyond them within a budget; see page_cache.cpp), and FoundRecordNumber of
// the card layer. The handles (RecordFile, KeyIndex, CardFile) belong to the
// callers; the Engine must outlive every index handle it has opened.
//
// Writing: a record reaches its file when it is written (a card when it is
// stored); changed index pages and the headers reach their files at a flush
// or close. Every way out of a program closes its card file.
//
// Reporting: only opening files and creating a data file fail softly (IoOk
// false). Every other failure of a read, write, close or flush, every
// violated limit and every damage found in a file ends in FatalDataError,
// which shows the error window through the registered FatalPresenter, runs
// the DataErrorHook once and ends the program by throwing
// platform::ProgramExit{platform::kExitDataError}. Callers therefore never
// see a bad IoStatus after such an operation returns.
//
// Key arguments are the caller's variables (code page 437 bytes): every key
// operation first cuts the variable to the index's key length, and finds and
// steps write the key they reach back into it. Inserting or removing a key
// resets that index's cursor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/fatal_presenter.h"
#include "storage/index_format.h"
#include "storage/key_index.h"
#include "storage/record_file.h"

namespace plattero::storage {

// What the fatal path throws instead of ending the program while an
// Engine::FailureTrap is active: the status it would have shown.
struct StorageFailure {
  std::uint16_t status = 0;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- engine state ----

  // Engine start-up: clears the state and checks that the free memory is
  // enough for the page cache and the work buffer; ends in the fatal path
  // with 1005 when it is not.
  void startUp(std::uint64_t freeMemoryBytes);

  // Status of the last checked step; 0 = no error.
  std::uint16_t IoStatus() const { return ioStatus_; }
  // Outcome of the last operation (found, opened, added ...).
  bool IoOk() const { return ioOk_; }
  // The record number the last card find, step or add reached.
  RecordNumber FoundRecordNumber() const { return foundRecordNumber_; }
  // Grows with every record written and every index page changed in the
  // cache, in any file: a caller that remembers it after a flush knows
  // whether anything has changed since.
  std::uint64_t ChangeCount() const { return changeCount_; }

  // True when the last failed write found the disk full (or the quota
  // used up): IoStatus is then 101.
  bool failedForLackOfSpace() const { return noSpace_; }

  // For tests: the engine sees a disk with this many bytes left for its
  // files to grow into (nullopt: the real disk); growing beyond them fails
  // as on a full disk.
  void setFreeSpaceForTesting(std::optional<std::uint64_t> bytes) { testSpace_ = bytes; }

  // Replaces the commit of a flush (fsync of the file) for tests; returns
  // 0 or -1 with errno set, as fsync does. nullptr restores fsync.
  void setCommitForTesting(int (*commit)(int fd));

  // Registers the procedure the fatal path calls once after the window
  // (an empty function removes it).
  void SetDataErrorHook(std::function<void()> hook);
  // Sets the memory for index pages kept beyond the 10 page buffers: the
  // changed pages, and the others where their file is not mapped into
  // memory (page_cache.cpp); 0 keeps none (every changed page is written
  // when it leaves the buffers). Only how often the files are read and
  // written changes with it, never what they hold after a flush or close.
  void setPageMemory(std::size_t bytes);
  // The memory set by setPageMemory (the default at first).
  std::size_t pageMemory() const { return pageMemory_; }
  // Bytes that writing the changed index pages held in memory takes on disk
  // at most (every page counted whole): the disk-space guard adds them to
  // what a command needs.
  std::uint64_t unwrittenPageBytes() const;

  // Registers the presenter of the fatal window; nullptr selects the plain
  // presenter on standard error. The presenter must outlive the engine's use.
  void SetFatalPresenter(FatalPresenter* presenter);

  // The fatal path: shows the window with IoStatus, runs the DataErrorHook
  // (with the in-fatal flag set) and ends the program by throwing
  // platform::ProgramExit{platform::kExitDataError}. A fatal error while the
  // flag is set ends the program at once, without the window.
  [[noreturn]] void FatalDataError();
  // Sets IoStatus to the code and runs FatalDataError.
  [[noreturn]] void fatal(std::uint16_t status);

  // While one lives, the fatal path shows no window, runs no hook and does
  // not end the program: it throws StorageFailure{IoStatus}. For work on
  // files the caller made for itself (a rebuild under temporary names),
  // where a failure is a result to report, not the end of the run. The
  // caller catches it and drops its handles, which then write nothing.
  // Traps nest; not copyable.
  class FailureTrap {
   public:
    explicit FailureTrap(Engine& engine) : engine_(engine) { ++engine_.traps_; }
    ~FailureTrap() { --engine_.traps_; }
    FailureTrap(const FailureTrap&) = delete;
    FailureTrap& operator=(const FailureTrap&) = delete;

   private:
    Engine& engine_;
  };

  // ---- record files ----

  // Creates (or truncates) the file and writes the header. A file that
  // cannot be created gives IoOk false with IoStatus 0, and so does a name
  // that is a symbolic link or a file that is not plainly this user's own
  // (platform::createFile with ExistingEntry::Empty); a record length
  // outside 14..967 is fatal (1001, 1000).
  void CreateRecordFile(RecordFile& file, const std::string& name, int recordLength);
  // Opens an existing file and loads its header. A file that cannot be
  // opened gives IoOk false with IoStatus the system's code (2 = missing).
  // Fatal: record length out of range (1000, 1001), header unreadable (100),
  // more than 2^31 - 1 records (1013), stored length differs (1003), size
  // not a multiple of the length (1010), damaged free list (1009).
  void OpenRecordFile(RecordFile& file, const std::string& name, int recordLength);
  // Writes the header and closes the file.
  void CloseRecordFile(RecordFile& file);
  // Writes the header and commits the file to disk (fsync); stays open.
  void FlushRecordFile(RecordFile& file);
  // Reads record n into the buffer.
  // Requires: the buffer holds at least recordLength() bytes; n >= 1 for callers.
  void ReadRecord(RecordFile& file, RecordNumber n, void* buffer);
  // Writes the buffer as record n; writing past the end extends the file
  // (SlotCount counts the new size from the next open).
  // Requires: the buffer holds at least recordLength() bytes; n >= 1.
  void WriteRecord(RecordFile& file, RecordNumber n, const void* buffer);
  // Reads `count` records from `first` on in one read, as `count` calls of
  // ReadRecord would. Requires: the buffer holds count * recordLength() bytes.
  void ReadRecords(RecordFile& file, RecordNumber first, std::size_t count, void* buffer);
  // Writes `count` records from `first` on in one write, as `count` calls of
  // WriteRecord would. Requires: the buffer holds count * recordLength() bytes.
  void WriteRecords(RecordFile& file, RecordNumber first, std::size_t count, const void* buffer);
  // Takes the record freed last, or a new slot at the end; writes nothing.
  RecordNumber AllocateRecord(RecordFile& file);
  // AllocateRecord, then WriteRecord of the buffer there; returns the number.
  RecordNumber AddRecord(RecordFile& file, const void* buffer);
  // Puts record n at the head of the free list (writes only record n).
  // Requires: record n is in use.
  void FreeRecord(RecordFile& file, RecordNumber n);
  // Record slots including record 0.
  std::int32_t SlotCount(const RecordFile& file) const { return file.slotCount_; }
  // Records in use: SlotCount - freeCount - 1.
  std::int32_t LiveRecordCount(const RecordFile& file) const {
    return file.slotCount_ - file.freeCount_ - 1;
  }

  // ---- key indexes ----

  // Creates (truncates) an index file for keys of keyLength characters,
  // never through a link (as CreateRecordFile); a failure is fatal (the
  // system's code, or 1002 for a key length above 58).
  void CreateKeyIndex(KeyIndex& index, const std::string& name, int keyLength);
  // Opens an existing index; IoOk false (soft) when the file cannot be
  // opened. Fatal: 1002, 1004 (stored page length differs), and the damage
  // codes of OpenRecordFile.
  void OpenKeyIndex(KeyIndex& index, const std::string& name, int keyLength);
  // Writes back the cached pages and the header and closes the file.
  void CloseKeyIndex(KeyIndex& index);
  // Writes back the cached pages and the header and commits; stays open.
  void FlushKeyIndex(KeyIndex& index);
  // Resets the cursor (before the first and after the last key).
  void RewindCursor(KeyIndex& index);
  // Marks an index that is being built from nothing by inserts alone (the
  // new indexes of a rebuild): its pages then move between buffers, memory
  // and file without the work-buffer steps that only the leftover bytes of
  // freed records depend on. The file after the close is the same.
  // Requires: while it is set, no key is removed from this index and no
  // record of any file is freed through this engine.
  void setBuildOnly(KeyIndex& index, bool on);
  // Looks the key up. Found: IoOk true, recordNumber set, cursor on the key.
  // Absent: IoOk false, cursor on the largest smaller key or reset.
  bool FindExactKey(KeyIndex& index, RecordNumber& recordNumber, std::string& key);
  // Finds the smallest key not less than the given one; on success the key
  // variable and recordNumber hold it. Cursor on it, reset when there is none.
  bool FindKeyAtLeast(KeyIndex& index, RecordNumber& recordNumber, std::string& key);
  // Steps to the next key (from a reset cursor: the first); outputs set only
  // on success; the cursor is reset at the end.
  bool StepNext(KeyIndex& index, RecordNumber& recordNumber, std::string& key);
  // Steps to the previous key (from a reset cursor: the last).
  bool StepPrev(KeyIndex& index, RecordNumber& recordNumber, std::string& key);
  // Inserts the key with its record number; IoOk false when it is present
  // (index unchanged). Fatal 1011 before anything changes when the index
  // would need more than 32,767 page records. Resets the cursor.
  bool InsertKey(KeyIndex& index, RecordNumber recordNumber, std::string& key);
  // True when one more key fits into the index whatever the key: an insert
  // takes at most one new page per level and a new root, and an index file
  // holds at most 32,767 page records. Reads nothing and changes nothing;
  // commands ask it before they change anything, so that a card file at its
  // limit refuses a new key with a message instead of the fatal 1011.
  bool hasRoomForKey(const KeyIndex& index) const;
  // Removes the key; IoOk false when it is absent; recordNumber receives the
  // number stored with the removed key. Resets the cursor.
  bool RemoveKey(KeyIndex& index, RecordNumber& recordNumber, std::string& key);

  // ---- card files ----

  // CreateRecordFile of the data file, then CreateKeyIndex of the index.
  void CreateCardFile(CardFile& cards, const std::string& dataName, int recordLength,
                      const std::string& indexName, int keyLength);
  // OpenRecordFile; only if it succeeded, OpenKeyIndex. IoOk: the last step.
  void OpenCardFile(CardFile& cards, const std::string& dataName, int recordLength,
                    const std::string& indexName, int keyLength);
  // CloseKeyIndex, then CloseRecordFile.
  void CloseCardFile(CardFile& cards);
  // Adds the card under the key; refused (IoOk false, nothing written, cursor
  // on the key) when the key exists. FoundRecordNumber := the new record.
  bool AddCard(CardFile& cards, const CardRecord& card, std::string& key);
  // AddCard of every card of `batch`, in order, under its matchCode; numbers
  // (resized to the batch) receives each new record number, or 0 for a card
  // whose key exists already (refused, as AddCard refuses it). The records of
  // new slots at the end of the data file are written many in one write; when
  // it returns, the files are as after the AddCard calls. Returns the number
  // added; IoOk tells whether any was. For adding many cards at once (an
  // import).
  // Requires: a failure on the way (the fatal path) discards the card file,
  // as the import's undo does: a key may be in the index before its record
  // is on disk.
  std::size_t AddCards(CardFile& cards, const std::vector<const CardRecord*>& batch,
                       std::vector<RecordNumber>& numbers);
  // Overwrites the stored card of the key; IoOk false when it is absent.
  bool UpdateCard(CardFile& cards, const CardRecord& card, std::string& key);
  // AddCard; if refused, UpdateCard.
  bool StoreCard(CardFile& cards, const CardRecord& card, std::string& key);
  // Frees the card's record and removes its key; IoOk false when absent.
  bool DeleteCard(CardFile& cards, std::string& key);
  // exact: FindExactKey. Not exact: the smallest key not less than the text,
  // successful only when the text occurs in that key (case significant);
  // the key variable and cursor stay on that key either way. On success the
  // card is read into `card`.
  bool FindCard(CardFile& cards, CardRecord& card, std::string& key, bool exact);
  // StepNext; on success key and card hold the next card.
  bool NextCard(CardFile& cards, CardRecord& card, std::string& key);
  // StepPrev; on success key and card hold the previous card.
  bool PrevCard(CardFile& cards, CardRecord& card, std::string& key);
  // Resets the card index's cursor.
  void RewindCards(CardFile& cards);
  // Reads the next cards in key order, as up to `max` NextCard calls would,
  // into `out` (resized to the number read) and their record numbers into
  // `records` when given. Key variable, cursor and FoundRecordNumber end as
  // after the last of those calls; IoOk tells whether a card was read. The
  // records are read sorted by record number, neighbours in one read, so a
  // pass over every card (a word search, a list, a print job) costs far
  // fewer file reads than NextCard for each. Fewer than `max` cards means
  // the end was reached: the cursor is then reset, and a further call starts
  // at the first card again. Requires: max >= 1.
  std::size_t NextCards(CardFile& cards, std::vector<CardRecord>& out, std::string& key,
                        std::size_t max, std::vector<RecordNumber>* records = nullptr);

  // ---- marks (the mark file <base>.TAG) ----
  // These leave IoOk as it was before the call. The shell wraps MarkCard
  // and UnmarkCard: it runs the disk-space guard before MarkCard and keeps
  // MarkedCount from their results and from CountMarks.

  // True when the card's matchCode is a key of the mark file.
  bool IsMarked(KeyIndex& markFile, const CardRecord& card);
  // Marks the card: mark := "*", UpdateCard, key into the mark file. Returns
  // true when the card changed; false when it was marked already or is not
  // stored in the card file (then card and files stay as they were).
  bool MarkCard(CardFile& cards, KeyIndex& markFile, CardRecord& card);
  // Unmarks the card: mark := " ", UpdateCard, key out of the mark file.
  // Returns true when the card changed; false when it was not marked or is
  // not stored (then card and files stay as they were).
  bool UnmarkCard(CardFile& cards, KeyIndex& markFile, CardRecord& card);
  // Counts the keys of the mark file (rewinds its cursor, steps to the end).
  std::int32_t CountMarks(KeyIndex& markFile);

 private:
  friend class KeyIndex;
  struct PageBuffer;
  struct KeptPage;
  struct InsertState;
  struct RemoveState;

  // Status check: runs FatalDataError when IoStatus is not 0.
  void checkStatus();
  void writeHeader(RecordFile& file);
  // The work buffer (ScratchRecord), with the bytes of the last page step
  // copied in if that was put off (see page_cache.cpp).
  unsigned char* workBuffer();
  // What a page step of the 10 buffers leaves in the work buffer: the page's
  // file bytes. Put off while nothing can change the page before the next
  // step overwrites them all (a read-only key operation on 58-character
  // keys); copied at once otherwise.
  void pageStepBytes(const KeyIndex& index, const IndexPage& page);
  // Writes bytes at an offset of the file; a file that grows takes the
  // space first, so a write that cannot be done whole is not begun (or,
  // where space cannot be taken ahead, is taken back). Fatal 101.
  void putBytes(RecordFile& file, const void* bytes, std::size_t length, std::uint64_t offset);
  // True when the file's bytes up to `end` are on disk and mapped into
  // memory (mapping it, or mapping it again when it has grown well beyond the
  // mapping): they can then be read by copyMapped. Reading a record through
  // the mapping costs a copy instead of a system call, for passes that read
  // many records in no order (and the index pages not held in memory).
  bool mapFor(RecordFile& file, std::uint64_t end);
  // Copies `count` records from `first` on out of the mapping; fatal 100 when
  // they cannot be read. Requires: mapFor covered them.
  void copyMapped(RecordFile& file, RecordNumber first, std::size_t count, void* buffer);
  // Takes the disk space up to `end` ahead; false when the disk is full.
  bool reserve(RecordFile& file, std::uint64_t end);
  // Gives back space taken ahead and not written.
  void releaseReserve(RecordFile& file);
  // Reads record 0 with the given length into the handle's header fields
  // and takes the slot count from the file size.
  void loadHeader(RecordFile& file, int length);
  // Fatal when the file size is not a multiple of the length or the free
  // list is damaged.
  void checkFileShape(RecordFile& file, int length);
  void checkFreeList(RecordFile& file);

  // Page cache.
  PageBuffer& GetPage(KeyIndex& index, std::int32_t page);
  PageBuffer& NewPage(KeyIndex& index);
  void MarkPageDirty(PageBuffer& buffer);
  void ReleasePage(PageBuffer& buffer);
  void FlushPages(KeyIndex& index);
  void evict(PageBuffer& buffer);
  void touch(int bufferIndex);
  // The page in its file layout into `to` (the work buffer, or a buffer of
  // pages to be written).
  void encodePage(const KeyIndex& index, const IndexPage& from, unsigned char* to) const;
  void decodePage(const KeyIndex& index, const unsigned char* from, IndexPage& into) const;
  void readPage(KeyIndex& index, std::int32_t page, IndexPage& into);
  // Reads the pages of a newly opened index into the kept pages, as many as
  // fit; nothing when its file can be mapped into memory.
  void preloadPages(KeyIndex& index);
  // Whether a page of the index is in a buffer or among the kept pages.
  bool holdsPage(const KeyIndex& index, std::int32_t page) const;
  // Writes a page to its file past the work buffer.
  void writePageBytes(KeyIndex& index, std::int32_t page, const IndexPage& contents);
  // Writes every changed page of the index held in memory, in page order.
  void writeUnwrittenPages(KeyIndex& index);
  // Pages kept beyond the buffers.
  // Pages move between the buffers and the kept pages without being copied.
  void keepPage(KeyIndex& index, std::int32_t page, std::unique_ptr<IndexPage>& image,
                bool unwritten);
  bool takeKeptPage(KeyIndex& index, std::int32_t page, std::unique_ptr<IndexPage>& image,
                    bool& unwritten);
  std::unique_ptr<IndexPage> sparePage();
  void giveBackPage(std::unique_ptr<IndexPage> image);
  void forgetKeptPage(KeyIndex& index, std::int32_t page);
  void forgetKeptPages(KeyIndex& index);
  void unlinkKept(std::int32_t slot);
  void dropKept(std::int32_t slot);
  // Writes the kept page if it changed, then drops it.
  void pushOutKept(std::int32_t slot);
  // Drops every cached page of the index unwritten and forgets the handle.
  void detachIndex(KeyIndex& index);
  // Create and open begin alike: the handle detached from the cache, filled
  // with zeros and bound to the name (cut to 66 characters); returns its file.
  RecordFile& startIndexHandle(KeyIndex& index, const std::string& name);
  void registerIndex(KeyIndex& index);

  // B-tree helpers.
  IndexItem& item(IndexPage& page, int i);
  std::int32_t childOf(IndexPage& page, int r);
  void pushPath(KeyIndex& index, std::int32_t page, std::int32_t item);
  void cutKey(const KeyIndex& index, std::string& key) const;
  void insertFrom(KeyIndex& index, InsertState& st, std::int32_t p, int depth);
  void putItem(KeyIndex& index, InsertState& st, std::int32_t p, int r);
  void removeFrom(KeyIndex& index, RemoveState& st, std::int32_t p, int depth);
  void takeLast(KeyIndex& index, RemoveState& st, std::int32_t q, std::int32_t keyPage, int k,
                int depth);
  void rebalance(KeyIndex& index, RemoveState& st, std::int32_t p, std::int32_t a, int s);
  void ensurePageRoom(KeyIndex& index);
  // The way down of the last find that did not find its key.
  struct MissPath {
    const KeyIndex* index = nullptr;
    int depth = 0;
    std::array<PathEntry, kMaxTreeDepth> entries{};  // page and the item whose child was followed
  };
  // InsertKey of a key whose find just failed along `miss`.
  void insertAfterMiss(KeyIndex& index, RecordNumber recordNumber, std::string& key,
                       const MissPath& miss);
  // Puts the carried item into a new root when the old one split.
  void growRoot(KeyIndex& index, InsertState& st);

  // Card helpers.
  void checkDataRecord(CardFile& cards, RecordNumber n);
  // The card a find or step reached at record n: FoundRecordNumber := n,
  // the record read into `card`, IoOk true.
  bool readFoundCard(CardFile& cards, RecordNumber n, CardRecord& card);
  // Reads the records of the data file named in `numbers` into out[i] for
  // numbers[i], in ascending order, neighbours in one read.
  void readRecordsSorted(RecordFile& file, const std::vector<RecordNumber>& numbers,
                         CardRecord* out);
  // Sets the card's mark field and updates the stored card; when the card
  // is not stored, puts the old mark back and returns false.
  bool storeMark(CardFile& cards, CardRecord& card, const char* mark);

  std::uint16_t ioStatus_ = 0;       // IoStatus
  std::uint64_t fileSize_ = 0;       // size of the file loadHeader read last
  bool ioOk_ = true;                 // IoOk
  std::function<void()> hook_;       // DataErrorHook, empty = none
  bool inFatal_ = false;             // set while (and after) the hook runs
  int traps_ = 0;                    // active FailureTraps
  bool noSpace_ = false;             // the last failed write found the disk full
  int (*commit_)(int) = nullptr;     // commit of a flush; nullptr = fsync
  std::optional<std::uint64_t> testSpace_;  // disk space a test allows, none = the real disk
  FatalPresenter* presenter_ = nullptr;  // the program's presenter, or none
  RecordNumber foundRecordNumber_ = 0;   // FoundRecordNumber
  std::uint64_t changeCount_ = 0;        // ChangeCount
  std::vector<unsigned char> scratch_;   // ScratchRecord, 1,354 bytes
  std::vector<PageBuffer> cache_;        // the 10 page buffers
  std::array<int, kCachePages> useOrder_{};  // buffer indexes, least recently used first
  std::vector<KeyIndex*> indexes_;       // open index handles that refer to this engine
  std::deque<KeptPage> kept_;            // pages kept beyond the buffers, by slot
  std::vector<std::int32_t> freeKept_;   // slots of kept_ not in use
  std::size_t keptCount_ = 0;            // slots in use
  std::size_t keptLimit_ = 0;            // slots the memory allows
  std::size_t pageMemory_ = 0;           // bytes set by setPageMemory
  std::int32_t keptOldest_ = -1;         // slot used least recently, -1 = none
  std::int32_t keptNewest_ = -1;         // slot used most recently, -1 = none
  std::vector<unsigned char> runBuffer_;  // pages on their way to a file
  std::vector<std::unique_ptr<IndexPage>> spare_;  // page memory not in use
  MissPath missPath_;                       // way down of the last find that failed
  std::vector<RecordNumber> batch_;         // record numbers of a NextCards batch
  std::vector<std::uint64_t> batchOrder_;   // record number << 32 | position, sorted
  std::vector<unsigned char> batchRun_;     // neighbouring records read or written at once
  const IndexPage* pendingStep_ = nullptr;  // page whose bytes the work buffer should hold
  int changing_ = 0;                        // inside an insert or a removal
};

}  // namespace plattero::storage
