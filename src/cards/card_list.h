// CardList: the two pick lists of cards, all cards (F10) and the marked
// cards, in MatchCode order.
//
// A list window shows the MatchCodes of 16 cards with a bar on one of them
// and a "*" before every marked card; the user pages, jumps, marks and
// unmarks, quick-searches by typing the beginning of a key, and leaves with
// Enter, Escape or "~" (which then starts the file debugger). Leaving makes
// the highlighted card the current card, stored and with the card index on
// it. Each list kind keeps the key of its top row and its bar for the whole
// run (ListMemory), so a list opens again on the page it was left on.
#pragma once

#include <string>

#include "shell/commands.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

class CardForm;

// Rows of a list page.
inline constexpr int kListRows = 16;

// What a list kind keeps between its openings.
struct ListMemory {
  std::string listTopKey;  // MatchCode of row 1 when the list was last left; empty at start
  int listBar = 1;         // the highlighted row, 1 to 16
};

// The memory of both list kinds, for the whole run (another card file
// opened does not reset it).
struct CardLists {
  ListMemory all;
  ListMemory marked;
  ListMemory& of(shell::CardSet set) { return set == shell::CardSet::All ? all : marked; }
};

// Runs the list of all cards or of the marked cards until the user leaves
// it. The list of marked cards does not open when no card is marked ("Es
// sind keine Karten markiert!").
void CardList(shell::AppContext& ctx, CardForm& form, CardLists& lists, shell::CardSet set);

}  // namespace plattero::cards
