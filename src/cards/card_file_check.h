// Card file checks: the tests with which the file debugger finds the damage
// a card index can suffer, free of any screen or dialog, so that a check run
// from the command line can use the same ones.
//
// Two kinds of damage: a key of the card index whose record is missing,
// free or holds another card (checkKey), and a card record that no key
// reaches (checkRecord). A record counts as free only when the data file's
// free chain holds it (FreeRecords): a card whose MatchCode starts with a
// character 0 or 255 looks like a free record by its bytes but is none.
// All functions work on an open card file through the engine; they read,
// and change nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace plattero::cards {

// The records of a data file's free chain.
class FreeRecords {
 public:
  // Walks the free chain of the open data file from its head. A chain that
  // leaves the file or runs in a circle ends there (the engine refuses to
  // open such a file, so only a file damaged while open can show it).
  FreeRecords(storage::Engine& engine, storage::RecordFile& data);

  // True when record n is in the free chain.
  bool contains(storage::RecordNumber n) const;
  // Notes a record freed after the walk.
  void add(storage::RecordNumber n);
  // Records in the chain.
  std::int32_t count() const { return count_; }

 private:
  std::vector<bool> free_;  // by record number; beyond the end: not free
  std::int32_t count_ = 0;
};

// What is wrong with a key of the card index.
enum class KeyFault {
  None,         // its record holds the card of this key
  OutsideFile,  // the record number is below 1 or beyond the data file
  FreeRecord,   // the record is in the free chain
  OtherCard,    // the record holds a card with another MatchCode
};

// Checks the key `key` with record number `n` against the data file; the
// record is read into `record` when it lies inside the file.
KeyFault checkKey(storage::Engine& engine, storage::CardFile& cards, const FreeRecords& free,
                  storage::RecordNumber n, std::string_view key, storage::CardRecord& record);

// The state of one record of the data file.
enum class RecordState {
  Free,        // in the free chain
  Keyed,       // its MatchCode is a key of the card index naming this record
  WithoutKey,  // a card no key reaches
};

// Reads record n (1 <= n < SlotCount) into `record` and tells its state.
// Moves the card index's cursor.
RecordState checkRecord(storage::Engine& engine, storage::CardFile& cards, const FreeRecords& free,
                        storage::RecordNumber n, storage::CardRecord& record);

}  // namespace plattero::cards
