// WordScan: the pass of a word search over a card file, one key at a time
// in key order, telling for each card whether its texts of the searched
// kind hold the word (the letters a to z folded onto A to Z on both sides,
// nothing else).
//
// The MatchCode kind tests the keys alone. The other kinds test the texts
// in the data file: the first time the pass reaches a record, the block of
// 256 neighbouring records around it is read in one read and all of them
// are tested at once. The key order jumps all over the data file, so this
// reads each record once in long sequential reads instead of one read per
// card; a card found is then read whole, as a find reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands.h"
#include "storage/card_file.h"
#include "storage/card_record.h"
#include "storage/engine.h"

namespace plattero::cards {

// The letter a to z as A to Z; every other character as it is.
constexpr char foldLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

class WordScan {
 public:
  enum class Step {
    End,    // no further card: the cursor is reset
    Other,  // `key` holds the next card's key; its texts do not hold the word
    Found,  // `key` and `card` hold the next card, whose texts hold the word
  };

  // For a pass of the card file's cursor (rewound: from the first card).
  // The word is folded here. The engine and card file must outlive the scan.
  WordScan(storage::Engine& engine, storage::CardFile& cards, shell::SearchTarget target,
           std::string_view word);

  // Steps the card index to the next key; on Found the card is read into
  // `card` as an exact FindCard of the key reads it. A key that names no
  // record of the data file ends in the engine's fatal path, as a card
  // step does.
  Step next(storage::CardRecord& card, std::string& key);

 private:
  // A text field of the record: offset of its length byte and its capacity.
  struct Field {
    std::size_t offset = 0;
    std::size_t capacity = 0;
  };
  static constexpr std::uint8_t kNoText = 0xFF;  // a length byte, or past the fields
  static constexpr std::size_t kFold = 32;       // bytes folded in one step

  bool holds(const unsigned char* record) const;
  void readBlock(std::size_t block);
  void growTo(storage::RecordNumber slots);

  storage::Engine& engine_;
  storage::CardFile& cards_;
  shell::SearchTarget target_;
  std::string word_;                 // folded
  std::vector<Field> fields_;        // the texts of the kind, in record order
  std::size_t begin_ = 0;            // first byte of the fields in the record
  std::size_t span_ = 0;             // bytes from there, rounded up to kFold
  std::vector<std::uint8_t> owner_;  // per byte of the span: its field, or kNoText
  storage::RecordNumber slots_ = 0;  // record slots of the data file the scan knows
  std::vector<bool> blockRead_;      // per block: tested
  std::vector<bool> holds_;          // per record of a tested block: holds the word
  std::vector<unsigned char> block_;  // the records of one block (and kFold bytes more)
};

}  // namespace plattero::cards
