// Searching: the exact look-up of a MatchCode and the three word searches
// (in the MatchCode, in artist/title/label, in the title directory), each
// in search mode (stop at every card found, highlight the text, ask whether
// to go on) or in mark mode (mark every card found, without stopping).
//
// A word search walks all cards in MatchCode order from the first one,
// with the progress line on the foot line; Escape typed during the pass
// ends it after the card being tested. The words last entered are kept per
// kind for the run (SearchWords) and offered again; search and mark mode
// of a kind share their word. Word matching folds only the letters a to z
// onto A to Z: umlauts are compared as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/commands.h"

namespace plattero::shell {
struct AppContext;
}

namespace plattero::cards {

class CardForm;

// The word last entered for each kind of word search (at most 35
// characters each), empty at start.
struct SearchWords {
  std::string MatchCodeSearchWord;
  std::string TextSearchWord;
  std::string DirectorySearchWord;
  std::string& of(shell::SearchTarget target);
};

// Where `word` occurs in `text` with the letters a to z folded onto A to Z
// on both sides: the position of its first character counted from 1, or 0
// when it does not occur. The empty word occurs at position 1 of every text
// that is not empty, and in no empty text.
std::size_t findWord(std::string_view text, std::string_view word);

// Asks for a MatchCode and shows the card with exactly that key (letter
// case counts); otherwise "MatchCode nicht vorhanden!" and the current card
// stays.
void findExactMatchCode(shell::AppContext& ctx, CardForm& form);

// A word search of the given kind and mode (see above). Afterwards in
// search mode the card last shown is current (or the one current before
// when nothing was found); in mark mode the current card stays and its
// mark field is redrawn. In mark mode a disk too full to mark the next card
// found ends the pass with the one warning.
void searchCards(shell::AppContext& ctx, CardForm& form, SearchWords& words,
                 shell::SearchTarget target, shell::SearchMode mode);

}  // namespace plattero::cards
