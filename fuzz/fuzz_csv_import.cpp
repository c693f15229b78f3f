// Fuzz target: CSV files, read by the import mode (plattero --import) and
// imported into a card file.
//
// Input: one byte of settings (bit 0: the card file exists already, with
// the cards AIDA, marked, and CARMEN), then the CSV file.
//
// Invariants: the CSV reader's records and errors come in file order, and
// its records written back with the writer's quoting read back alike; a
// file the card reader takes holds cards with non-empty, unique keys, every
// text within its field, nothing behind the lengths and no mark, which
// exported and read again give the same cards byte for byte; the import
// ends with status 1 and changes nothing when the file has problems or a
// key is in the card file already; otherwise it ends with 0 and the card
// file is sound and holds exactly the cards it held and the ones imported,
// the marked ones in the mark file; no lock file is left.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "card_check.h"
#include "card_session.h"
#include "exchange/card_columns.h"
#include "exchange/card_csv.h"
#include "exchange/card_format.h"
#include "exchange/csv.h"
#include "exchange/modes.h"
#include "fuzz_support.h"
#include "platform/fake_platform.h"
#include "storage/card_record.h"

namespace {

using namespace plattero;
using fuzz::Bytes;
using fuzz::check;
using fuzz::fail;

Bytes cardBytes(const storage::CardRecord& c) {
  const auto* p = reinterpret_cast<const unsigned char*>(&c);
  return Bytes(p, p + sizeof c);
}

void checkCsvReader(std::string_view bytes) {
  const exchange::CsvDocument doc = exchange::parseCsv(bytes);
  int line = 0;
  for (const exchange::CsvRecord& r : doc.records) {
    check(r.line > line && !r.fields.empty(), "CSV records out of file order or empty");
    line = r.line;
    for (const exchange::CsvField& f : r.fields)
      check(f.line >= r.line, "a field starts before its record");
  }
  line = 0;
  for (const exchange::CsvError& e : doc.errors) {
    check(e.line >= line && e.line >= 1 && e.column >= 1, "CSV errors out of file order");
    line = e.line;
  }
  // Written back with the writer's quoting (after a first record, so that no
  // field opens the text) and read again. A record of one empty field would
  // be an empty line, which the reader passes over: it is left out.
  std::string text = "x\r\n";
  std::vector<std::vector<std::string>> expected;
  for (const exchange::CsvRecord& r : doc.records) {
    if (r.fields.size() == 1 && r.fields[0].value.empty()) continue;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      if (i > 0) text += ',';
      exchange::appendCsvField(text, r.fields[i].value);
      values.push_back(r.fields[i].value);
    }
    text += "\r\n";
    expected.push_back(values);
  }
  const exchange::CsvDocument again = exchange::parseCsv(text);
  check(again.errors.empty(),
        "records written with the writer's quoting do not read back without errors");
  check(again.records.size() == expected.size() + 1,
        "records written back are read as another number");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const exchange::CsvRecord& r = again.records[i + 1];
    check(r.fields.size() == expected[i].size(),
          "a record written back has another number of fields");
    for (std::size_t j = 0; j < r.fields.size(); ++j)
      if (r.fields[j].value != expected[i][j]) fail("a field written back reads as another value");
  }
}

// Every text of the card within its field and nothing behind its length.
bool cleanCard(const storage::CardRecord& card) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&card);
  for (const exchange::Column& col : exchange::columns()) {
    const int lines = col.kind == exchange::ColumnKind::TitleList ? storage::kTitleLines : 1;
    for (int l = 0; l < lines; ++l) {
      const std::size_t at = col.offset + static_cast<std::size_t>(l) * (col.capacity + 1);
      const std::size_t length = bytes[at];
      if (length > col.capacity) return false;
      for (std::size_t i = length; i < col.capacity; ++i)
        if (bytes[at + 1 + i] != 0) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool existing = in.byte() & 1;
  const Bytes csv = in.rest();
  const std::string_view bytes(reinterpret_cast<const char*>(csv.data()), csv.size());

  checkCsvReader(bytes);

  const exchange::CardImport parsed = exchange::readCardsCsv(bytes);
  int line = 0;
  for (const exchange::ImportProblem& p : parsed.problems) {
    check(p.line >= line && p.line >= 1, "import problems out of file order");
    line = p.line;
  }
  if (parsed.problems.empty()) {
    std::set<std::string> keys;
    std::string exported;
    exchange::appendExportStart(exported, exchange::ExportFormat::Csv);
    bool first = true;
    for (const exchange::ImportedCard& c : parsed.cards) {
      check(!c.card.matchCode.empty(), "a card was read without a key");
      check(keys.insert(c.card.matchCode.str()).second, "a key was read twice");
      check(c.card.mark.empty(), "a card was read with a mark field");
      check(cleanCard(c.card),
            "a card was read with a text beyond its field or bytes behind a length");
      exchange::appendExportCard(exported, exchange::ExportFormat::Csv, c.card, first);
      first = false;
    }
    exchange::appendExportEnd(exported, exchange::ExportFormat::Csv, parsed.cards.empty());
    const exchange::CardImport again = exchange::readCardsCsv(exported);
    check(again.problems.empty(), "cards exported do not read back without problems");
    check(again.cards.size() == parsed.cards.size(), "cards exported read back as another number");
    for (std::size_t i = 0; i < again.cards.size(); ++i)
      if (cardBytes(again.cards[i].card) != cardBytes(parsed.cards[i].card))
        fail("a card exported reads back as another card: " + parsed.cards[i].card.matchCode.str());
  }

  // The import mode into a card file of the scratch folder.
  fuzz::clearScratchFolder({});
  const std::string base = fuzz::scratchPath("KARTEI");
  const fuzz::CardFileNames names = fuzz::CardFileNames::in(base);
  const std::string csvPath = fuzz::scratchPath("IMPORT.CSV");
  fuzz::writeFile(csvPath, csv);
  std::map<std::string, Bytes> before;  // key -> stored record
  std::set<std::string> marksBefore;
  if (existing) {
    fuzz::Session s;
    s.engine.CreateCardFile(s.cards, names.dat, 967, names.mus, 58);
    s.engine.CreateKeyIndex(s.marks, names.tag, 58);
    for (const char* key : {"AIDA", "CARMEN"}) {
      storage::CardRecord card = fuzz::newCard(key, "Verdi / Bizet");
      std::string k = key;
      s.engine.AddCard(s.cards, card, k);
      if (std::string_view(key) == "AIDA") {
        s.engine.MarkCard(s.cards, s.marks, card);
        marksBefore.insert(key);
      }
      before[key] = cardBytes(card);
    }
    s.close();
  }
  const Bytes datBefore = fuzz::readFile(names.dat);
  const Bytes musBefore = fuzz::readFile(names.mus);
  const Bytes tagBefore = fuzz::readFile(names.tag);

  bool clash = false;
  for (const exchange::ImportedCard& c : parsed.cards)
    clash = clash || before.count(c.card.matchCode.str());
  platform::FakePlatform platform;
  std::ostringstream out;
  std::ostringstream err;
  const int status = exchange::importCards(base, csvPath, platform, out, err);

  if (fuzz::verbose())
    std::fprintf(stderr, "  %zu cards, %zu problems, import status %d\n", parsed.cards.size(),
                 parsed.problems.size(), status);
  if (!parsed.problems.empty() || clash) {
    check(status == 1, "an import with problems did not end with status 1");
    check(fuzz::readFile(names.dat) == datBefore && fuzz::readFile(names.mus) == musBefore &&
              fuzz::readFile(names.tag) == tagBefore && fuzz::fileExists(names.dat) == existing &&
              fuzz::fileExists(names.mus) == existing && fuzz::fileExists(names.tag) == existing,
          "an import with problems changed the card file");
  } else {
    if (status != 0)
      fail("an import of a sound file ended with status " + std::to_string(status) + ": " +
           err.str());
    const Bytes dat = fuzz::readFile(names.dat);
    const fuzz::CardFileImage img =
        fuzz::readCardFileImage(dat, fuzz::readFile(names.mus), fuzz::readFile(names.tag));
    if (!img.sound()) fail("the imported card file is damaged: " + img.error);
    std::map<std::string, Bytes> expected = before;
    std::set<std::string> marks = marksBefore;
    for (const exchange::ImportedCard& c : parsed.cards) {
      Bytes b = cardBytes(c.card);
      if (c.marked) {
        b[0] = 1;
        b[1] = '*';
        marks.insert(c.card.matchCode.str());
      }
      expected[c.card.matchCode.str()] = b;
    }
    check(img.index.keys.size() == expected.size(),
          "the imported card file holds another number of cards");
    for (const auto& [key, record] : img.index.keys) {
      const auto it = expected.find(key);
      if (it == expected.end() || fuzz::recordAt(dat, record) != it->second)
        fail("the imported card file holds another card under " + key);
    }
    std::set<std::string> marked;
    for (const auto& [key, record] : img.marks.keys) marked.insert(key);
    check(marked == marks, "the imported card file marks other cards");
  }
  check(!fuzz::fileExists(base + ".LCK"), "the import left its lock file");
  return 0;
}
