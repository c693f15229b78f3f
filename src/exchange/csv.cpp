/*
 * Turns CSV text into records and errors in one forward pass, and writes single fields with
 * matching quoting. parseCsv runs a CsvReader whose position and line number are shared by its
 * steps: read skips blank lines and hands other lines to readRecord, which picks the quoted or
 * plain reader by the first byte of each field. A field that fails has already added its error, so
 * readRecord drops the whole record and goes on after the next line end.
 */
#include "exchange/csv.h"

#include <utility>

namespace plattero::exchange {
namespace {

// Walks the text once; keeps the position and the line number.
class CsvReader {
 public:
  explicit CsvReader(std::string_view in) : in_(in) {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  }

  // Moves the result out of doc_, so call it just once per reader.
  CsvDocument read() {
    while (at_ < in_.size()) {
      if (atLineEnd()) {
        skipLineEnd();
        continue;
      }
      readRecord();
    }
    return std::move(doc_);
  }

 private:
  bool atLineEnd() const { return at_ < in_.size() && (in_[at_] == '\n' || in_[at_] == '\r'); }

  void skipLineEnd() {
    if (in_[at_] == '\r' && at_ + 1 < in_.size() && in_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  // After an error: the rest of the line belongs to the broken record.
  void skipRestOfLine() {
    while (at_ < in_.size() && !atLineEnd()) ++at_;
  }

  void error(int line, int column, std::string message) {
    doc_.errors.push_back(CsvError{line, column, std::move(message)});
  }

  void readRecord() {
    CsvRecord record;
    record.line = line_;
    bool good = true;
    for (;;) {
      CsvField field;
      field.line = line_;
      const int column = static_cast<int>(record.fields.size()) + 1;
      good = at_ < in_.size() && in_[at_] == '"' ? readQuoted(field, column)
                                                 : readPlain(field, column);
      if (!good) break;
      record.fields.push_back(std::move(field));
      if (at_ < in_.size() && in_[at_] == ',') {
        ++at_;
        // The loop runs again even when the comma was the last byte of the line or text, so "a,"
        // gives two fields, the second empty.
        continue;
      }
      break;  // a line end or the end of the text
    }
    if (atLineEnd()) skipLineEnd();
    if (good) doc_.records.push_back(std::move(record));
  }

  bool readQuoted(CsvField& field, int column) {
    // Kept because line_ moves on inside a field with line breaks, while the error for a missing
    // closing mark names the line of the opening one.
    const int startLine = line_;
    ++at_;
    for (;;) {
      if (at_ >= in_.size()) {
        error(startLine, column,
              "das Anf\x81hrungszeichen am Anfang des Felds wird nicht geschlossen "
              "(die Datei endet vorher)");
        return false;
      }
      const char c = in_[at_];
      if (c == '"') {
        if (at_ + 1 < in_.size() && in_[at_ + 1] == '"') {
          field.value.push_back('"');
          at_ += 2;
          continue;
        }
        ++at_;
        break;
      }
      // In CR LF only the LF counts, so the pair adds one line; a lone CR adds one by itself.
      if (c == '\n' || (c == '\r' && !(at_ + 1 < in_.size() && in_[at_ + 1] == '\n'))) ++line_;
      field.value.push_back(c);
      ++at_;
    }
    if (at_ < in_.size() && in_[at_] != ',' && !atLineEnd()) {
      error(line_, column,
            "nach dem schlie\xE1"
            "enden Anf\x81hrungszeichen folgt weder ein Komma noch das "
            "Zeilenende");
      skipRestOfLine();
      return false;
    }
    return true;
  }

  bool readPlain(CsvField& field, int column) {
    const std::size_t start = at_;
    while (at_ < in_.size() && in_[at_] != ',' && !atLineEnd()) {
      if (in_[at_] == '"') {
        error(line_, column,
              "ein Anf\x81hrungszeichen mitten im Feld (ein solches Feld muss ganz in "
              "Anf\x81hrungszeichen stehen, das innere verdoppelt)");
        skipRestOfLine();
        return false;
      }
      ++at_;
    }
    field.value.assign(in_.substr(start, at_ - start));
    return true;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  int line_ = 1;
  CsvDocument doc_;
};

}  // namespace

CsvDocument parseCsv(std::string_view bytes) { return CsvReader(bytes).read(); }

void appendCsvField(std::string& out, std::string_view value) {
  const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!value.empty() && value.front() == ' ');
  // An empty value is written as nothing, which the reader gives back as an empty field between
  // commas.
  if (!quote) {
    out += value;
    return;
  }
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace plattero::exchange
