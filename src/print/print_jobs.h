// The print jobs of the menu "Ausdrucken": the current card, card images of
// all or of the marked cards, and a title list of all or of the marked cards
// with page headers.
//
// Card images are printed from the screen: the card is shown in the card
// form and the form's rows go to the printer through the screen printer.
// The list prints artist and title of each card, one card per line. Every
// line passes through the active driver (PrintLine), so markup typed into
// card fields takes effect on paper. The jobs that visit several cards load
// each into CurrentCard in turn and put the card that was current back at
// the end. Each job ends the printer's job (a pipe's command gets it).
#pragma once

#include <string>

#include "shell/commands.h"
#include "storage/card_record.h"

namespace plattero::print {

class PrintModule;

// The header and the rule of a list page.
inline constexpr char kListHeader[] = "Interpret                               Titel";
std::string listRule();
// The list line of a card: artist and title, each padded or cut to 39
// characters, with one blank between them.
std::string listLine(const storage::CardRecord& card);

// Prints the card that is on the screen: function 2 ("Elite ein"), rows 1
// to 19, columns 1 to 74 of the output window, function 3 ("Elite aus"),
// then card size - 18 empty lines (none for a card size below 19).
void PrintCardImage(PrintModule& print);

// Prints the current card from the card window.
void PrintCurrentCard(PrintModule& print);

// Prints a card image of every card, or of every marked card, in MatchCode
// order, counting them on the foot line.
void PrintCards(PrintModule& print, shell::CardSet set);

// Prints the title list of all or of the marked cards. With a paper length
// L above 10 every page has 3 blank lines, the header, the rule, L - 8 card
// lines and 3 blank lines; the last page is not filled up. With L of 10 or
// less: one line per card and nothing else. An info window counts the
// cards; Escape between two cards ends the job.
void PrintCardList(PrintModule& print, shell::CardSet set);

}  // namespace plattero::print
