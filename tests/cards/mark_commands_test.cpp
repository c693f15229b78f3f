// The commands on the marked set as scenarios on the test back end, read
// back from the records and the mark file on disk.
#include "cards/mark_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cards/marks.h"
#include "list_app.h"

namespace plattero::cards {
namespace {

using testing::ListApp;
using toolkit::Key;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

Key ch(char c) { return Key::ch(static_cast<std::uint8_t>(c)); }

// Puts the key into the current card's MatchCode and lets rereadCurrentCard fetch the rest. The
// ASSERT ends only this helper, so a failed move is reported but the calling test carries on.
void goTo(ListApp& app, const std::string& key) {
  app.ctx.state.CurrentCard.matchCode.assign(key);
  rereadCurrentCard(app.ctx);
  ASSERT_EQ(app.currentKey(), key);
}

TEST(MarkCommands, NextAndPreviousMarkedCard) {
  ListApp app;
  app.open(ListApp::numbered(9), {"K03", "K06"});
  app.addStaleMark("K07X");  // a mark key without its card, behind K06
  struct Step {
    std::string from;
    bool next;
    std::string to;  // the current card afterwards
    bool found;
  };
  // The order of the steps matters around K07X. Going on from K06 meets the stale key and drops
  // it, so the later step back from K09 reaches K06 directly.
  const Step steps[] = {
      {"K01", true, "K03", true},  {"K03", true, "K06", true},  {"K04", true, "K06", true},
      {"K06", true, "K06", false},  // the stale key is no card: a beep
      {"K09", false, "K06", true}, {"K06", false, "K03", true}, {"K03", false, "K03", false},
      {"K05", false, "K03", true},
  };
  int beeps = app.backend.beeps;
  for (const Step& s : steps) {
    goTo(app, s.from);
    const bool found = s.next ? nextMarkedCard(app.ctx) : previousMarkedCard(app.ctx);
    const std::string what = s.from + (s.next ? " next" : " previous");
    EXPECT_EQ(found, s.found) << what;
    EXPECT_EQ(app.currentKey(), s.to) << what;
    // Checked after failed moves too: a search that finds nothing must still leave the index on
    // the card it started from.
    EXPECT_TRUE(app.indexOnCurrent()) << what;
    EXPECT_EQ(app.backend.beeps - beeps, s.found ? 0 : 1) << what;
    // The baseline moves up after each step, so a beep counts against the step that caused it.
    beeps = app.backend.beeps;
  }
  // It was 3 before the steps: K03, K06 and the stale key, which addStaleMark counts as well.
  EXPECT_EQ(app.ctx.state.MarkedCount, 2u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K03", "K06"}));
}

TEST(MarkCommands, UnmarkAllAsksFirst) {
  ListApp app;
  app.open(ListApp::numbered(5), {"K01", "K03", "K05"});
  app.addStaleMark("K02X");
  goTo(app, "K03");
  // Answers are queued before the call, because the command reads them while it runs.
  app.backend.key(ch('N'));
  unmarkAll(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0),
            "Diese Funktion entfernt alle Markierungen! Fortfahren?");
  EXPECT_EQ(app.ctx.state.MarkedCount, 4u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K01", "K02X", "K03", "K05"}));

  app.backend.key(ch('J'));
  unmarkAll(app.ctx, app.form());
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(app.markFileOnDisk(), VS{});
  // Unmarking writes a blank into the mark field. K02 below was never marked and keeps its empty
  // field, which shows that its record was left alone.
  for (const std::string k : {"K01", "K03", "K05"}) EXPECT_EQ(app.markOnDisk(k), " ") << k;
  EXPECT_EQ(app.markOnDisk("K02"), "");
  EXPECT_EQ(app.currentKey(), "K03");
  // The copy of the current card in memory must lose its mark as well as the stored record.
  EXPECT_EQ(app.ctx.state.CurrentCard.mark.str(), " ");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(MarkCommands, DeleteMarkedCardsAsksWithTheCount) {
  ListApp app;
  app.open(ListApp::numbered(6), {"K02", "K04", "K05"});
  goTo(app, "K03");
  app.backend.key(ch('N'));
  deleteMarkedCards(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "3 Karten l\x94schen ?");
  EXPECT_EQ(app.storedKeys(), ListApp::numbered(6));
  EXPECT_EQ(app.ctx.state.MarkedCount, 3u);

  // Answered yes: the marked cards are gone, the unmarked current card stays.
  app.backend.key(ch('J'));
  deleteMarkedCards(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"K01", "K03", "K06"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(app.markFileOnDisk(), VS{});
  EXPECT_EQ(app.currentKey(), "K03");
  EXPECT_TRUE(app.indexOnCurrent());
  // Only the card deleted last, the greatest key, can be restored, unmarked.
  EXPECT_EQ(app.ctx.state.SpareCard.matchCode.str(), "K05");
  app.ok();
  app.ctx.commands.restoreCard(app.ctx);
  EXPECT_EQ(app.storedKeys(), (VS{"K01", "K03", "K05", "K06"}));
  EXPECT_EQ(app.markOnDisk("K05"), " ");

  // The count is shown whole beyond 65,535 marks.
  app.ctx.state.MarkedCount = 70'000;
  app.backend.key(keys::kEscape);
  deleteMarkedCards(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "70000 Karten l\x94schen ?");
}

TEST(MarkCommands, DeleteMarkedCardsGoesOnPastAStaleKey) {
  ListApp app;
  app.open(ListApp::numbered(5), {"K01", "K04"});
  app.addStaleMark("K02X");  // sorts between the two marked cards
  goTo(app, "K04");          // marked: the first card becomes current
  app.backend.key(ch('J'));
  deleteMarkedCards(app.ctx, app.form());
  // Two marked cards and the stale key: the prompt counts marks, not cards that exist.
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "3 Karten l\x94schen ?");
  EXPECT_EQ(app.storedKeys(), (VS{"K02", "K03", "K05"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(app.markFileOnDisk(), VS{});
  // K01 is deleted too, which makes K02 the first card left.
  EXPECT_EQ(app.currentKey(), "K02");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(MarkCommands, DeletingEveryCardAsksForAFirstCard) {
  ListApp app;
  app.open({"A", "B"}, {"A", "B"});
  // The script follows the order of the prompts: the confirmation, the notice that no card is
  // left, then the MatchCode of the new card and Escape to finish.
  app.backend.key(ch('J'));
  app.ok();  // "A C H T U N G !"
  app.backend.type("NEU");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  deleteMarkedCards(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"NEU"}));
  EXPECT_EQ(app.currentKey(), "NEU");
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  // Entering the new card does not overwrite the spare card, so B, deleted last, is still held
  // there.
  EXPECT_EQ(app.ctx.state.SpareCard.matchCode.str(), "B");
  EXPECT_TRUE(app.indexOnCurrent());
}

// A stale mark key between two marked cards: stepping back over it (it is
// removed on the way) reaches the marked card before it, not the last one.
TEST(MarkCommands, PreviousMarkedCardStepsBackOverAStaleKey) {
  ListApp app;
  app.open(ListApp::numbered(9), {"K02", "K06", "K08"});
  app.addStaleMark("K04X");
  goTo(app, "K05");
  EXPECT_TRUE(previousMarkedCard(app.ctx));
  EXPECT_EQ(app.currentKey(), "K02");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_EQ(app.ctx.state.MarkedCount, 3u);
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K02", "K06", "K08"}));
}

// A marked card that cannot be deleted (its key leads to a record holding
// another card): the delete of the marked cards ends instead of trying it
// again and again.
TEST(MarkCommands, DeleteMarkedCardsEndsAtACardThatCannotBeDeleted) {
  ListApp app;
  app.open(ListApp::numbered(4), {"K02", "K03"});
  storage::CardRecord stranger{};
  storage::clearCard(stranger);
  stranger.matchCode.assign("STRANGER");
  std::string k02 = "K02";
  app.ctx.engine.UpdateCard(app.ctx.WorkCardFile, stranger, k02);  // K02's record holds another card
  goTo(app, "K01");
  // Each round of the delete looks at the clock; an endless loop ends here.
  app.platform.millisPerReading = 50;
  int rounds = 0;
  app.console.hooks().tick = [&] {
    if (++rounds > 1000) throw std::runtime_error("the delete of the marked cards does not end");
  };
  app.backend.key(ch('J'));
  deleteMarkedCards(app.ctx, app.form());
  EXPECT_LT(rounds, 1000);
  // The delete stops at the damaged key, which stays marked with the rest.
  EXPECT_EQ(app.markFileOnDisk(), (VS{"K02", "K03"}));
  EXPECT_EQ(app.currentKey(), "K01");
}

TEST(MarkCommands, PlusTwiceCountsOnce) {
  ListApp app;
  app.open(ListApp::numbered(2));
  app.ctx.commands.markCurrent(app.ctx);
  app.ctx.commands.markCurrent(app.ctx);
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  app.ctx.commands.unmarkCurrent(app.ctx);
  // The second call finds no mark to remove. Counting down again from 0 would wrap the unsigned
  // counter to a huge number.
  app.ctx.commands.unmarkCurrent(app.ctx);
  EXPECT_EQ(app.ctx.state.MarkedCount, 0u);
  EXPECT_EQ(app.markOnDisk("K01"), " ");
  EXPECT_EQ(app.markFileOnDisk(), VS{});
}

}  // namespace
}  // namespace plattero::cards
