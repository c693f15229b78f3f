// The card file operations and the mark operations.
#include <algorithm>
#include <cstring>

#include "storage/engine.h"
#include "storage/status.h"

namespace plattero::storage {

// The slot count includes the header in record 0, so with 5 slots the cards can only be records 1
// to 4; 0 or 5 goes to fatal, which throws and does not come back to the caller.
void Engine::checkDataRecord(CardFile& cards, RecordNumber n) {
  // A key that names no record of the data file is damage of the index.
  if (n < 1 || n >= cards.data.slotCount_) fatal(kStatusBadRecordNumber);
}

void Engine::CreateCardFile(CardFile& cards, const std::string& dataName, int recordLength,
                            const std::string& indexName, int keyLength) {
  CreateRecordFile(cards.data, dataName, recordLength);
  // A data file that could not be created leaves the index file untouched.
  if (!ioOk_) return;
  CreateKeyIndex(cards.index, indexName, keyLength);
}

void Engine::OpenCardFile(CardFile& cards, const std::string& dataName, int recordLength,
                          const std::string& indexName, int keyLength) {
  OpenRecordFile(cards.data, dataName, recordLength);
  if (!ioOk_) return;
  OpenKeyIndex(cards.index, indexName, keyLength);
}

void Engine::CloseCardFile(CardFile& cards) {
  CloseKeyIndex(cards.index);
  CloseRecordFile(cards.data);
}

// Adds a card under a key that must be new. A duplicate key gives false with ioOk_ false and
// nothing written. The search works on a copy, because it takes its key by non-const reference and
// the insert still needs the caller's text.
bool Engine::AddCard(CardFile& cards, const CardRecord& card, std::string& key) {
  std::string probe = key;
  RecordNumber existing = 0;
  if (FindExactKey(cards.index, existing, probe)) {
    ioOk_ = false;
    return false;
  }
  // Copied straight after the failed search it belongs to, since the member is shared by the whole
  // engine.
  const MissPath miss = missPath_;
  // The record is written before its key is inserted: if the write fails and throws, the index has
  // no key for a card that never reached the file.
  foundRecordNumber_ = AddRecord(cards.data, &card);
  insertAfterMiss(cards.index, foundRecordNumber_, key, miss);
  ioOk_ = true;
  return true;
}

// Adds the cards whose keys are new and returns how many there were. numbers runs parallel to
// batch and keeps 0 for a skipped card; a key repeated within the batch is skipped too, since the
// first one is already in the index.
std::size_t Engine::AddCards(CardFile& cards, const std::vector<const CardRecord*>& batch,
                             std::vector<RecordNumber>& numbers) {
  // New records wait in a run until it is full or the next new record is
  // not its neighbour; records reused from the free list are written at once.
  constexpr std::size_t kRunRecords = 256;
  const std::size_t length = cards.data.recordLength_;
  RecordNumber runFirst = 0;
  std::size_t runCount = 0;
  auto writeRun = [&] {
    if (runCount > 0) WriteRecords(cards.data, runFirst, runCount, batchRun_.data());
    // WriteRecords counts a single change, so a run of 256 records adds the other 255 here.
    changeCount_ += runCount > 0 ? runCount - 1 : 0;  // as one write per record
    runCount = 0;
  };
  batchRun_.resize(kRunRecords * length);
  numbers.assign(batch.size(), 0);
  std::size_t added = 0;
  std::string key;
  std::string probe;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    key.assign(batch[i]->matchCode.view());
    probe = key;
    RecordNumber existing = 0;
    if (FindExactKey(cards.index, existing, probe)) continue;
    const MissPath miss = missPath_;
    // Must be read before AllocateRecord: taking the last free record empties the list, and that
    // reused record would then pass for a new one at the end of the file.
    const bool fresh = cards.data.freeHead_ == kNoRecord;
    const RecordNumber n = AllocateRecord(cards.data);
    if (!fresh) {
      WriteRecord(cards.data, n, batch[i]);
    } else {
      // With 3 records waiting from number 10, only record 13 may join the run; a full run is
      // written first, which also keeps the copy below inside the buffer.
      if (runCount == kRunRecords || (runCount > 0 && n != runFirst + static_cast<RecordNumber>(runCount))) {
        writeRun();
      }
      if (runCount == 0) runFirst = n;
      std::memcpy(batchRun_.data() + runCount * length, batch[i], length);
      ++runCount;
    }
    foundRecordNumber_ = n;
    insertAfterMiss(cards.index, n, key, miss);
    numbers[i] = n;
    ++added;
  }
  // The keys of the last run are already in the index while its records are only in memory;
  // without this write they would name records missing from the file.
  writeRun();
  ioOk_ = added > 0;
  return added;
}

// Overwrites the record that key leads to and leaves the index alone, so card.matchCode has to
// agree with key. foundRecordNumber_ is left on the record, which MarkCard relies on.
bool Engine::UpdateCard(CardFile& cards, const CardRecord& card, std::string& key) {
  RecordNumber n = 0;
  if (!FindExactKey(cards.index, n, key)) return false;
  foundRecordNumber_ = n;
  checkDataRecord(cards, n);
  WriteRecord(cards.data, n, &card);
  ioOk_ = true;
  return true;
}

// AddCard returns false only for an existing key, and it leaves key untouched, so the update can
// look up the same text.
bool Engine::StoreCard(CardFile& cards, const CardRecord& card, std::string& key) {
  if (AddCard(cards, card, key)) return true;
  return UpdateCard(cards, card, key);
}

bool Engine::DeleteCard(CardFile& cards, std::string& key) {
  std::string probe = key;
  RecordNumber n = 0;
  if (!FindExactKey(cards.index, n, probe)) return false;
  foundRecordNumber_ = n;
  // Needed before FreeRecord, which refuses only numbers below 1 and would link a record past the
  // end into the free list.
  checkDataRecord(cards, n);
  FreeRecord(cards.data, n);
  RecordNumber removed = 0;
  RemoveKey(cards.index, removed, key);
  ioOk_ = true;
  return true;
}

bool Engine::FindCard(CardFile& cards, CardRecord& card, std::string& key, bool exact) {
  RecordNumber n = 0;
  if (exact) {
    if (!FindExactKey(cards.index, n, key)) return false;
  } else {
    const std::string text = key.substr(0, 255);
    if (!FindKeyAtLeast(cards.index, n, key)) return false;
    // The find has reached that key even when it does not hold the text.
    foundRecordNumber_ = n;
    // The key now holds what the search reached. Looking for "ABB", a hit on "ABBA" is accepted,
    // while "ACDC" gives false with card unread, though key and foundRecordNumber_ have moved to
    // it.
    ioOk_ = !key.empty() && key.find(text) != std::string::npos;
    if (!ioOk_) return false;
  }
  return readFoundCard(cards, n, card);
}

bool Engine::readFoundCard(CardFile& cards, RecordNumber n, CardRecord& card) {
  foundRecordNumber_ = n;
  checkDataRecord(cards, n);
  ReadRecord(cards.data, n, &card);
  ioOk_ = true;
  return true;
}

bool Engine::NextCard(CardFile& cards, CardRecord& card, std::string& key) {
  RecordNumber n = 0;
  if (!StepNext(cards.index, n, key)) return false;
  return readFoundCard(cards, n, card);
}

bool Engine::PrevCard(CardFile& cards, CardRecord& card, std::string& key) {
  RecordNumber n = 0;
  if (!StepPrev(cards.index, n, key)) return false;
  return readFoundCard(cards, n, card);
}

void Engine::RewindCards(CardFile& cards) { RewindCursor(cards.index); }

// Collects up to max record numbers in key order first, then reads the records in file order to
// save reads; out still comes back in key order. With no step taken, out is emptied and ioOk_ is
// false.
std::size_t Engine::NextCards(CardFile& cards, std::vector<CardRecord>& out, std::string& key,
                              std::size_t max, std::vector<RecordNumber>* records) {
  batch_.clear();
  RecordNumber n = 0;
  while (batch_.size() < max && StepNext(cards.index, n, key)) {
    checkDataRecord(cards, n);
    batch_.push_back(n);
  }
  out.resize(batch_.size());
  if (records != nullptr) *records = batch_;
  if (batch_.empty()) {
    ioOk_ = false;
    return 0;
  }
  readRecordsSorted(cards.data, batch_, out.data());
  foundRecordNumber_ = batch_.back();
  ioOk_ = true;
  return batch_.size();
}

void Engine::readRecordsSorted(RecordFile& file, const std::vector<RecordNumber>& numbers,
                               CardRecord* out) {
  // Records a few slots apart are read together: the bytes between cost
  // less than another read.
  constexpr RecordNumber kGap = 4;
  constexpr std::size_t kRunRecords = 64;
  const std::size_t length = file.recordLength_;
  // Record number and position in one number each, sorted directly.
  batchOrder_.resize(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Record 7 at position 2 becomes 7 * 2^32 + 2: sorting goes by record number, and the low half
    // still tells which element of out the record belongs to.
    batchOrder_[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(numbers[i])) << 32 | i;
  }
  std::sort(batchOrder_.begin(), batchOrder_.end());
  auto record = [this](std::size_t k) { return static_cast<RecordNumber>(batchOrder_[k] >> 32); };
  auto slot = [this, out](std::size_t k) { return &out[batchOrder_[k] & 0xFFFFFFFFu]; };
  // After sorting, the last entry is the highest record, so its end decides whether the mapping
  // covers them all: for record 20 of 967 bytes that is 21 * 967 = 20307.
  if (!batchOrder_.empty() &&
      mapFor(file, (static_cast<std::uint64_t>(record(batchOrder_.size() - 1)) + 1) * length)) {
    // The file in memory: each record is a copy, in file order.
    for (std::size_t k = 0; k < batchOrder_.size(); ++k) copyMapped(file, record(k), 1, slot(k));
    return;
  }
  batchRun_.resize(kRunRecords * length);
  for (std::size_t i = 0; i < batchOrder_.size();) {
    const RecordNumber first = record(i);
    std::size_t j = i + 1;
    // Records 10, 12, 16 and 21 give one read of 10 to 16, seven records, and a separate one for
    // 21, which lies 5 away. The second condition keeps the span within the 64 records batchRun_
    // holds.
    while (j < batchOrder_.size() && record(j) - record(j - 1) <= kGap &&
           static_cast<std::size_t>(record(j) - first) < kRunRecords) {
      ++j;
    }
    const auto count = static_cast<std::size_t>(record(j - 1) - first) + 1;
    if (count == 1) {
      ReadRecord(file, first, slot(i));
    } else {
      ReadRecords(file, first, count, batchRun_.data());
      for (std::size_t m = i; m < j; ++m) {
        std::memcpy(slot(m), batchRun_.data() + static_cast<std::size_t>(record(m) - first) * length,
                    length);
      }
    }
    i = j;
  }
}

// The mark file decides, not card.mark. ioOk_ is put back, so asking does not disturb the result
// of the caller's last operation.
bool Engine::IsMarked(KeyIndex& markFile, const CardRecord& card) {
  const bool saved = ioOk_;
  std::string key = card.matchCode.str();
  RecordNumber n = 0;
  const bool marked = FindExactKey(markFile, n, key);
  ioOk_ = saved;
  return marked;
}

// Writes the whole card as the caller holds it, not just the mark, so other changed fields are
// stored as well.
bool Engine::storeMark(CardFile& cards, CardRecord& card, const char* mark) {
  const ShortString<1> oldMark = card.mark;
  card.mark.assign(mark);
  std::string key = card.matchCode.str();
  if (UpdateCard(cards, card, key)) return true;
  // Not a stored card: the mark file must not name a record it does not own.
  card.mark = oldMark;
  return false;
}

bool Engine::MarkCard(CardFile& cards, KeyIndex& markFile, CardRecord& card) {
  const bool saved = ioOk_;
  if (IsMarked(markFile, card)) return false;
  if (!storeMark(cards, card, "*")) {
    ioOk_ = saved;
    return false;
  }
  std::string markKey = card.matchCode.str();
  // foundRecordNumber_ comes from the UpdateCard inside storeMark; another search in between could
  // make the mark name a different record.
  InsertKey(markFile, foundRecordNumber_, markKey);
  ioOk_ = saved;
  return true;
}

// The reverse of MarkCard: the card is rewritten first, then its key leaves the mark file. A card
// without a mark key gives false and stays as it is.
bool Engine::UnmarkCard(CardFile& cards, KeyIndex& markFile, CardRecord& card) {
  const bool saved = ioOk_;
  if (!IsMarked(markFile, card)) return false;
  if (!storeMark(cards, card, " ")) {
    ioOk_ = saved;
    return false;
  }
  std::string markKey = card.matchCode.str();
  RecordNumber removed = 0;
  RemoveKey(markFile, removed, markKey);
  ioOk_ = saved;
  return true;
}

std::int32_t Engine::CountMarks(KeyIndex& markFile) {
  const bool saved = ioOk_;
  // Without the rewind the count would start wherever the cursor stood. The walk moves that
  // cursor, so a caller stepping through the mark file loses its place.
  RewindCursor(markFile);
  std::int32_t count = 0;
  RecordNumber n = 0;
  std::string key;
  while (StepNext(markFile, n, key)) ++count;
  ioOk_ = saved;
  return count;
}

}  // namespace plattero::storage
