/*
 * Maps field numbers to screen places and to the members of a card. Two private visitors, one for
 * line fields and one for blocks, pick the members for a number, and the getters and setters both
 * go through them, so a value is read from the same place it was written to. The screen table is a
 * separate switch: a new field needs an entry there as well as in a visitor. The hit test uses
 * that table alone and touches no card.
 */
#include "cards/card_fields.h"

#include <algorithm>
#include <type_traits>

namespace plattero::cards {

namespace {

using storage::CardRecord;

// Calls fn with the ShortString of a line field.
template <typename Card, typename Fn>
void withLineField(Card& card, FieldNumber number, Fn&& fn) {
  // The template takes const and non-const cards alike, so one switch serves reading and writing.
  // For a number not listed, a block's included, fn is never called.
  switch (number) {
    case 1: fn(card.mark); break;
    case 2: fn(card.matchCode); break;
    case 6: fn(card.carrier); break;
    case 7: fn(card.playingTime); break;
    case 8: fn(card.year); break;
    case 9: fn(card.purchaseDate); break;
    case 10: fn(card.purchasePrice); break;
    case 11: fn(card.noiseReduction); break;
    case 12: fn(card.digitalRecording); break;
    case 13: fn(card.noiseReductionKind); break;
    case 14: fn(card.samplingRate); break;
    case 15: fn(card.hifiStereo); break;
    case 16: fn(card.dolbySurround); break;
    case 17: fn(card.mono); break;
    case 36: fn(card.master); break;
    default: break;
  }
}

// Calls fn with each ShortString line of a block, in order.
template <typename Card, typename Fn>
void forBlockLines(Card& card, FieldNumber number, Fn&& fn) {
  // The visiting order is the line order on which blockValue and setBlockValue both rely; changing
  // it would swap lines of the block.
  switch (number) {
    case 3:
      fn(card.artist);
      fn(card.title);
      fn(card.labelSource);
      break;
    case 18:
      for (auto& line : card.titleListLeft) fn(line);
      break;
    case 27:
      for (auto& line : card.titleListRight) fn(line);
      break;
    default: break;
  }
}

}  // namespace

FieldInfo fieldInfo(FieldNumber number) {
  // The values are kind, column, row, width and lines. Block 3 fills rows 6 to 8, directly above
  // field 6 in row 9.
  switch (number) {
    case 1: return {FieldKind::Line, 5, 4, 1, 1};
    case 2: return {FieldKind::Line, 19, 4, 58, 1};
    case 3: return {FieldKind::Block, 18, 6, 59, 3};
    case 6: return {FieldKind::Line, 18, 9, 9, 1};
    case 7: return {FieldKind::Line, 44, 9, 3, 1};
    case 8: return {FieldKind::Line, 18, 10, 9, 1};
    case 9: return {FieldKind::Line, 39, 10, 8, 1};
    case 10: return {FieldKind::Line, 39, 11, 8, 1};
    case 11: return {FieldKind::Line, 5, 12, 1, 1};
    case 12: return {FieldKind::Line, 5, 13, 1, 1};
    case 13: return {FieldKind::Line, 31, 12, 27, 1};
    case 14: return {FieldKind::Line, 31, 13, 4, 1};
    case 15: return {FieldKind::Line, 60, 11, 1, 1};
    case 16: return {FieldKind::Line, 60, 12, 1, 1};
    case 17: return {FieldKind::Line, 60, 13, 1, 1};
    case 18: return {FieldKind::Block, 5, 14, 35, storage::kTitleLines};
    case 27: return {FieldKind::Block, 43, 14, 34, storage::kTitleLines};
    case 36: return {FieldKind::Line, 60, 10, 1, 1};
    default: return {};
  }
}

std::optional<std::size_t> fieldIndexAt(std::span<const FieldNumber> list, int col, int row) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FieldInfo info = fieldInfo(list[i]);
    if (info.kind == FieldKind::None) continue;
    // A flag sits between the parentheses of its label: they count as its
    // cells, so a click needs no aim at the one cell between them.
    const int slack = info.kind == FieldKind::Line && info.width == 1 ? 1 : 0;
    // The ends are exclusive: field 6 takes columns 18 to 26, while flag 12 at column 5 takes 4 to
    // 6.
    if (row >= info.row && row < info.row + info.lines && col >= info.col - slack &&
        col < info.col + info.width + slack)
      return i;
  }
  return std::nullopt;
}

std::string lineValue(const CardRecord& card, FieldNumber number) {
  std::string value;
  // A number that is no line field leaves the value empty.
  withLineField(card, number, [&](const auto& field) { value = field.str(); });
  return value;
}

void setLineValue(CardRecord& card, FieldNumber number, std::string_view value) {
  withLineField(card, number, [&](auto& field) { field.assign(value); });
}

std::vector<std::string> blockValue(const CardRecord& card, FieldNumber number) {
  std::vector<std::string> lines;
  forBlockLines(card, number, [&](const auto& line) { lines.push_back(line.str()); });
  return lines;
}

void setBlockValue(CardRecord& card, FieldNumber number, const std::vector<std::string>& lines) {
  std::size_t k = 0;
  forBlockLines(card, number, [&](auto& line) {
    // Entries of `lines` beyond the block's last line are ignored.
    std::string text = k < lines.size() ? lines[k] : std::string();
    ++k;
    // The width is the member's own capacity, not the one in the screen table.
    const std::size_t width = std::remove_reference_t<decltype(line)>::kCapacity;
    text.resize(width, ' ');
    line.assign(text);
  });
}

std::string cleanFieldValue(std::string_view value) {
  std::string text(value);
  // Only the end is trimmed: "12,50 ., " becomes "12,50", and a value of nothing but these
  // characters becomes empty.
  while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == '.'))
    text.pop_back();
  return text;
}

}  // namespace plattero::cards
