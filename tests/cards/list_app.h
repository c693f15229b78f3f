// ListApp: the card layer on the test back end with what the list, search
// and marking scenarios need: card files with marked cards, a view of the
// screen taken each time the program reads a key, and the mark file read
// back from its bytes on disk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cards_app.h"
#include "storage/engine.h"
#include "storage/key_index.h"

namespace plattero::cards::testing {

// What a card list shows, read from the screen.
struct ListView {
  bool open = false;              // the list window is on screen
  std::vector<std::string> keys;  // the keys of the filled rows, from row 1
  std::vector<bool> starred;      // a "*" before the key, per filled row
  int bar = 0;                    // the row with the bar, 0: none
  bool startBanner = false;
  bool endBanner = false;
  std::string foot;  // row 25, without the blanks around it

  std::string first() const { return keys.empty() ? "" : keys.front(); }
  std::string last() const { return keys.empty() ? "" : keys.back(); }
  // The key in the row with the bar.
  std::string highlighted() const {
    return bar >= 1 && bar <= static_cast<int>(keys.size())
               ? keys[static_cast<std::size_t>(bar - 1)]
               : "";
  }
};

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

struct ListApp : CardsApp {
  // Keys "K01", "K02", ... in key order (three digits from 100 cards on).
  static std::vector<std::string> numbered(int count, const std::string& prefix = "K") {
    std::vector<std::string> keys;
    for (int i = 1; i <= count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, count >= 100 ? "%03d" : "%02d", i);
      keys.push_back(prefix + number);
    }
    return keys;
  }

  // Opens a card file with these cards, the `marked` ones marked (in the
  // mark file and their records), MarkedCount counted, the first card
  // current.
  void open(const std::vector<std::string>& cardKeys, const std::vector<std::string>& marked = {}) {
    openWith({});
    for (const std::string& k : cardKeys)
      addCard(k, std::find(marked.begin(), marked.end(), k) != marked.end());
    ctx.state.MarkedCount = static_cast<std::uint32_t>(ctx.engine.CountMarks(ctx.MarkFile));
    showFirstCard(ctx);
    ctx.commands.showCurrentCard(ctx);
  }

  // A mark key whose card is gone, as after a run that ended without
  // closing the mark file: the card is deleted behind the mark file's back.
  void addStaleMark(const std::string& key) {
    addCard(key, true);
    std::string k = key;
    ctx.engine.DeleteCard(ctx.WorkCardFile, k);
    ++ctx.state.MarkedCount;
    rereadCurrentCard(ctx);
  }

  // From now on every key read records the screen in `views`.
  void watch() {
    auto tick = console.hooks().tick;
    console.hooks().tick = [this, tick] {
      if (tick) tick();
      views.push_back(view());
    };
  }

  ListView view() const {
    ListView v;
    v.open = text(7, 4, 65).find("Aufsteigend sortierte Karteikarten-Liste") != std::string::npos;
    if (v.open) {
      for (int r = 1; r <= 16; ++r) {
        const int screenRow = r + 5;
        if (console.screen().at(8, screenRow).ch == 16) v.bar = r;
        const std::string key = trimmed(text(11, screenRow, 60));
        if (key.empty()) continue;
        v.keys.push_back(key);
        v.starred.push_back(console.screen().at(9, screenRow).ch == '*');
      }
      v.startBanner = text(8, 5, 64).find(" Anfang der Liste ") != std::string::npos;
      v.endBanner = text(8, 22, 64).find(" Ende der Liste ") != std::string::npos;
    }
    v.foot = trimmed(row(25));
    return v;
  }

  // The keys of the mark file as its bytes on disk hold them: the file is
  // flushed and a copy of it is read with an engine of its own.
  std::vector<std::string> markFileOnDisk() {
    ctx.engine.FlushKeyIndex(ctx.MarkFile);
    const std::string copy = "COPY.TAG";
    std::filesystem::copy_file(ctx.state.WorkFileName + ".TAG", copy,
                               std::filesystem::copy_options::overwrite_existing);
    storage::Engine engine;
    engine.startUp(platform.freeMemory);
    storage::KeyIndex index;
    engine.OpenKeyIndex(index, copy, storage::kCardKeyLength);
    std::vector<std::string> keys;
    storage::RecordNumber n = 0;
    std::string k;
    while (engine.StepNext(index, n, k)) keys.push_back(k);
    engine.CloseKeyIndex(index);
    return keys;
  }

  // The mark field of the stored card with this key, from the data file's bytes.
  std::string markOnDisk(const std::string& key) {
    CardRecord card{};
    if (!storedRecord(key, card)) return "<no card>";
    return card.mark.str();
  }

  std::vector<ListView> views;
};

}  // namespace plattero::cards::testing
