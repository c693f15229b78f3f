// Helpers for the exchange tests: card files written through the engine in
// a temporary folder, and read back card by card.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exchange/card_columns.h"
#include "platform/cp437.h"
#include "storage/engine.h"
#include "storage/storage_fixture.h"

namespace plattero::exchange::testing {

using storage::testing::Bytes;
using storage::testing::readBytes;
using storage::testing::TempDir;
using storage::testing::writeBytes;

inline const std::string kFixtures = PLATTERO_FIXTURES_DIR;

// A card with the key and the named columns set to code page 437 texts.
inline storage::CardRecord makeCard(
    const std::string& key,
    std::initializer_list<std::pair<const char*, std::string>> fields = {}) {
  storage::CardRecord card{};
  card.matchCode.assign(key);
  for (const auto& [name, text] : fields)
    setStoredText(card, columns()[static_cast<std::size_t>(columnIndex(name))], text);
  return card;
}

// Writes a card file of the cards (in the given order), marks the named
// keys through the mark file, then deletes the named keys.
inline void writeCardFile(const std::string& base, const std::vector<storage::CardRecord>& cards,
                          const std::vector<std::string>& marked = {},
                          const std::vector<std::string>& deleted = {}) {
  storage::Engine engine;
  storage::CardFile file;
  storage::KeyIndex marks;
  engine.CreateCardFile(file, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                        storage::kCardKeyLength);
  engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
  for (storage::CardRecord card : cards) {
    std::string key = card.matchCode.str();
    ASSERT_TRUE(engine.AddCard(file, card, key)) << key;
  }
  for (const std::string& k : marked) {
    storage::CardRecord card{};
    std::string key = k;
    ASSERT_TRUE(engine.FindCard(file, card, key, true)) << k;
    ASSERT_TRUE(engine.MarkCard(file, marks, card)) << k;
  }
  for (const std::string& k : deleted) {
    std::string key = k;
    ASSERT_TRUE(engine.DeleteCard(file, key)) << k;
  }
  engine.CloseKeyIndex(marks);
  engine.CloseCardFile(file);
}

// Every card of the card file in key order, and the keys of its mark file.
struct CardFileContents {
  std::vector<storage::CardRecord> cards;
  std::vector<std::string> marks;
};

inline CardFileContents readCardFile(const std::string& base) {
  CardFileContents out;
  storage::Engine engine;
  storage::CardFile file;
  storage::KeyIndex marks;
  engine.OpenCardFile(file, base + ".DAT", storage::kCardRecordLength, base + ".MUS",
                      storage::kCardKeyLength);
  EXPECT_TRUE(engine.IoOk()) << base;
  if (!engine.IoOk()) return out;
  engine.OpenKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
  storage::CardRecord card{};
  std::string key;
  while (engine.NextCard(file, card, key)) out.cards.push_back(card);
  storage::RecordNumber n = 0;
  while (engine.StepNext(marks, n, key)) out.marks.push_back(key);
  return out;  // the handles close without writing
}

// The three files of a card file, for "nothing has changed".
inline std::vector<Bytes> filesOf(const std::string& base) {
  return {readBytes(base + ".DAT"), readBytes(base + ".MUS"), readBytes(base + ".TAG")};
}

inline void copyLegacyFixture(const std::string& dir) {
  for (const char* ext : {".DAT", ".MUS", ".TAG"})
    std::filesystem::copy_file(kFixtures + "/legacy/SAMMLUNG" + ext, dir + "/SAMMLUNG" + ext);
}

inline void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, Bytes(text.begin(), text.end()));
}

// The UTF-8 of a code page 437 text as the modes write it (line ends stay
// line ends), to compare with their output.
inline std::string utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437)
    out += c == '\n' ? std::string("\n") : platform::cp437ToUtf8(std::string(1, c));
  return out;
}

}  // namespace plattero::exchange::testing
