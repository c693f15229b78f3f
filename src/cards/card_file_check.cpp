/*
 * Tests keys against records and records against keys, with the free chain settled beforehand. The
 * chain is walked once into a bitmap, which both checks then consult, so a record freed later must
 * be added to it or it would still be taken for a card.
 */
#include "cards/card_file_check.h"

#include <algorithm>
#include <string>

namespace plattero::cards {

using storage::RecordNumber;

FreeRecords::FreeRecords(storage::Engine& engine, storage::RecordFile& data)
    : free_(static_cast<std::size_t>(std::max(engine.SlotCount(data), 1)), false) {
  std::vector<unsigned char> buffer(data.recordLength() > 0 ? data.recordLength() : 4);
  RecordNumber n = data.freeHead();
  const auto slots = static_cast<RecordNumber>(free_.size());
  // Zero, a negative link or one past the end stops the walk, and so does a record already noted.
  // A chain 5, 3, 5 ends with a count of 2.
  while (n >= 1 && n < slots && !free_[static_cast<std::size_t>(n)]) {
    free_[static_cast<std::size_t>(n)] = true;
    ++count_;
    engine.ReadRecord(data, n, buffer.data());
    // The link is the record's first four bytes, little-endian.
    const std::uint32_t v = static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
                            static_cast<std::uint32_t>(buffer[2]) << 16 |
                            static_cast<std::uint32_t>(buffer[3]) << 24;
    // Link bytes 2C 01 00 00 give record 300.
    n = static_cast<RecordNumber>(v);
  }
}

bool FreeRecords::contains(RecordNumber n) const {
  return n >= 0 && static_cast<std::size_t>(n) < free_.size() && free_[static_cast<std::size_t>(n)];
}

void FreeRecords::add(RecordNumber n) {
  // Testing contains first keeps a repeated number from being counted twice.
  if (n < 0 || contains(n)) return;
  if (static_cast<std::size_t>(n) >= free_.size()) free_.resize(static_cast<std::size_t>(n) + 1, false);
  free_[static_cast<std::size_t>(n)] = true;
  ++count_;
}

KeyFault checkKey(storage::Engine& engine, storage::CardFile& cards, const FreeRecords& free, RecordNumber n,
                  std::string_view key, storage::CardRecord& record) {
  // Record 0 is the header and a negative number names nothing: neither is
  // ever read as a card.
  if (n < 1 || n >= engine.SlotCount(cards.data)) return KeyFault::OutsideFile;
  engine.ReadRecord(cards.data, n, &record);
  // Comes before the key comparison, so a free record is reported as free even if its bytes still
  // match the key.
  if (free.contains(n)) return KeyFault::FreeRecord;
  if (record.matchCode.view() != key) return KeyFault::OtherCard;
  return KeyFault::None;
}

RecordState checkRecord(storage::Engine& engine, storage::CardFile& cards, const FreeRecords& free, RecordNumber n,
                        storage::CardRecord& record) {
  engine.ReadRecord(cards.data, n, &record);
  if (free.contains(n)) return RecordState::Free;
  std::string key = record.matchCode.str();
  RecordNumber found = 0;
  // Finding the key is not enough: if it leads to record 7, a record 9 with the same MatchCode is
  // still without a key.
  if (engine.FindExactKey(cards.index, found, key) && found == n) return RecordState::Keyed;
  return RecordState::WithoutKey;
}

}  // namespace plattero::cards
