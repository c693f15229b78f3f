// The marked cards in MatchCode order: the mark file's keys, each read from
// the card file.
//
// Every walk over the marked cards (the list of marked cards, next and
// previous marked card, removing all marks, deleting the marked cards, the
// print jobs of marked cards) goes through these functions. A key of the
// mark file whose card the card index does not hold (a mark left behind when
// the program ended without closing the mark file) is never shown as a card:
// the functions remove such a key from the mark file on the way, count
// MarkedCount down for it and go on with the next key. Each function leaves
// the mark file's cursor on the key of the card it returns.
#pragma once

#include <string>

#include "storage/card_record.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

// Reads the card of the mark key into `card`. False when the card index has
// no card with that key: the key is then removed from the mark file
// (MarkedCount one lower) and `card` stays as it was.
bool readMarkedCard(shell::AppContext& ctx, const std::string& key, storage::CardRecord& card);

// The marked card with the smallest key, into `card`; false when none is left.
bool firstMarkedCard(shell::AppContext& ctx, storage::CardRecord& card);
// The marked card with the greatest key.
bool lastMarkedCard(shell::AppContext& ctx, storage::CardRecord& card);
// The marked card with the smallest key greater than `key` (which need not
// be marked itself).
bool markedCardAfter(shell::AppContext& ctx, const std::string& key, storage::CardRecord& card);
// The marked card with the greatest key less than `key`.
bool markedCardBefore(shell::AppContext& ctx, const std::string& key, storage::CardRecord& card);
// The marked card with the smallest key not less than `text`.
bool markedCardAtLeast(shell::AppContext& ctx, const std::string& text, storage::CardRecord& card);

}  // namespace plattero::cards
