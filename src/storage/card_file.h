// CardFile: the handle of one card file (data file plus card index).
//
// A card file is the trio <base>.DAT (the cards), <base>.MUS (the card
// index: MatchCode -> record) and <base>.TAG (the mark file, a KeyIndex of
// its own that the caller owns beside the CardFile). The caller owns the
// handle; the Engine works on it. Not copyable, not movable.
#pragma once

#include "storage/key_index.h"
#include "storage/record_file.h"

namespace plattero::storage {

struct CardFile {
  RecordFile data;  // the data file <base>.DAT
  KeyIndex index;   // the card index <base>.MUS
};

// Record length of a card data file and key length of its indexes.
inline constexpr int kCardRecordLength = 967;
inline constexpr int kCardKeyLength = 58;

}  // namespace plattero::storage
