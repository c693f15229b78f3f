// Cards from a Discogs collection export: a CSV file in UTF-8 whose header
// names its columns (Catalog#, Artist, Title, Label, Format, Rating,
// Released, release_id, CollectionFolder, Date Added, Collection Media
// Condition, Collection Sleeve Condition, Collection Notes) in any order.
// Only Artist and Title must be there; columns of other names are passed
// over, and blanks around a name do not count.
//
// Each row becomes one card, stored as the card form stores a typed card
// (the artist block and the title directory at full width):
//   matchCode     "Artist - Title" (only one of them when the other is
//                 empty), cleaned as a typed key (see lineFieldText), cut to
//                 58 characters; makeKeysUnique settles it against the card
//                 file and the other rows
//   artist        Artist       } the " (2)" with which the export tells two
//   labelSource   Label        } names apart is removed; each text cut at a
//   title         Title        } word boundary to 59 characters
//   carrier       the first word of Format ("LP" of "LP, Album"; "7\"")
//   year          Released (a year; "0" is no year)
//   purchaseDate  Date Added as the card writes a date: "12.11.20" for
//                 "2020-11-12 12:24:52"
//   title directory, the left column and then the right one, one item a
//   line: "Kat.-Nr.: " Catalog#, "Zustand: " media / sleeve condition (the
//   grade in brackets: "VG+ / NM"), "Bewertung: " Rating "/5", "Discogs: "
//   release_id, "Ordner: " CollectionFolder, then the notes wrapped at word
//   boundaries on the lines left.
// Characters outside code page 437 become their nearest letter
// (platform::nearestCp437); every such change, a text cut short and notes
// that did not fit are noted on the card (ImportedCard::notes). A row that
// cannot be read (not UTF-8, another number of fields than the header, a
// date or year of another form, neither artist nor title) is a problem with
// its line and column. Pure functions: no file, no engine.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_csv.h"

namespace plattero::exchange {

// Reads the rows of a Discogs export; the keys are the plain ones, not yet
// made unique (CardImport::keyColumn is the Artist column).
CardImport readDiscogsCsv(std::string_view bytes);

// Gives every card, in file order, a key that no earlier card has and for
// which `taken` (the card file's keys) is false: its own key when that is
// free, else the key with " 2", " 3", ... at its end (cut and cleaned to
// leave room for the counter).
void makeKeysUnique(std::vector<ImportedCard>& cards,
                    const std::function<bool(const std::string&)>& taken);

// A code page 437 text as a line field of the card form holds it when typed:
// only the printable ASCII characters and the letters äöüÄÖÜß; any other
// letter becomes its plain letter ("é" -> "e"), other characters a plain
// look-alike or "?"; trailing blanks, commas and full stops are removed.
std::string lineFieldText(std::string_view cp437);

}  // namespace plattero::exchange
