// CardFileApp: the card layer on the test back end with what the scenarios
// of whole card files need: other card files made beside the open one, the
// keys that choose a file in the pick list, and card files read back from
// their bytes on disk with an engine of their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cards/card_file_management.h"
#include "cards_app.h"
#include "storage/engine.h"
#include "toolkit/file_picker.h"

namespace plattero::cards::testing {

namespace fs = std::filesystem;

inline std::string fileBytes(const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) return "<folder>";
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A card file as its files on disk hold it.
struct DiskCardFile {
  bool opened = false;
  std::vector<std::string> keys;                // the card index, in order
  std::map<std::string, CardRecord> cards;      // the record of each key
  std::vector<std::string> marks;               // the mark file's keys (none without one)
  int liveRecords = 0;                          // records in use in the data file
  bool consistent = true;  // every key names a record holding its card
};

// A card with some text in every block, so that copies can be compared.
inline CardRecord sampleCard(const std::string& key) {
  CardRecord card{};
  storage::clearCard(card);
  card.matchCode.assign(key);
  card.artist.assign("Artist of " + key);
  card.carrier.assign("CD");
  card.titleListLeft[0].assign("1. " + key);
  return card;
}

struct CardFileApp : CardsApp {
  // Opens the work card file PLATTERO with sample cards, the `marked` ones
  // marked, and makes the first card current.
  void open(const std::vector<std::string>& keys, const std::vector<std::string>& marked = {}) {
    openWith({});
    for (const std::string& k : keys) {
      CardRecord card = sampleCard(k);
      std::string key = k;
      ctx.engine.AddCard(ctx.WorkCardFile, card, key);
      if (std::find(marked.begin(), marked.end(), k) != marked.end())
        ctx.engine.MarkCard(ctx.WorkCardFile, ctx.MarkFile, card);
    }
    ctx.state.MarkedCount = static_cast<std::uint32_t>(ctx.engine.CountMarks(ctx.MarkFile));
    showFirstCard(ctx);
    ctx.commands.showCurrentCard(ctx);
  }

  // Makes the card file `base` (a path without extension) with sample
  // cards; the `marked` ones carry "*" and are in its mark file.
  void makeCardFile(const std::string& base, const std::vector<std::string>& keys,
                    const std::vector<std::string>& marked = {}) {
    storage::Engine engine;
    engine.startUp(platform.freeMemory);
    storage::CardFile cards;
    storage::KeyIndex marks;
    engine.CreateCardFile(cards, base + ".DAT", storage::kCardRecordLength, base + ".MUS", storage::kCardKeyLength);
    engine.CreateKeyIndex(marks, base + ".TAG", storage::kCardKeyLength);
    for (const std::string& k : keys) {
      CardRecord card = sampleCard(k);
      std::string key = k;
      engine.AddCard(cards, card, key);
      if (std::find(marked.begin(), marked.end(), k) != marked.end()) engine.MarkCard(cards, marks, card);
    }
    engine.CloseCardFile(cards);
    engine.CloseKeyIndex(marks);
  }

  // Reads the card file `base` back from copies of its files, so that open
  // handles of the program are not disturbed; the work card file is
  // flushed first.
  DiskCardFile readBack(const std::string& base) {
    if (ctx.WorkCardFile.index.isOpen()) {
      shell::FlushWorkCardFile(ctx);
      ctx.engine.FlushKeyIndex(ctx.MarkFile);
    }
    DiskCardFile disk;
    const std::string copy = (dir.path() / "..").string() + "/" + dir.path().filename().string() + "-readback";
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
      std::error_code ec;
      fs::remove(copy + ext, ec);
      if (fs::exists(base + ext)) fs::copy_file(base + ext, copy + ext);
    }
    storage::Engine engine;
    engine.startUp(platform.freeMemory);
    {
      storage::CardFile cards;
      engine.OpenCardFile(cards, copy + ".DAT", storage::kCardRecordLength, copy + ".MUS", storage::kCardKeyLength);
      disk.opened = engine.IoOk();
      if (disk.opened) {
        disk.liveRecords = engine.LiveRecordCount(cards.data);
        storage::RecordNumber n = 0;
        std::string k;
        while (engine.StepNext(cards.index, n, k)) {
          disk.keys.push_back(k);
          CardRecord card{};
          if (n >= 1 && n < engine.SlotCount(cards.data)) engine.ReadRecord(cards.data, n, &card);
          else disk.consistent = false;
          if (card.matchCode.str() != k) disk.consistent = false;
          disk.cards[k] = card;
        }
        if (static_cast<int>(disk.keys.size()) != disk.liveRecords) disk.consistent = false;
      }
      if (fs::exists(copy + ".TAG")) {
        storage::KeyIndex marks;
        engine.OpenKeyIndex(marks, copy + ".TAG", storage::kCardKeyLength);
        storage::RecordNumber n = 0;
        std::string k;
        while (engine.StepNext(marks, n, k)) disk.marks.push_back(k);
      }
    }  // the handles go unwritten
    for (const char* ext : {".DAT", ".MUS", ".TAG"}) {
      std::error_code ec;
      fs::remove(copy + ext, ec);
    }
    return disk;
  }

  // Queues the keys that choose `name` in the pick list for `pattern` of
  // the current folder (Down to its line, Enter).
  void pick(const std::string& pattern, const std::string& name) {
    const std::vector<toolkit::PickEntry> entries = toolkit::listDirectory(".", pattern);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const toolkit::PickEntry& e) { return e.name == name; });
    ASSERT_NE(it, entries.end()) << name;
    for (auto i = entries.begin(); i != it; ++i) backend.key(keys::kDown);
    backend.key(keys::kEnter);
  }

  // The bytes of the three files of a card file.
  std::vector<std::string> trioBytes(const std::string& base) {
    return {fileBytes(base + ".DAT"), fileBytes(base + ".MUS"), fileBytes(base + ".TAG")};
  }

  // True when some frame showed the text.
  bool shown(const std::string& text) const { return backend.shownAnywhere(text); }
};

}  // namespace plattero::cards::testing
