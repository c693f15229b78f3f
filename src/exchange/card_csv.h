// Cards from CSV text: the reading half of the exchange in the export's
// columns.
//
// readCardsCsv is a pure function from the bytes of a file to the cards it
// describes or the list of everything wrong with it; it touches no card
// file. The first record is the header naming the columns (any order, any
// subset, matchCode required); every other record is one card. Values are
// UTF-8; trailing blanks are dropped. An imported card is stored as the card
// form stores a typed card whose blocks were edited: line fields hold their
// text, every line of the artist block and of the two title-directory
// columns is filled with blanks to its full width, the bytes after each
// length are zero, and `mark` is empty (a "*" in the mark column asks for
// the card to be marked through the mark file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/card_record.h"

namespace plattero::exchange {

struct ImportedCard {
  storage::CardRecord card{};      // as it is to be added, mark empty
  bool marked = false;             // the mark column held "*"
  int line = 0;                    // line of the file where the card starts
  std::vector<std::string> notes;  // UTF-8: what the row had to give up to fit the card
};

struct ImportProblem {
  int line = 0;            // line of the file, from 1
  int column = 0;          // field position in the record, from 1; 0: the whole line
  std::string columnName;  // the header's name of that column, when known
  std::string message;     // German, code page 437
};

struct CardImport {
  std::vector<ImportedCard> cards;      // in file order; complete only without problems
  std::vector<ImportProblem> problems;  // ordered by line; empty when the file is sound
  int keyColumn = 0;                    // position of matchCode in the header, from 1
};

// Reads the cards of a CSV text and checks everything that can be checked
// without the card file: the header, the shape of every record, characters
// outside code page 437, line breaks in one-line fields, values longer than
// their fields, the mark column, empty keys and keys that occur twice.
CardImport readCardsCsv(std::string_view bytes);

// "Zeile 5, Spalte 3 (artist): <message>", or "Zeile 5: <message>" for a
// problem of the whole line (code page 437).
std::string describeProblem(const ImportProblem& problem);

}  // namespace plattero::exchange
