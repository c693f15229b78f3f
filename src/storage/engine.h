// Engine: the storage engine's shared state and all its operations.
//
// One Engine per program, owned by the program context (a test makes a fresh
// one per case). It holds the state the whole engine shares: IoStatus, IoOk,
// the DataErrorHook with its in-fatal flag, the ScratchRecord, the page cache
// of 10 buffers shared by every open KeyIndex, and FoundRecordNumber of the
// card layer. The handles (RecordFile, KeyIndex, CardFile) belong to the
// callers; the Engine must outlive every index handle it has opened.
//
// Reporting: only opening files and creating a data file fail softly (IoOk
// false). Every other failure of a read, write, close or flush, every
// violated limit and every damage found in a file ends in FatalDataError,
// which shows the error window through the registered FatalPresenter, runs
// the DataErrorHook once and ends the program by throwing
// platform::ProgramExit{0}. Callers therefore never see a bad IoStatus after
// such an operation returns.
//
// Key arguments are the caller's variables (code page 437 bytes): every key
// operation first cuts the variable to the index's key length, and finds and
// steps write the key they reach back into it. Inserting or removing a key
// resets that index's cursor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

  // Registers the procedure the fatal path calls once after the window
  // (an empty function removes it).
  void SetDataErrorHook(std::function<void()> hook);
  // Registers the presenter of the fatal window; nullptr selects the plain
  // presenter on standard error. The presenter must outlive the engine's use.
  void SetFatalPresenter(FatalPresenter* presenter);

  // The fatal path: shows the window with IoStatus, runs the DataErrorHook
  // (with the in-fatal flag set) and ends the program by throwing
  // platform::ProgramExit{0}. A fatal error while the flag is set ends the
  // program at once, without the window.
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
  // cannot be created gives IoOk false with IoStatus 0; a record length
  // outside 14..967 is fatal (1001, 1000).
  void CreateRecordFile(RecordFile& file, const std::string& name, int recordLength);
  // Opens an existing file and loads its header. A file that cannot be
  // opened gives IoOk false with IoStatus the system's code (2 = missing).
  // Fatal: record length out of range (1000, 1001), header unreadable (100),
  // stored length differs (1003), size not a multiple of the length (1010),
  // damaged free list (1009).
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

  // Creates (truncates) an index file for keys of keyLength characters; a
  // failure is fatal (the system's code, or 1002 for a key length above 58).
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
  struct InsertState;
  struct RemoveState;

  // Status check: runs FatalDataError when IoStatus is not 0.
  void checkStatus();
  void writeHeader(RecordFile& file);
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
  void readPage(KeyIndex& index, std::int32_t page, IndexPage& into);
  void writePage(KeyIndex& index, std::int32_t page, const IndexPage& from);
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

  // Card helpers.
  void checkDataRecord(CardFile& cards, RecordNumber n);
  // The card a find or step reached at record n: FoundRecordNumber := n,
  // the record read into `card`, IoOk true.
  bool readFoundCard(CardFile& cards, RecordNumber n, CardRecord& card);
  // Sets the card's mark field and updates the stored card; when the card
  // is not stored, puts the old mark back and returns false.
  bool storeMark(CardFile& cards, CardRecord& card, const char* mark);

  std::uint16_t ioStatus_ = 0;       // IoStatus
  std::uint64_t fileSize_ = 0;       // size of the file loadHeader read last
  bool ioOk_ = true;                 // IoOk
  std::function<void()> hook_;       // DataErrorHook, empty = none
  bool inFatal_ = false;             // set while (and after) the hook runs
  int traps_ = 0;                    // active FailureTraps
  FatalPresenter* presenter_ = nullptr;  // the program's presenter, or none
  RecordNumber foundRecordNumber_ = 0;   // FoundRecordNumber
  std::uint64_t changeCount_ = 0;        // ChangeCount
  std::vector<unsigned char> scratch_;   // ScratchRecord, 1,354 bytes
  std::vector<PageBuffer> cache_;        // the 10 page buffers
  std::array<int, kCachePages> useOrder_{};  // buffer indexes, least recently used first
  std::vector<KeyIndex*> indexes_;       // open index handles that refer to this engine
};

}  // namespace plattero::storage
