/*
 * Splits CSV text into records in one forward pass and writes single fields back. A private reader
 * holds the position and line number; a record is gathered field by field, quoted or plain by its
 * first byte, and goes to one sink when complete or sends a single error to the other. readCsv
 * drives that reader, and parseCsv wraps it with sinks that copy everything into a document. The
 * input bytes and both sinks are only referenced, so they must live until reading ends.
 */
#include "exchange/csv.h"

#include <utility>

namespace plattero::exchange {
namespace {

// Walks the text once; keeps the position and the line number.
class CsvReader {
 public:
  CsvReader(std::string_view in, const CsvRecordSink& onRecord, const CsvErrorSink& onError)
      : in_(in), onRecord_(onRecord), onError_(onError) {
    // Left in place, the mark would become part of the first field, and a quotation mark after it
    // would count as one in mid-field.
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  }

  void read() {
    while (at_ < in_.size()) {
      // Only a line without a single byte is passed over here; a line holding just a blank gives a
      // record with one field.
      if (atLineEnd()) {
        skipLineEnd();
        continue;
      }
      readRecord();
    }
  }

 private:
  bool atLineEnd() const { return at_ < in_.size() && (in_[at_] == '\n' || in_[at_] == '\r'); }

  void skipLineEnd() {
    // CR LF is one line end: this step passes the CR, the next the LF, and the line counts once.
    if (in_[at_] == '\r' && at_ + 1 < in_.size() && in_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  // After an error: the rest of the line belongs to the broken record.
  void skipRestOfLine() {
    while (at_ < in_.size() && !atLineEnd()) ++at_;
  }

  void error(int line, int column, std::string message) {
    onError_(CsvError{line, column, std::move(message)});
  }

  // The fields of the record being read reuse the strings of the ones
  // before: no allocation per field once they are long enough.
  void readRecord() {
    CsvRecord& record = record_;
    record.line = line_;
    std::size_t count = 0;
    bool good = true;
    for (;;) {
      // count, not fields.size(), says how many fields this record has; entries left from an
      // earlier record stay until the resize below drops them.
      if (count == record.fields.size()) record.fields.emplace_back();
      CsvField& field = record.fields[count];
      field.value.clear();
      field.line = line_;
      const int column = static_cast<int>(count) + 1;
      good = at_ < in_.size() && in_[at_] == '"' ? readQuoted(field, column)
                                                 : readPlain(field, column);
      if (!good) break;
      ++count;
      // A comma promises another field, so "a," gives two, the second empty, even at the end of
      // the text.
      if (at_ < in_.size() && in_[at_] == ',') {
        ++at_;
        continue;
      }
      break;  // a line end or the end of the text
    }
    if (atLineEnd()) skipLineEnd();
    if (!good) return;
    record.fields.resize(count);
    onRecord_(record);
  }

  bool readQuoted(CsvField& field, int column) {
    const int startLine = line_;
    ++at_;
    for (;;) {
      if (at_ >= in_.size()) {
        // Reported at the line where the field opens, because by now line_ has moved on to the end
        // of the text.
        error(startLine, column,
              "das Anf\x81hrungszeichen am Anfang des Felds wird nicht geschlossen "
              "(die Datei endet vorher)");
        return false;
      }
      // A run of characters without a meaning of their own goes in one piece.
      std::size_t run = at_;
      while (run < in_.size() && in_[run] != '"' && in_[run] != '\n' && in_[run] != '\r') ++run;
      if (run > at_) {
        field.value.append(in_.data() + at_, run - at_);
        at_ = run;
        continue;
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
      // The CR of a CR LF is not counted, since its LF follows in the next round; both bytes still
      // go into the value.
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
  const CsvRecordSink& onRecord_;
  const CsvErrorSink& onError_;
  std::size_t at_ = 0;
  int line_ = 1;
  CsvRecord record_;  // the record being read
};

}  // namespace

void readCsv(std::string_view bytes, const CsvRecordSink& onRecord, const CsvErrorSink& onError) {
  CsvReader(bytes, onRecord, onError).read();
}

CsvDocument parseCsv(std::string_view bytes) {
  CsvDocument doc;
  readCsv(
      bytes, [&doc](const CsvRecord& record) { doc.records.push_back(record); },
      [&doc](CsvError error) { doc.errors.push_back(std::move(error)); });
  return doc;
}

void appendCsvField(std::string& out, std::string_view value) {
  // The value 12" is written as "12""", with the inner mark doubled between the enclosing ones.
  const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!value.empty() && value.front() == ' ');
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
