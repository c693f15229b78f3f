/*
 * Steps through the card index and decides for each key whether its card holds the word. The
 * constructor folds the word and, for the text kinds, lays the searched fields out as one byte
 * span with an owner per byte. next turns a key's record number into a block, has readBlock fill
 * that block's verdicts through holds on first need, and looks the verdict up.
 */
#include "cards/word_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plattero::cards {

namespace {

using shell::SearchTarget;
using storage::CardRecord;
using storage::RecordNumber;

constexpr RecordNumber kBlockRecords = 256;
constexpr std::size_t kRecord = storage::kCardRecordSize;

// The key holds the folded word (the empty word is in every key that is
// not empty).
bool keyHolds(std::string_view key, std::string_view word) {
  if (key.empty()) return false;
  if (word.empty()) return true;
  if (word.size() > key.size()) return false;
  // Only the first 256 characters of a longer key are compared.
  char folded[256];
  const std::size_t n = std::min(key.size(), sizeof folded);
  for (std::size_t i = 0; i < n; ++i) folded[i] = foldLetter(key[i]);
  return std::string_view(folded, n).find(word) != std::string_view::npos;
}

}  // namespace

WordScan::WordScan(storage::Engine& engine, storage::CardFile& cards, SearchTarget target,
                   std::string_view word)
    : engine_(engine), cards_(cards), target_(target) {
  for (char c : word) word_.push_back(foldLetter(c));
  // next tests the keys directly for this kind, so no field or block is set up.
  if (target == SearchTarget::MatchCode) return;
  if (target == SearchTarget::TitleArtist) {
    fields_ = {{offsetof(CardRecord, artist), sizeof(CardRecord::artist) - 1},
               {offsetof(CardRecord, title), sizeof(CardRecord::title) - 1},
               {offsetof(CardRecord, labelSource), sizeof(CardRecord::labelSource) - 1}};
  } else {
    constexpr std::size_t left = sizeof(CardRecord::titleListLeft[0]);
    constexpr std::size_t right = sizeof(CardRecord::titleListRight[0]);
    // All left lines go in before the right ones because begin_ and span_ are taken from the first
    // and last field.
    for (std::size_t i = 0; i < storage::kTitleLines; ++i)
      fields_.push_back({offsetof(CardRecord, titleListLeft) + i * left, left - 1});
    for (std::size_t i = 0; i < storage::kTitleLines; ++i)
      fields_.push_back({offsetof(CardRecord, titleListRight) + i * right, right - 1});
  }
  begin_ = fields_.front().offset;
  const std::size_t end = fields_.back().offset + 1 + fields_.back().capacity;
  // Rounded up to whole folding steps: 100 bytes become 128.
  span_ = (end - begin_ + kFold - 1) / kFold * kFold;
  owner_.assign(span_, kNoText);
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    // The 1 skips the length byte, which stays kNoText so that no match can start on it.
    const std::size_t text = fields_[f].offset + 1 - begin_;
    std::fill_n(owner_.begin() + static_cast<std::ptrdiff_t>(text), fields_[f].capacity,
                static_cast<std::uint8_t>(f));
  }
  // The last record's span may reach past its end: kFold bytes to spare.
  block_.resize(static_cast<std::size_t>(kBlockRecords) * kRecord + kFold);
  growTo(engine_.SlotCount(cards_.data));
}

void WordScan::growTo(RecordNumber slots) {
  slots_ = slots;
  holds_.resize(static_cast<std::size_t>(std::max<RecordNumber>(slots, 0)));
  // 600 slots give 3 blocks, the last one partly filled.
  blockRead_.resize(holds_.size() / kBlockRecords + 1);
}

WordScan::Step WordScan::next(CardRecord& card, std::string& key) {
  RecordNumber n = 0;
  if (!engine_.StepNext(cards_.index, n, key)) return Step::End;
  bool found = false;
  if (target_ == SearchTarget::MatchCode) {
    found = keyHolds(key, word_);
  } else {
    // The slot count is taken again before a number beyond it counts as damage.
    if (n >= slots_) growTo(engine_.SlotCount(cards_.data));
    if (n < 1 || n >= slots_) {
      // Damage of the index: the find's read of the card ends in the
      // fatal path with the code of a card step.
      std::string exact = key;
      engine_.FindCard(cards_, card, exact, true);
      return Step::Other;
    }
    const auto at = static_cast<std::size_t>(n);
    // Record 600 lies in block 2, which starts at record 512.
    if (!blockRead_[at / kBlockRecords]) readBlock(at / kBlockRecords);
    found = holds_[at];
  }
  if (!found) return Step::Other;
  // The find gets a copy, so `key` keeps the value of the step.
  std::string exact = key;
  engine_.FindCard(cards_, card, exact, true);
  return Step::Found;
}

void WordScan::readBlock(std::size_t block) {
  const auto first = static_cast<RecordNumber>(block) * kBlockRecords;
  // The last block may be short: with 600 slots, block 2 has 88 records.
  const RecordNumber count = std::min(kBlockRecords, slots_ - first);
  engine_.ReadRecords(cards_.data, first, static_cast<std::size_t>(count), block_.data());
  // Record 0 is passed over, as next takes no number below 1 for a card.
  for (RecordNumber i = first == 0 ? 1 : 0; i < count; ++i) {
    holds_[static_cast<std::size_t>(first + i)] =
        holds(block_.data() + static_cast<std::size_t>(i) * kRecord);
  }
  blockRead_[block] = true;
}

bool WordScan::holds(const unsigned char* record) const {
  // An empty word has no first letter to look for, so a length byte other than 0 decides.
  if (word_.empty()) {
    for (const Field& f : fields_)
      if (record[f.offset] != 0) return true;
    return false;
  }
  // The span folded a fixed number of bytes at a time (which the compiler
  // turns into vector steps), then searched for the word's first letter.
  unsigned char folded[kRecord + kFold];
  const unsigned char* from = record + begin_;
  for (std::size_t b = 0; b < span_; b += kFold) {
    for (std::size_t i = b; i < b + kFold; ++i) {
      const unsigned char c = from[i];
      // Below 'a' the subtraction wraps to a large value, so one comparison checks both ends: 'c'
      // gives 2 and becomes 'C', '[' gives 250 and stays.
      folded[i] = static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    }
  }
  const auto first = static_cast<unsigned char>(word_[0]);
  const std::size_t rest = word_.size() - 1;
  const unsigned char* p = folded;
  const unsigned char* const end = folded + span_;
  while ((p = static_cast<const unsigned char*>(std::memchr(p, first, static_cast<std::size_t>(end - p)))) !=
         nullptr) {
    const auto at = static_cast<std::size_t>(p - folded);
    // Past the first letter, p serves both the comparison of the rest and the next memchr.
    ++p;
    const std::uint8_t f = owner_[at];
    if (f == kNoText) continue;
    const Field& field = fields_[f];
    // The cap keeps a length byte above the capacity from reaching into the next field.
    const std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
    const std::size_t position = at - (field.offset + 1 - begin_);
    // The word must end within the text in use: with length 5 and a word of 3, position 2 fits and
    // 3 does not. Testing this first also keeps memcmp inside the field.
    if (position + rest < length && std::memcmp(p, word_.data() + 1, rest) == 0) return true;
  }
  return false;
}

}  // namespace plattero::cards
