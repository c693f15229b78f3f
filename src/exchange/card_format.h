// Cards as CSV and JSON text: the writing half of the exchange.
//
// Every value is the field's text without its trailing blanks, in UTF-8.
// CSV (RFC 4180, lines ended by CR LF): a header row with the column names
// of card_columns.h, then one row per card; each title-directory column is
// its nine lines joined by LF with the empty lines at its end dropped.
// JSON: one array of objects with the same names; each title-directory
// column is an array of its nine lines. Pure functions appending to a
// string.
#pragma once

#include <string>

#include "storage/card_record.h"

namespace plattero::exchange {

enum class ExportFormat { Csv, Json };

// What comes before the first card: the CSV header row, or "[" for JSON.
void appendExportStart(std::string& out, ExportFormat format);
// One card; `first` tells JSON whether a separating comma is due.
void appendExportCard(std::string& out, ExportFormat format, const storage::CardRecord& card,
                      bool first);
// What comes after the last card: nothing for CSV, "]" for JSON.
void appendExportEnd(std::string& out, ExportFormat format, bool empty);

// The lines (UTF-8) with which an import's dry run shows a card read from
// line `line` of its file: "Zeile N: MatchCode \"...\"", then every field
// that is not empty under its label of the card form, then the lines of the
// title directory that are not empty, the left column first.
void appendCardListing(std::string& out, const storage::CardRecord& card, int line);

}  // namespace plattero::exchange
