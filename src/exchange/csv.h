// CSV as RFC 4180 describes it: fields separated by commas, records by line
// ends, a field that holds a comma, a quotation mark or a line break
// enclosed in quotation marks, with an inner quotation mark doubled.
//
// The reader is a pure function from bytes to records and errors; it knows
// nothing of cards. Line ends may be CR LF, LF or CR; a UTF-8 byte order
// mark at the start is passed over; lines with nothing on them are passed
// over. A malformed record is reported and left out, and reading goes on
// with the next line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plattero::exchange {

struct CsvField {
  std::string value;  // the bytes of the field, quotes removed
  int line = 0;       // line of the file (from 1) where the field starts
};

struct CsvRecord {
  std::vector<CsvField> fields;
  int line = 0;  // line where the record starts
};

struct CsvError {
  int line = 0;         // line of the file, from 1
  int column = 0;       // field position in its record, from 1
  std::string message;  // German, code page 437
};

struct CsvDocument {
  std::vector<CsvRecord> records;  // the well-formed records, in file order
  std::vector<CsvError> errors;    // one per malformed record
};

// Reads a whole CSV text.
CsvDocument parseCsv(std::string_view bytes);

// What readCsv hands over: each well-formed record (valid only during the
// call; the next record reuses its storage) and each malformed record's error.
using CsvRecordSink = std::function<void(const CsvRecord&)>;
using CsvErrorSink = std::function<void(CsvError)>;

// parseCsv without the document: the records and errors are handed over in
// file order as they are read, so a large file is never held twice.
void readCsv(std::string_view bytes, const CsvRecordSink& onRecord, const CsvErrorSink& onError);

// Appends one field, enclosed in quotation marks when it holds a comma, a
// quotation mark, CR or LF or begins with a blank.
void appendCsvField(std::string& out, std::string_view value);

}  // namespace plattero::exchange
