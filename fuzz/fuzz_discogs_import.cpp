// Fuzz target: Discogs collection exports, read by plattero --import-discogs
// and imported into a card file.
//
// Input: one byte of settings (bit 0: the card file exists already, with the
// cards "A - B" and "A - B 2"), then the CSV file.
//
// Invariants: problems come in file order, each with a line; a file the
// reader takes gives cards whose keys are not empty, at most 58 characters,
// end in no blank, comma or full stop and hold only what a key can be typed
// with, every text within its field, the blocks at full width and no mark;
// the keys made unique are unique and none of the card file's; the import
// ends with status 1 and changes nothing when the file has problems,
// otherwise with 0, and the card file is sound and holds its cards and the
// imported ones under their keys; no lock file is left.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "card_check.h"
#include "card_session.h"
#include "exchange/card_columns.h"
#include "exchange/discogs_csv.h"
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

bool typedKey(std::string_view key) {
  if (key.empty() || key.size() > 58) return false;
  const char last = key.back();
  if (last == ' ' || last == ',' || last == '.') return false;
  for (char ch : key) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool umlaut =
        c == 0x81 || c == 0x84 || c == 0x8E || c == 0x94 || c == 0x99 || c == 0x9A || c == 0xE1;
    if (!umlaut && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool fullWidth(const storage::CardRecord& card) {
  for (const exchange::Column& col : exchange::columns()) {
    const int lines = col.kind == exchange::ColumnKind::TitleList ? storage::kTitleLines : 1;
    for (int l = 0; l < lines; ++l) {
      const std::size_t length = exchange::storedText(card, col, l).size();
      if (col.kind != exchange::ColumnKind::Line && length != col.capacity) return false;
      if (length > col.capacity) return false;
    }
  }
  return card.mark.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool existing = in.byte() & 1;
  const Bytes csv = in.rest();
  const std::string_view bytes(reinterpret_cast<const char*>(csv.data()), csv.size());

  exchange::CardImport parsed = exchange::readDiscogsCsv(bytes);
  int line = 0;
  for (const exchange::ImportProblem& p : parsed.problems) {
    check(p.line >= line && p.line >= 1, "problems out of file order");
    line = p.line;
  }
  const std::set<std::string> inFile =
      existing ? std::set<std::string>{"A - B", "A - B 2"} : std::set<std::string>{};
  if (parsed.problems.empty()) {
    for (const exchange::ImportedCard& c : parsed.cards) {
      check(typedKey(c.card.matchCode.view()), "a key was read that cannot be typed");
      check(fullWidth(c.card), "a card was read with a field of the wrong width or a mark");
    }
    exchange::makeKeysUnique(parsed.cards,
                             [&](const std::string& k) { return inFile.count(k) != 0; });
    std::set<std::string> keys;
    for (const exchange::ImportedCard& c : parsed.cards) {
      const std::string key = c.card.matchCode.str();
      if (!typedKey(key)) fail("a key made unique cannot be typed: " + key);
      if (!keys.insert(key).second) fail("a key made unique occurs twice: " + key);
      if (inFile.count(key) != 0) fail("a key made unique is in the card file: " + key);
    }
  }

  fuzz::clearScratchFolder({});
  const std::string base = fuzz::scratchPath("KARTEI");
  const fuzz::CardFileNames names = fuzz::CardFileNames::in(base);
  const std::string csvPath = fuzz::scratchPath("DISCOGS.CSV");
  fuzz::writeFile(csvPath, csv);
  std::map<std::string, Bytes> before;
  if (existing) {
    fuzz::Session s;
    s.engine.CreateCardFile(s.cards, names.dat, 967, names.mus, 58);
    s.engine.CreateKeyIndex(s.marks, names.tag, 58);
    for (const std::string& key : inFile) {
      storage::CardRecord card = fuzz::newCard(key, "A");
      std::string k = key;
      s.engine.AddCard(s.cards, card, k);
      before[key] = cardBytes(card);
    }
    s.close();
  }
  const Bytes datBefore = fuzz::readFile(names.dat);
  const Bytes musBefore = fuzz::readFile(names.mus);
  const Bytes tagBefore = fuzz::readFile(names.tag);
  platform::FakePlatform platform;
  std::ostringstream out;
  std::ostringstream err;
  const int status = exchange::importDiscogs(base, csvPath, false, platform, out, err);
  if (fuzz::verbose())
    std::fprintf(stderr, "  %zu cards, %zu problems, import status %d\n", parsed.cards.size(),
                 parsed.problems.size(), status);
  if (!parsed.problems.empty()) {
    check(status == 1, "an import with problems did not end with status 1");
    check(fuzz::readFile(names.dat) == datBefore && fuzz::readFile(names.mus) == musBefore &&
              fuzz::readFile(names.tag) == tagBefore && fuzz::fileExists(names.dat) == existing,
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
    for (const exchange::ImportedCard& c : parsed.cards)
      expected[c.card.matchCode.str()] = cardBytes(c.card);
    check(img.index.keys.size() == expected.size(),
          "the imported card file holds another number of cards");
    for (const auto& [key, record] : img.index.keys) {
      const auto it = expected.find(key);
      if (it == expected.end() || fuzz::recordAt(dat, record) != it->second)
        fail("the imported card file holds another card under " + key);
    }
  }
  check(!fuzz::fileExists(base + ".LCK"), "the import left its lock file");
  return 0;
}
