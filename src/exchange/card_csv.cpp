#include "exchange/card_csv.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "exchange/card_columns.h"
#include "exchange/csv.h"
#include "platform/cp437.h"

namespace plattero::exchange {
namespace {

// Built from the column table, so the messages follow it when a column is added or renamed.
std::string knownNames() {
  std::string names;
  for (const Column& c : columns()) {
    if (!names.empty()) names += ", ";
    names += c.name;
  }
  return names;
}

std::string tooLong(std::size_t length, std::size_t capacity) {
  // The literal is split after \x94 because the following "c" would otherwise be read as another
  // hexadecimal digit of the escape.
  return "zu lang: " + std::to_string(length) +
         " Zeichen, h\x94"
         "chstens " +
         std::to_string(capacity);
}

bool holdsLineBreak(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos;
}

// Splits a UTF-8 value at its line breaks (CR LF, LF or CR) into `lines`.
void splitLines(std::string_view value, std::vector<std::string_view>& lines) {
  lines.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\n' && value[i] != '\r') continue;
    lines.push_back(value.substr(start, i - start));
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(value.substr(start));
}

// Sets line `line` of the column to the text filled with blanks to the
// column's full width. Requires: text.size() <= column.capacity.
void setPaddedText(storage::CardRecord& card, const Column& column, std::string_view text,
                   int line = 0) {
  static constexpr std::string_view kBlanks =
      "                                                                ";
  static_assert(kBlanks.size() >= decltype(storage::CardRecord::artist)::kCapacity);
  char padded[kBlanks.size()];
  std::memcpy(padded, kBlanks.data(), column.capacity);
  if (!text.empty()) std::memcpy(padded, text.data(), text.size());
  setStoredText(card, column, std::string_view(padded, column.capacity), line);
}

// Checks one record against the header and fills the card.
class RecordReader {
 public:
  // Both arguments are kept as references and must outlive the reader; problems go straight into
  // the caller's list.
  RecordReader(const std::vector<int>& header, std::vector<ImportProblem>& problems)
      : header_(header), problems_(problems) {}

  // False when the record has problems (they are added to the list).
  bool read(const CsvRecord& record, ImportedCard& out) {
    const std::size_t before = problems_.size();
    out.line = record.line;
    // Columns that are missing stay empty; blocks are stored at full width
    // whatever they hold.
    for (const Column& c : columns()) {
      if (c.kind == ColumnKind::Block) setPaddedText(out.card, c, {});
      if (c.kind == ColumnKind::TitleList)
        for (int l = 0; l < storage::kTitleLines; ++l) setPaddedText(out.card, c, {}, l);
    }
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      const Column& c = columns()[static_cast<std::size_t>(header_[i])];
      const CsvField& field = record.fields[i];
      at_ = {field.line, static_cast<int>(i) + 1, c.name};
      if (c.kind == ColumnKind::TitleList) {
        readTitleList(field.value, c, out.card);
        continue;
      }
      if (!readLine(field.value, c, text_)) continue;
      if (header_[i] == kMarkColumn) {
        if (!text_.empty() && text_ != "*") {
          problem("als Markierung ist nur \"*\" oder nichts erlaubt");
          continue;
        }
        out.marked = text_ == "*";
        continue;  // the mark field itself is set through the mark file
      }
      if (header_[i] == kMatchCodeColumn && text_.empty()) {
        problem("der MatchCode ist leer");
        continue;
      }
      if (c.kind == ColumnKind::Block) {
        setPaddedText(out.card, c, text_);
      } else {
        setStoredText(out.card, c, text_);
      }
    }
    return problems_.size() == before;
  }

 private:
  // Where the value being read stands.
  struct Place {
    int line = 0;
    int column = 0;
    const char* columnName = "";
  };

  void problem(std::string message) {
    problems_.push_back({at_.line, at_.column, at_.columnName, std::move(message)});
  }

  // The prefix of a problem in line `l` (from 0) of a title directory.
  static std::string titleLinePlace(std::size_t l) {
    return "Zeile " + std::to_string(l + 1) + " des Titelverzeichnisses: ";
  }

  bool convert(std::string_view utf8, std::string& text) {
    TextProblem tp;
    if (utf8ToCardText(utf8, text, tp)) return true;
    problem(tp.message);
    return false;
  }

  // A one-line value: code page 437, no line break, trailing blanks off,
  // within the capacity.
  bool readLine(std::string_view utf8, const Column& c, std::string& text) {
    if (holdsLineBreak(utf8)) {
      problem("ein Zeilenumbruch in einem einzeiligen Feld");
      return false;
    }
    if (!convert(utf8, text)) return false;
    text.resize(trimTrailingBlanks(text).size());
    if (text.size() > c.capacity) {
      problem(tooLong(text.size(), c.capacity));
      return false;
    }
    return true;
  }

  void readTitleList(std::string_view utf8, const Column& c, storage::CardRecord& card) {
    splitLines(utf8, lines_);
    while (!lines_.empty() && trimTrailingBlanks(lines_.back()).empty()) lines_.pop_back();
    if (lines_.size() > static_cast<std::size_t>(storage::kTitleLines)) {
      problem(std::to_string(lines_.size()) +
              " Zeilen, h\x94"
              "chstens " +
              std::to_string(storage::kTitleLines));
      return;
    }
    for (std::size_t l = 0; l < lines_.size(); ++l) {
      TextProblem tp;
      if (!utf8ToCardText(lines_[l], text_, tp)) {
        problem(titleLinePlace(l) + tp.message);
        continue;
      }
      text_.resize(trimTrailingBlanks(text_).size());
      if (text_.size() > c.capacity) {
        problem(titleLinePlace(l) + tooLong(text_.size(), c.capacity));
        continue;
      }
      setPaddedText(card, c, text_, static_cast<int>(l));
    }
  }

  const std::vector<int>& header_;
  std::vector<ImportProblem>& problems_;
  Place at_;
  std::string text_;                     // the value being read, code page 437
  std::vector<std::string_view> lines_;  // the lines of a title directory's value
};

// The header's columns as positions in columns(); false with problems when
// the header cannot be used.
bool readHeader(const CsvRecord& header, std::vector<int>& positions,
                std::vector<ImportProblem>& problems) {
  // A header far wider than a card is no header of a card file (and would
  // give a message for every one of its names).
  if (header.fields.size() > 2 * static_cast<std::size_t>(kColumnCount)) {
    problems.push_back({header.line,
                        0,
                        {},
                        "die Kopfzeile hat " + std::to_string(header.fields.size()) +
                            " Spalten; eine Karte hat " + std::to_string(kColumnCount) + " (" +
                            knownNames() + ")"});
    return false;
  }
  bool good = true;
  bool hasKey = false;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string& name = header.fields[i].value;
    const int column = static_cast<int>(i) + 1;
    const int index = columnIndex(name);
    if (index < 0) {
      // An unknown name adds no position, which would shift the later ones; the header is refused
      // then, so the positions are not used.
      problems.push_back({header.line,
                          column,
                          {},
                          "unbekannte Spalte \"" + platform::utf8ToCp437(name) +
                              "\" (bekannt sind " + knownNames() + ")"});
      good = false;
      continue;
    }
    // A repeated column would let its later field overwrite the earlier one, so the whole header
    // is refused.
    if (std::find(positions.begin(), positions.end(), index) != positions.end()) {
      problems.push_back({header.line, column, name, "die Spalte steht zweimal in der Kopfzeile"});
      good = false;
    }
    if (index == kMatchCodeColumn) hasKey = true;
    positions.push_back(index);
  }
  // A header already refused for another reason gets no extra message about the key column.
  if (good && !hasKey) {
    problems.push_back({header.line, 0, {}, "die Kopfzeile nennt keine Spalte matchCode"});
    good = false;
  }
  return good;
}

}  // namespace

CardImport readCardsCsv(std::string_view bytes) {
  CardImport result;
  // Problems of the CSV form come first, as the records they broke are
  // never seen.
  std::vector<ImportProblem> formProblems;
  bool haveHeader = false;  // the first well-formed record is the header
  bool headerGood = false;
  std::vector<int> header;
  RecordReader reader(header, result.problems);
  std::unordered_map<std::string, int> keyLines;  // key (code page 437) -> its first line
  // Room for about as many cards as a file of this size holds when its
  // cards are filled a little (a few hundred bytes each): no growing on the
  // way for most files, and no more than address space taken for others.
  keyLines.reserve(bytes.size() / 256);
  result.cards.reserve(bytes.size() / 256);
  std::string key;
  auto onRecord = [&](const CsvRecord& record) {
    if (!haveHeader) {
      haveHeader = true;
      headerGood = readHeader(record, header, result.problems);
      if (headerGood)
        result.keyColumn =
            static_cast<int>(std::find(header.begin(), header.end(), kMatchCodeColumn) -
                             header.begin()) +
            1;
      return;
    }
    if (!headerGood) return;
    if (record.fields.size() != header.size()) {
      result.problems.push_back({record.line,
                                 0,
                                 {},
                                 std::to_string(record.fields.size()) + " Felder statt " +
                                     std::to_string(header.size()) + " wie in der Kopfzeile"});
      return;
    }
    // Read in its place; taken out again when it cannot be imported.
    ImportedCard& card = result.cards.emplace_back();
    if (!reader.read(record, card)) {
      result.cards.pop_back();
      return;
    }
    key.assign(card.card.matchCode.view());
    const auto [it, added] = keyLines.emplace(key, card.line);
    if (!added) {
      const auto keyField = static_cast<std::size_t>(result.keyColumn - 1);
      result.problems.push_back(
          {record.fields[keyField].line, result.keyColumn, "matchCode",
           "der MatchCode \"" + key + "\" steht schon in Zeile " + std::to_string(it->second)});
      result.cards.pop_back();
    }
  };
  readCsv(bytes, onRecord, [&formProblems](CsvError e) {
    formProblems.push_back({e.line, e.column, {}, std::move(e.message)});
  });
  if (!haveHeader && formProblems.empty())
    result.problems.push_back(
        {1, 0, {}, "die Datei ist leer; erwartet wird eine Kopfzeile mit den Spaltennamen"});
  result.problems.insert(result.problems.begin(), std::make_move_iterator(formProblems.begin()),
                         std::make_move_iterator(formProblems.end()));
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
  return result;
}

std::string describeProblem(const ImportProblem& problem) {
  std::string text = "Zeile " + std::to_string(problem.line);
  // Column 0 stands for the whole line and is left out of the text.
  if (problem.column > 0) {
    text += ", Spalte " + std::to_string(problem.column);
    if (!problem.columnName.empty()) text += " (" + problem.columnName + ")";
  }
  return text + ": " + problem.message;
}

}  // namespace plattero::exchange
