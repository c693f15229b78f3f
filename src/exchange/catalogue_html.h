// The catalogue of a card file as one HTML page, to look at in a browser,
// to send and to print.
//
// The page is a table with one row per card (MatchCode, artist, title,
// carrier, year, playing time, price, quality flags) under the header and
// the statistics, its rows in blocks of 500 that the browser lays out only
// when they come into view. Each row's MatchCode opens the whole card in
// place (the artist block, every other field, the title directory in its
// two columns): with scripts a click opens and closes it, without them the
// MatchCode is a link to its row, which opens the card it targets. A few
// lines of inline script sort the table by a clicked heading and filter it
// by the words typed in a search field; without scripts the page is the
// same table, complete. The print form leaves out the search field and the
// table head and prints each card as one block with all it holds. Pure
// functions appending to a string; the page is written start, cards in
// order, end.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/statistics.h"
#include "storage/card_record.h"

namespace plattero::platform {
struct LocalTime;
}

namespace plattero::exchange {

// Everything before the first card: the page's head, the header naming card
// file `name` (code page 437), its number of cards (`stats.cards`) and the
// date, the statistics, the search field and the table head.
void appendCatalogueStart(std::string& out, const std::string& name, const Statistics& stats,
                          const platform::LocalTime& date);

// The row of the card at position `number` (from 1) of the catalogue.
void appendCatalogueCard(std::string& out, const storage::CardRecord& card, std::int64_t number);

// The end of the table, the script and the end of the page.
void appendCatalogueEnd(std::string& out);

}  // namespace plattero::exchange
