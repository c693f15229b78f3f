// CardsApp: a program context with the card layer registered, on the test
// back end, with helpers to fill the card file, queue keys and read the
// stored records back from the data file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_commands.h"
#include "cards/cards_module.h"
#include "shell/test_app.h"
#include "storage/card_record.h"
#include "toolkit/key.h"

namespace plattero::cards::testing {

namespace keys = toolkit::keys;
using storage::CardRecord;

struct CardsApp : shell::testing::TestApp {
  CardsApp() { module = registerCardCommands(ctx); }

  CardForm& form() { return module->form; }

  // Opens a card file holding the cards with these keys (no first-card
  // prompt), draws the form and makes the first card current.
  void openWith(const std::vector<std::string>& cardKeys) {
    const auto prompt = ctx.commands.firstCardPrompt;
    ctx.commands.firstCardPrompt = [](shell::AppContext&) {};
    EXPECT_TRUE(openCards());
    ctx.commands.firstCardPrompt = prompt;
    for (const std::string& k : cardKeys) addCard(k);
    showFirstCard(ctx);
    ctx.commands.drawCardForm(ctx);
  }

  // Queues a key that answers a message box (and ends its type-ahead wait).
  void ok() {
    backend.key(keys::kEnter);
    backend.idle(1);
  }

  // The record of the card with this key, read from the data file's bytes
  // after the card file was flushed; nullopt-like empty record when absent.
  bool storedRecord(const std::string& key, CardRecord& out) {
    storage::RecordNumber number = 0;
    std::string k = key;
    if (!ctx.engine.FindExactKey(ctx.WorkCardFile.index, number, k)) return false;
    shell::FlushWorkCardFile(ctx);
    std::ifstream in(ctx.state.WorkFileName + ".DAT", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t offset = static_cast<std::size_t>(number) * storage::kCardRecordSize;
    if (bytes.size() < offset + storage::kCardRecordSize) return false;
    std::memcpy(&out, bytes.data() + offset, storage::kCardRecordSize);
    rereadCurrentCard(ctx);  // the lookup moved the index cursor
    return true;
  }

  // The keys of the card index in order.
  std::vector<std::string> storedKeys() {
    std::vector<std::string> result;
    ctx.engine.RewindCards(ctx.WorkCardFile);
    storage::RecordNumber number = 0;
    std::string k;
    while (ctx.engine.StepNext(ctx.WorkCardFile.index, number, k)) result.push_back(k);
    rereadCurrentCard(ctx);
    return result;
  }

  std::string currentKey() const { return ctx.state.CurrentCard.matchCode.str(); }

  // True when the card index cursor stands on CurrentCard and CurrentCard
  // is stored: a step from the cursor reaches the card after it.
  bool indexOnCurrent() {
    CardRecord probe{};
    std::string k = currentKey();
    const std::string after = ctx.engine.NextCard(ctx.WorkCardFile, probe, k) ? k : "<end>";
    const std::vector<std::string> all = storedKeys();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == currentKey()) return after == (i + 1 < all.size() ? all[i + 1] : "<end>");
    return false;
  }

  std::shared_ptr<CardsModule> module;
};

}  // namespace plattero::cards::testing
