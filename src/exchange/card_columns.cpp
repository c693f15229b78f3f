/*
 * Describes the fields of a card record as a constant table of names, byte offsets and capacities,
 * and moves text in and out of a record through it. Storing and reading both find their field with
 * fieldOffset, so they agree on where a line's length byte lies. Text inside the record is code
 * page 437. appendUtf8 and utf8ToCardText convert between that and UTF-8 without touching a
 * record, so a caller converts first, checks the length, and stores last.
 */
#include "exchange/card_columns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/cp437.h"

namespace plattero::exchange {
namespace {

using storage::CardRecord;

constexpr Column line(const char* name, std::size_t offset, std::size_t capacity) {
  return Column{name, offset, capacity, ColumnKind::Line};
}

// The order matters: a row's index is the column's position, and kMarkColumn (0) and
// kMatchCodeColumn (1) rely on mark and matchCode staying first.
constexpr std::array<Column, kColumnCount> kColumns = {{
    line("mark", offsetof(CardRecord, mark), 1),
    line("matchCode", offsetof(CardRecord, matchCode), 58),
    {"artist", offsetof(CardRecord, artist), 59, ColumnKind::Block},
    {"title", offsetof(CardRecord, title), 59, ColumnKind::Block},
    {"labelSource", offsetof(CardRecord, labelSource), 59, ColumnKind::Block},
    line("carrier", offsetof(CardRecord, carrier), 9),
    line("playingTime", offsetof(CardRecord, playingTime), 3),
    line("year", offsetof(CardRecord, year), 9),
    line("purchaseDate", offsetof(CardRecord, purchaseDate), 8),
    line("purchasePrice", offsetof(CardRecord, purchasePrice), 8),
    line("noiseReduction", offsetof(CardRecord, noiseReduction), 1),
    line("digitalRecording", offsetof(CardRecord, digitalRecording), 1),
    line("hifiStereo", offsetof(CardRecord, hifiStereo), 1),
    line("dolbySurround", offsetof(CardRecord, dolbySurround), 1),
    line("mono", offsetof(CardRecord, mono), 1),
    line("master", offsetof(CardRecord, master), 1),
    line("noiseReductionKind", offsetof(CardRecord, noiseReductionKind), 27),
    line("samplingRate", offsetof(CardRecord, samplingRate), 4),
    {"titleListLeft", offsetof(CardRecord, titleListLeft), 35, ColumnKind::TitleList},
    {"titleListRight", offsetof(CardRecord, titleListRight), 34, ColumnKind::TitleList},
}};

// The capacities above are those of the record's fields.
static_assert(decltype(CardRecord::mark)::kCapacity == 1);
static_assert(decltype(CardRecord::matchCode)::kCapacity == 58);
static_assert(decltype(CardRecord::artist)::kCapacity == 59);
static_assert(decltype(CardRecord::carrier)::kCapacity == 9);
static_assert(decltype(CardRecord::playingTime)::kCapacity == 3);
static_assert(decltype(CardRecord::year)::kCapacity == 9);
static_assert(decltype(CardRecord::purchaseDate)::kCapacity == 8);
static_assert(decltype(CardRecord::purchasePrice)::kCapacity == 8);
static_assert(decltype(CardRecord::noiseReductionKind)::kCapacity == 27);
static_assert(decltype(CardRecord::samplingRate)::kCapacity == 4);
// The title lists are arrays of lines, so the extent is removed to reach the capacity of a single
// line.
static_assert(std::remove_extent_t<decltype(CardRecord::titleListLeft)>::kCapacity == 35);
static_assert(std::remove_extent_t<decltype(CardRecord::titleListRight)>::kCapacity == 34);

// Byte offset of the length byte of line `line` of the column.
std::size_t fieldOffset(const Column& column, int line) {
  return column.offset + static_cast<std::size_t>(line) * (column.capacity + 1);
}

}  // namespace

const std::array<Column, kColumnCount>& columns() { return kColumns; }

int columnIndex(std::string_view name) {
  for (int i = 0; i < kColumnCount; ++i)
    if (name == kColumns[static_cast<std::size_t>(i)].name) return i;
  return -1;
}

// The view points into the card itself, so it must not outlive the card or a change to that field.
std::string_view storedText(const CardRecord& card, const Column& column, int line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&card) + fieldOffset(column, line);
  // A length above the capacity (a damaged record) is read as the capacity,
  // as the ShortString does.
  const std::size_t length = std::min<std::size_t>(bytes[0], column.capacity);
  return std::string_view(reinterpret_cast<const char*>(bytes + 1), length);
}

void setStoredText(CardRecord& card, const Column& column, std::string_view text, int line) {
  auto* bytes = reinterpret_cast<unsigned char*>(&card) + fieldOffset(column, line);
  // The cut keeps an overlong text from running into the next field. Characters beyond the new
  // length keep their old bytes.
  const std::size_t length = std::min(text.size(), column.capacity);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (length > 0) std::memcpy(bytes + 1, text.data(), length);
  bytes[0] = static_cast<unsigned char>(length);
}

std::string_view trimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void appendUtf8(std::string& out, std::string_view cp437Text) {
  std::size_t i = 0;
  while (i < cp437Text.size()) {
    // Runs of printable ASCII, the bulk of every card, go in one piece.
    std::size_t run = i;
    while (run < cp437Text.size() && static_cast<unsigned char>(cp437Text[run]) >= 0x20 &&
           static_cast<unsigned char>(cp437Text[run]) < 0x7F)
      ++run;
    out.append(cp437Text.data() + i, run - i);
    // Without this stop, a text ending in plain ASCII would be read one character past its end.
    if (run == cp437Text.size()) break;
    const unsigned char c = static_cast<unsigned char>(cp437Text[run]);
    if (c == 0) {
      out.push_back('\0');
    } else {
      out += platform::cp437GlyphUtf8(c);
    }
    i = run + 1;
  }
}

// Stops at the first problem, leaving in cp437 whatever was converted before it.
bool utf8ToCardText(std::string_view utf8, std::string& cp437, TextProblem& problem) {
  cp437.clear();
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Runs of ASCII, the bulk of every value, go in one piece.
    std::size_t run = at;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    if (run > at) {
      // ASCII control codes pass through unchanged too, so a line feed becomes byte 10; the CSV
      // reader rejects or splits at line breaks before it calls this.
      cp437.append(utf8.data() + at, run - at);
      at = run;
      continue;
    }
    const platform::Utf8Step step = platform::decodeUtf8(utf8.substr(at));
    if (step.status != platform::Utf8Step::Status::Ok) {
      problem.position = at;
      // The position counts from 0 but the message from 1: a bad byte at position 4 is reported as
      // byte 5.
      problem.message = "kein g\x81ltiges UTF-8 (Byte " + std::to_string(at + 1) + " des Werts)";
      return false;
    }
    const std::optional<std::uint8_t> byte = platform::unicodeToCp437(step.codePoint);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(step.codePoint));
      problem.position = at;
      problem.message = std::string("das Zeichen ") + code + " gibt es in Codepage 437 nicht";
      return false;
    }
    cp437.push_back(static_cast<char>(*byte));
    // Input and output advance differently: "ü" is two bytes in UTF-8 but one here, so a capacity
    // can only be checked against the converted text.
    at += step.length;
  }
  return true;
}

}  // namespace plattero::exchange
