/*
 * Turns a Discogs collection export in CSV into card records and gives the cards keys that do not
 * collide. The text is parsed first, the header then fixes which position holds which column, and
 * each row as wide as the header passes through one reader that fills a card or adds to a shared
 * problem list. A row with a problem yields no card, but later rows are still read. Values are
 * converted from UTF-8 to code page 437 before they are cut, so widths count bytes of that code
 * page. Making keys unique is a separate step for the caller.
 */
#include "exchange/discogs_csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include "exchange/card_columns.h"
#include "exchange/csv.h"
#include "platform/cp437.h"
#include "platform/nearest_letter.h"
#include "storage/card_file.h"

namespace plattero::exchange {
namespace {

// The columns of the export this import reads.
enum Field {
  // The values index kFieldNames and the array of header positions, so the order here and in
  // kFieldNames must stay the same.
  kCatalog,
  kArtist,
  kTitle,
  kLabel,
  kFormat,
  kRating,
  kReleased,
  kReleaseId,
  kFolder,
  kAdded,
  kMedia,
  kSleeve,
  kNotes,
  kFieldCount
};

// Compared byte for byte with the header, upper and lower case included. A Field added without a
// name here still compiles and leaves a null pointer at the end.
constexpr std::array<const char*, kFieldCount> kFieldNames = {"Catalog#",
                                                              "Artist",
                                                              "Title",
                                                              "Label",
                                                              "Format",
                                                              "Rating",
                                                              "Released",
                                                              "release_id",
                                                              "CollectionFolder",
                                                              "Date Added",
                                                              "Collection Media Condition",
                                                              "Collection Sleeve Condition",
                                                              "Collection Notes"};

constexpr std::size_t kBlockWidth = 59;
// The directory is filled as one run of lines: 0 to kTitleLines - 1 are the left column, the rest
// the right one.
constexpr int kDirectoryLines = 2 * storage::kTitleLines;

// Width of line `l` of the title directory, the left column first.
std::size_t directoryWidth(int l) { return l < storage::kTitleLines ? 35 : 34; }

// What a code page 437 byte becomes in a line field: "" for itself.
constexpr std::array<const char*, 128> kLineFold = {
    "C", "",   "e",  "a",  "",  "a", "a", "c", "e", "e",  "e", "i",   "i",   "i", "",   "A",
    "E", "ae", "AE", "o",  "",  "o", "u", "u", "y", "",   "",  "c",   "L",   "Y", "Pt", "f",
    "a", "i",  "o",  "u",  "n", "N", "a", "o", "?", "-",  "-", "1/2", "1/4", "!", "<<", ">>",
    "#", "#",  "#",  "|",  "+", "+", "+", "+", "+", "+",  "|", "+",   "+",   "+", "+",  "+",
    "+", "+",  "+",  "+",  "-", "+", "+", "+", "+", "+",  "+", "+",   "+",   "=", "+",  "+",
    "+", "+",  "+",  "+",  "+", "+", "+", "+", "+", "+",  "+", "#",   "#",   "#", "#",  "#",
    "a", "",   "G",  "p",  "S", "s", "u", "t", "F", "Th", "O", "d",   "?",   "f", "e",  "?",
    "=", "+-", ">=", "<=", "?", "?", "/", "~", "o", ".",  ".", "?",   "n",   "2", "?",  " ",
};

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Plain comparisons hold for bytes above 0x7F too, which std::isdigit must not be given as a
// negative char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Removes the " (2)" that follows a name the export tells apart from
// another of the same spelling, wherever a name ends (before the end, a
// comma, a blank or another separator).
std::string withoutNameNumbers(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, " (") == 0) {
      std::size_t j = i + 2;
      while (j < text.size() && isDigit(text[j])) ++j;
      // At least one digit is required, so " ()" stays. "Foo (2), Bar (3)" becomes "Foo, Bar",
      // while "Foo (2)b" is kept because a letter follows the bracket.
      if (j > i + 2 && j < text.size() && text[j] == ')' &&
          (j + 1 == text.size() || !isAsciiAlnum(text[j + 1]))) {
        // Continues behind the bracket; the blank before it goes as well, so no gap is left in
        // front of a comma.
        i = j + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// The text cut at a word boundary to `width` characters (at the width
// itself when a single word is longer), without trailing blanks.
std::string_view cutAtWord(std::string_view text, std::size_t width) {
  if (text.size() <= width) return trimTrailingBlanks(text);
  // The search starts at the character just past the width: if that is a blank, the first `width`
  // characters end on a whole word and all are kept.
  std::size_t cut = width;
  while (cut > 0 && text[cut] != ' ') --cut;
  if (cut == 0) cut = width;
  return trimTrailingBlanks(text.substr(0, cut));
}

// Appends a text to the lines of the title directory, wrapped at word
// boundaries; false when it did not fit (the lines are filled as far as
// they go).
bool wrapInto(std::string_view text, std::vector<std::string>& lines) {
  // A text of nothing but blanks takes no line and counts as fitting.
  text = trimBlanks(text);
  while (!text.empty()) {
    if (static_cast<int>(lines.size()) >= kDirectoryLines) return false;
    const std::size_t width = directoryWidth(static_cast<int>(lines.size()));
    std::string_view line = cutAtWord(text, width);
    // Each round must take something from the text; an empty line would use up a directory line
    // and leave the text as it was.
    if (line.empty()) line = text.substr(0, std::min(width, text.size()));
    lines.emplace_back(line);
    text = trimBlanks(text.substr(line.size()));
  }
  return true;
}

// The grade of a condition: "VG+" of "Very Good Plus (VG+)".
std::string_view gradeOf(std::string_view condition) {
  condition = trimBlanks(condition);
  const std::size_t open = condition.rfind(" (");
  // In "Very Good Plus (VG+)" the bracket's blank is at 14 of 20 characters, so 3 are taken from
  // 16 on. An empty pair of brackets fails the size test and the whole text is returned.
  if (open != std::string_view::npos && condition.size() > open + 3 && condition.back() == ')')
    return condition.substr(open + 2, condition.size() - open - 3);
  return condition;
}

// A UTF-8 value with its line breaks and other control characters as
// blanks (only the notes keep their line breaks).
std::string oneLine(std::string_view v) {
  // Working byte by byte is sound in UTF-8, where bytes of a multi-byte character are 0x80 or
  // higher. The length does not change, so a byte position reported later still fits the original
  // value.
  std::string s(v);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

std::string codePointName(std::string_view utf8) {
  // Room for "U+", the eight hex digits a 32-bit value can have, and the final zero.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X",
                static_cast<unsigned>(platform::decodeUtf8(utf8).codePoint));
  return buf;
}

// A line field's value as typed: cleaned, cut to the field's width, cleaned
// again.
std::string lineValue(std::string_view cp437, std::size_t width) {
  // Folding comes before the cut because it can lengthen the text, one byte becoming "1/2" for
  // instance. The second cleaning removes a blank, comma or period that the cut has left at the
  // end.
  return lineFieldText(lineFieldText(cp437).substr(0, width));
}

// Reads the rows against the header's columns.
class RowReader {
 public:
  RowReader(const std::array<int, kFieldCount>& at, const CsvRecord& header,
            std::vector<ImportProblem>& problems)
      : at_(at), header_(header), problems_(problems) {}

  // Fills `out` from one row and returns false if the row added a problem; `out` is then only
  // partly usable. Reading does not stop at the first problem, so one pass reports those of the
  // other columns too. The row must have as many fields as the header, because the header's
  // positions index it unchecked.
  bool read(const CsvRecord& record, ImportedCard& out) {
    record_ = &record;
    before_ = problems_.size();
    replaced_.clear();
    out = ImportedCard{};
    out.line = record.line;
    storage::CardRecord& card = out.card;

    const std::string artist = withoutNameNumbers(text(kArtist));
    const std::string title = text(kTitle);
    const std::string label = withoutNameNumbers(text(kLabel));
    // An artist or title that is not valid UTF-8 also arrives empty, but has been reported
    // already; the size test avoids a second message for the same cause.
    if (artist.empty() && title.empty() && problems_.size() == before_)
      problem(kArtist, "weder Artist noch Title: die Karte h\x84tte keinen MatchCode");

    // With both present the key is "Artist - Title"; with one missing the other stands alone,
    // without the dash.
    const std::string key = artist.empty()  ? title
                            : title.empty() ? artist
                                            : artist + " - " + title;
    card.matchCode.assign(lineValue(key, storage::kCardKeyLength));
    // Cleaning can use up the whole key: a title "..." without an artist loses all its periods.
    if (card.matchCode.empty() && !key.empty()) problem(kArtist, "der MatchCode w\x84re leer");

    setBlock(card, "artist", artist, "Artist", out);
    setBlock(card, "title", title, "Title", out);
    setBlock(card, "labelSource", label, "Label", out);

    // The carrier: the first item of the format, as far as the field goes.
    const std::string format = text(kFormat);
    // "LP, Album" gives "LP"; without a comma the whole format is taken. The view points into
    // `format`, which is why that is a named variable.
    const std::string_view first = trimBlanks(std::string_view(format).substr(0, format.find(',')));
    card.carrier.assign(lineValue(first, 9));

    card.year.assign(yearOf(text(kReleased)));
    card.purchaseDate.assign(dateOf(text(kAdded)));

    std::vector<std::string> lines;
    bool fits = true;
    auto item = [&](const char* name, const std::string& value) {
      if (!value.empty()) fits = wrapInto(std::string(name) + value, lines) && fits;
    };
    item("Kat.-Nr.: ", text(kCatalog));
    // gradeOf returns a view into the temporary that text() gives, so it has to be copied into a
    // string within this statement.
    const std::string media(gradeOf(text(kMedia)));
    const std::string sleeve(gradeOf(text(kSleeve)));
    // One missing grade is shown as a dash, as in "VG+ / -"; with both missing there is no line.
    if (!media.empty() || !sleeve.empty())
      item("Zustand: ", (media.empty() ? "-" : media) + " / " + (sleeve.empty() ? "-" : sleeve));
    const std::string rating = text(kRating);
    // A rating of "0" is left out like an empty one; "4" becomes "4/5".
    if (rating != "0" && !rating.empty()) item("Bewertung: ", rating + "/5");
    item("Discogs: ", text(kReleaseId));
    item("Ordner: ", text(kFolder));
    const std::string notes = text(kNotes, true);
    std::size_t start = 0;
    // Each piece between line breaks is wrapped on its own. CR LF yields an empty piece between
    // the two bytes, which takes no line, and so blank lines in the notes vanish. With `<=` the
    // last piece is handled even when it is empty; start then becomes size + 1 and ends the loop.
    while (start <= notes.size()) {
      std::size_t end = notes.find_first_of("\r\n", start);
      if (end == std::string::npos) end = notes.size();
      fits = wrapInto(std::string_view(notes).substr(start, end - start), lines) && fits;
      start = end + 1;
    }
    if (!fits)
      out.notes.push_back("Collection Notes gek\xC3\xBCrzt: das Titelverzeichnis ist voll");
    for (int l = 0; l < kDirectoryLines; ++l) {
      std::string line = l < static_cast<int>(lines.size()) ? lines[l] : std::string();
      // Every directory line is padded with blanks to its column's full width, including those no
      // text reached.
      line.resize(directoryWidth(l), ' ');
      if (l < storage::kTitleLines)
        card.titleListLeft[l].assign(line);
      else
        card.titleListRight[l - storage::kTitleLines].assign(line);
    }

    // Lists the characters replaced in this card, each with its code point and what stands for it
    // now. The note goes to the front, ahead of those about shortened texts.
    if (!replaced_.empty()) {
      std::string note = "ersetzt (nicht in Codepage 437):";
      for (std::size_t i = 0; i < replaced_.size(); ++i) {
        const platform::Replacement& r = replaced_[i];
        note += i == 0 ? " " : ", ";
        note += "\xE2\x80\x9E" + r.from + "\xE2\x80\x9C (" + codePointName(r.from) + ")";
        note += r.to.empty() ? std::string(" entf\xC3\xA4llt")
                             : " durch \xE2\x80\x9E" + platform::cp437ToUtf8(r.to) + "\xE2\x80\x9C";
      }
      out.notes.insert(out.notes.begin(), note);
    }
    // Compared with the count at the start of this row, because the list also holds problems of
    // the parser, the header and earlier rows.
    return problems_.size() == before_;
  }

 private:
  // The value of a column in code page 437, blanks around it removed; empty
  // for a column the header does not name. A value that is not UTF-8 is a
  // problem (and gives the empty text).
  std::string text(Field f, bool keepLineBreaks = false) {
    if (at_[f] < 0) return {};
    const std::string& raw = record_->fields[static_cast<std::size_t>(at_[f])].value;
    // Line breaks become blanks except where the caller splits at them; the other control
    // characters become blanks in both cases.
    std::string utf8 = keepLineBreaks ? raw : oneLine(raw);
    if (keepLineBreaks)
      for (char& c : utf8)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') || c == 0x7F) c = ' ';
    std::string out;
    std::size_t bad = 0;
    if (!platform::utf8ToNearestCp437(utf8, out, replaced_, bad)) {
      // The conversion counts bytes from 0, the message from 1.
      problem(f, "kein g\x81ltiges UTF-8 (Byte " + std::to_string(bad + 1) + " des Werts)");
      return {};
    }
    return std::string(trimBlanks(out));
  }

  // Stores a value in one of the 59-character blocks. Unlike the line fields it is not folded
  // through kLineFold, so apart from the no-break space it keeps its code page 437 characters.
  // `column` must be a name that columnIndex knows, since the result is used as an index directly.
  void setBlock(storage::CardRecord& card, const char* column, const std::string& value,
                const char* header, ImportedCard& out) {
    std::string line(cutAtWord(blockText(value), kBlockWidth));
    if (line.size() < trimTrailingBlanks(value).size())
      out.notes.push_back(std::string(header) + " auf " + std::to_string(line.size()) +
                          " Zeichen gek\xC3\xBCrzt");
    // The cut text is filled up with blanks to the full block before it is stored.
    line.resize(kBlockWidth, ' ');
    setStoredText(card, columns()[static_cast<std::size_t>(columnIndex(column))], line);
  }

  // A text for a block: the no-break space (255) as a blank.
  static std::string blockText(std::string_view cp437) {
    std::string s(cp437);
    std::replace(s.begin(), s.end(), '\xFF', ' ');
    return s;
  }

  // Takes the first four digits if nothing or a hyphen follows, so "1981-05-00" gives "1981". "0"
  // and a year "0000" mean no year and give an empty text without a problem.
  std::string yearOf(const std::string& released) {
    if (released.empty() || released == "0") return {};
    // "1981" and the dated forms "1981-05-00", "1981-05-12".
    if (released.size() >= 4 && std::all_of(released.begin(), released.begin() + 4, isDigit) &&
        (released.size() == 4 || released[4] == '-'))
      return released.substr(0, 4) == "0000" ? std::string() : released.substr(0, 4);
    // Anything else is kept as written if it has at most 9 characters after cleaning: "ca. 1981"
    // passes with 8, a longer text is a problem.
    const std::string year = lineFieldText(released);
    if (year.size() > 9) {
      problem(kReleased, "keine Jahreszahl (erwartet wird etwa 1981)");
      return {};
    }
    return year;
  }

  std::string dateOf(const std::string& added) {
    if (added.empty()) return {};
    // The length test comes first and guards the fixed positions after it; a time after the date
    // is accepted behind a blank or a "T" and not looked at.
    const bool form = added.size() >= 10 &&
                      std::all_of(added.begin(), added.begin() + 4, isDigit) && added[4] == '-' &&
                      isDigit(added[5]) && isDigit(added[6]) && added[7] == '-' &&
                      isDigit(added[8]) && isDigit(added[9]) &&
                      (added.size() == 10 || added[10] == ' ' || added[10] == 'T');
    // The digits may be read only when the form matched; otherwise 0 stands in and the added text
    // is not indexed.
    const int month = form ? (added[5] - '0') * 10 + (added[6] - '0') : 0;
    const int day = form ? (added[8] - '0') * 10 + (added[9] - '0') : 0;
    if (!form || month < 1 || month > 12 || day < 1 || day > 31) {
      problem(kAdded, "kein Datum der Form 2020-11-12 12:24:52");
      return {};
    }
    // "2020-11-12 12:24:52" becomes "12.11.20"; the century is dropped.
    return added.substr(8, 2) + "." + added.substr(5, 2) + "." + added.substr(2, 2);
  }

  // Messages here are in code page 437, while the notes of a card are in UTF-8, so the escapes of
  // the two must not be mixed.
  void problem(Field f, std::string message) {
    // For a column the header lacks, the problem would carry the record's line, position 0 and no
    // name. Otherwise the field's own line is used, which can lie below the record's first line
    // when an earlier quoted field spans several.
    const int position = at_[f];
    const CsvField& field = record_->fields[static_cast<std::size_t>(std::max(position, 0))];
    problems_.push_back({position < 0 ? record_->line : field.line, position + 1,
                         position < 0 ? std::string() : header_.fields[position].value,
                         std::move(message)});
  }

  // These references point to objects of readDiscogsCsv, which must outlive the reader.
  const std::array<int, kFieldCount>& at_;
  const CsvRecord& header_;
  std::vector<ImportProblem>& problems_;
  const CsvRecord* record_ = nullptr;
  // Number of problems before the current row.
  std::size_t before_ = 0;
  std::vector<platform::Replacement> replaced_;  // of the card being read
};

// The header's positions of the export's columns; false with problems when
// it cannot be used.
bool readHeader(const CsvRecord& header, std::array<int, kFieldCount>& at,
                std::vector<ImportProblem>& problems) {
  // -1 marks a column the header does not name; text() turns it into an empty value.
  at.fill(-1);
  bool good = true;
  bool exportColumns = false;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string_view name = trimBlanks(header.fields[i].value);
    // A "matchCode" column shows that the file has the program's own export columns; this only
    // adds a hint to the message about missing columns.
    exportColumns = exportColumns || name == "matchCode";
    for (int f = 0; f < kFieldCount; ++f) {
      if (name != kFieldNames[f]) continue;
      // A repeated column makes the header unusable, but the loop goes on so that further repeats
      // are reported too.
      if (at[f] >= 0) {
        problems.push_back({header.line, static_cast<int>(i) + 1, kFieldNames[f],
                            "die Spalte steht zweimal in der Kopfzeile"});
        good = false;
      }
      at[f] = static_cast<int>(i);
    }
  }
  std::string missing;
  // Both columns must exist, although a row may leave one of the two values empty.
  for (Field f : {kArtist, kTitle}) {
    if (at[f] >= 0) continue;
    missing += missing.empty() ? "" : " und ";
    missing += kFieldNames[f];
  }
  if (!missing.empty()) {
    // The ending follows the number of missing names: "keine Spalte Artist" for one, "keine
    // Spalten Artist und Title" for two.
    std::string message =
        "die Kopfzeile nennt keine Spalte" +
        std::string(missing.find(" und ") == std::string::npos ? " " : "n ") + missing +
        "; erwartet wird ein Discogs-Export (Catalog#, Artist, Title, Label, ...)";
    if (exportColumns) message += "; eine Datei in den Spalten des Exports liest plattero --import";
    problems.push_back({header.line, 0, {}, std::move(message)});
    good = false;
  }
  return good;
}

// The key cut to leave room for the counter, cleaned again, and the counter.
std::string numberedKey(const std::string& key, int n) {
  // The counter's length is taken off before the cut, so " 10" shortens a full-length key by three
  // characters, " 2" by two. Cleaning only the cut key keeps the counter intact and avoids two
  // blanks before it.
  const std::string counter = " " + std::to_string(n);
  return lineFieldText(key.substr(0, storage::kCardKeyLength - counter.size())) + counter;
}

}  // namespace

// Makes a text fit for a line field: printable ASCII stays, bytes from 0x80 on go through
// kLineFold, and control characters become "?". The result can be longer than the input, so
// callers cut afterwards. Trailing blanks, commas and periods are dropped, and a text made only of
// these ends up empty.
std::string lineFieldText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else if (b >= 0x80) {
      const char* fold = kLineFold[b - 0x80];
      // An empty entry means that the byte is kept, not that it is removed.
      if (*fold == '\0')
        out.push_back(c);
      else
        out += fold;
    } else {
      out.push_back('?');
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == '.'))
    out.pop_back();
  return out;
}

CardImport readDiscogsCsv(std::string_view bytes) {
  CardImport result;
  CsvDocument doc = parseCsv(bytes);
  for (CsvError& e : doc.errors)
    result.problems.push_back({e.line, e.column, {}, std::move(e.message)});
  std::array<int, kFieldCount> at{};
  if (doc.records.empty()) {
    // If the parser has already reported malformed records, the file was not empty and those
    // errors are enough.
    if (result.problems.empty())
      result.problems.push_back(
          {1, 0, {}, "die Datei ist leer; erwartet wird die Kopfzeile eines Discogs-Exports"});
  } else if (readHeader(doc.records.front(), at, result.problems)) {
    // Counted from 1, like the positions in the problems.
    result.keyColumn = at[kArtist] + 1;
    const CsvRecord& header = doc.records.front();
    RowReader reader(at, header, result.problems);
    for (std::size_t r = 1; r < doc.records.size(); ++r) {
      const CsvRecord& record = doc.records[r];
      // This test is what allows RowReader to use the header's positions without checking them
      // against each row.
      if (record.fields.size() != header.fields.size()) {
        result.problems.push_back({record.line,
                                   0,
                                   {},
                                   std::to_string(record.fields.size()) + " Felder statt " +
                                       std::to_string(header.fields.size()) +
                                       " wie in der Kopfzeile"});
        continue;
      }
      ImportedCard card;
      if (reader.read(record, card)) result.cards.push_back(std::move(card));
    }
  }
  // Parser errors were collected before the header and row problems, so sorting brings the list
  // into file order; being stable, it keeps problems of the same line in the order they were
  // found.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
  return result;
}

// Changes the keys in place and in order: the first card with a key keeps it unless `taken` claims
// it, later ones get a counter. Three cards "A - B" become "A - B", "A - B 2" and "A - B 3" when
// none is taken. `taken` must hold a callable.
void makeKeysUnique(std::vector<ImportedCard>& cards,
                    const std::function<bool(const std::string&)>& taken) {
  std::set<std::string> given;
  for (ImportedCard& c : cards) {
    const std::string plain = c.card.matchCode.str();
    std::string key = plain;
    // Each try starts again from the plain key, so counters do not pile up as in "A - B 2 3". Keys
    // given to earlier cards are looked up first, as `taken` need not know them.
    for (int n = 2; given.count(key) != 0 || taken(key); ++n) key = numberedKey(plain, n);
    c.card.matchCode.assign(key);
    given.insert(std::move(key));
  }
}

}  // namespace plattero::exchange
