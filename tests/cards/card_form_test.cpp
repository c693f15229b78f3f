// The card form: layout, showing, and editing through the field lists, with
// the cards read back from the data file's bytes.
#include "cards/card_form.h"

#include <gtest/gtest.h>

#include "cards/card_commands.h"
#include "cards_app.h"

namespace plattero::cards {
namespace {

using testing::CardsApp;
using storage::CardRecord;
namespace keys = toolkit::keys;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(CardForm, LabelsFieldsAndColours) {
  CardsApp app;
  app.openWith({"ABBA"});
  const auto& screen = app.console.screen();
  EXPECT_EQ(app.text(8, 4, 10), "MatchCode:");
  EXPECT_EQ(app.text(4, 5, 74), std::string(74, '\xC4'));
  EXPECT_EQ(app.text(4, 9, 48), "Tontr\x84ger...:           Spielzeit:          min.");
  EXPECT_EQ(app.text(4, 12, 26), "( ) Rauschunterdr\x81" "ckung..:");
  EXPECT_EQ(app.text(59, 10, 10), "( ) Master");
  for (int row = 14; row <= 22; ++row) EXPECT_EQ(screen.at(41, row).ch, 0xB3) << row;
  EXPECT_EQ(screen.at(8, 4).attr, 0x17);
  EXPECT_EQ(screen.at(3, 3).attr, 0x17);  // the frame
  // Values in black on light grey over the full field width.
  EXPECT_EQ(app.text(19, 4, 4), "ABBA");
  EXPECT_EQ(screen.at(19, 4).attr, 0x70);
  EXPECT_EQ(screen.at(76, 4).attr, 0x70);
  EXPECT_EQ(screen.at(77, 4).attr, 0x17);
  EXPECT_EQ(screen.at(60, 10).attr, 0x70);  // the Master flag between its parentheses
  EXPECT_EQ(screen.at(39, 14).attr, 0x70);  // left title column ends in column 39
  EXPECT_EQ(screen.at(40, 14).attr, 0x17);
  EXPECT_EQ(screen.at(43, 14).attr, 0x70);  // right one starts in column 43
  EXPECT_EQ(screen.at(42, 14).attr, 0x17);
}

TEST(CardForm, MonochromeWindowColours) {
  CardsApp app;
  app.backend.monochrome = true;
  app.openWith({"ABBA"});
  EXPECT_EQ(app.console.screen().at(8, 4).attr, 0x07);
  EXPECT_EQ(app.console.screen().at(19, 4).attr, 0x70);
}

TEST(CardForm, NewCardLeftWithEscapeInTheArtistBlock) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.type("NEU.");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("NEU", card));  // the full stop is gone
  EXPECT_EQ(card.matchCode.length, 3);
  EXPECT_EQ(card.artist.length, 59);
  EXPECT_EQ(card.artist.view(), blanks(59));
  EXPECT_EQ(card.title.length, 59);
  EXPECT_EQ(card.labelSource.length, 59);
  EXPECT_EQ(card.carrier.length, 0);
  EXPECT_EQ(card.samplingRate.length, 0);
  EXPECT_EQ(card.master.length, 0);
  for (const auto& line : card.titleListLeft) EXPECT_EQ(line.length, 0);
  for (const auto& line : card.titleListRight) EXPECT_EQ(line.length, 0);
  EXPECT_EQ(app.currentKey(), "NEU");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardForm, LineFieldValuesAreCleanedWhenLeft) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"12,50 ", "12,50"}, {"12,", "12"}, {",. ", ""}, {"1 2", "1 2"}};
  for (const Case& c : cases) {
    CardsApp app;
    app.openWith({"ABBA"});
    app.backend.type(c.typed);
    app.backend.key(keys::kEnter);
    static constexpr FieldNumber kPrice[] = {10};
    app.console.setOutputWindow(kCardArea);
    app.form().editFields(app.ctx, app.ctx.state.CurrentCard, kPrice);
    EXPECT_EQ(app.ctx.state.CurrentCard.purchasePrice.str(), c.stored) << "typed: " << c.typed;
    EXPECT_EQ(app.text(39, 11, 8), (std::string(c.stored) + blanks(8)).substr(0, 8))
        << "typed: " << c.typed;
  }
}

TEST(CardForm, EditingTheArtistBlockStoresAllItsLinesAtFullWidth) {
  CardsApp app;
  app.openWith({});
  CardRecord card{};
  storage::clearCard(card);
  card.matchCode.assign("ABBA");
  card.artist.assign("Abba");
  std::string key = "ABBA";
  app.ctx.engine.AddCard(app.ctx.WorkCardFile, card, key);
  showFirstCard(app.ctx);
  app.backend.key(keys::kEscape);  // leaves the block at once
  editCard(app.ctx, app.form());
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.artist.view(), "Abba" + blanks(55));
  EXPECT_EQ(card.title.view(), blanks(59));
  EXPECT_EQ(card.labelSource.view(), blanks(59));
  EXPECT_EQ(card.carrier.length, 0);
}

TEST(CardForm, UpInTheSecondFieldReturnsToTheBlockWhichIsTheFirst) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.keys({keys::kDown, keys::kDown, keys::kDown});  // out of the block to carrier
  app.backend.type("LP");
  app.backend.key(keys::kUp);  // back to the artist block, first line
  app.backend.key(keys::kUp);  // the first field of the list: stays in the block
  app.backend.type("Z");
  app.backend.key(keys::kEscape);
  editCard(app.ctx, app.form());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.artist.view(), "Z" + blanks(58));
  EXPECT_EQ(card.carrier.str(), "LP");
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(CardForm, NumbersOfNoFieldArePassedOverInBothDirections) {
  CardsApp app;
  app.openWith({"ABBA"});
  CardRecord& card = app.ctx.state.CurrentCard;
  app.console.setOutputWindow(kCardArea);

  // Back from the carrier over 5 and 4 into the artist block.
  static constexpr FieldNumber kHead[] = {3, 4, 5, 6};
  app.backend.keys({keys::kDown, keys::kDown, keys::kDown});
  app.backend.type("LP");
  app.backend.key(keys::kUp);
  app.backend.type("A");
  app.backend.key(keys::kEscape);
  EXPECT_EQ(app.form().editFields(app.ctx, card, kHead), toolkit::FieldExit::Escape);
  EXPECT_EQ(card.artist.view(), "A" + blanks(58));
  EXPECT_EQ(card.carrier.str(), "LP");

  // Forward from the left title column over 19 to 26 into the right one.
  static constexpr FieldNumber kTitles[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  app.backend.key(keys::kPgDn);
  app.backend.key(keys::kDown);
  app.backend.type("R");
  app.backend.key(keys::kEscape);
  app.form().editFields(app.ctx, card, kTitles);
  EXPECT_EQ(card.titleListRight[0].view(), "R" + blanks(33));
  EXPECT_TRUE(app.backend.scriptEmpty());

  // Up from the first real field of a list that starts with a number of no
  // field stays in that field.
  static constexpr FieldNumber kLeading[] = {4, 6};
  app.backend.key(keys::kUp);
  app.backend.type("X");
  app.backend.key(keys::kEnter);
  app.form().editFields(app.ctx, card, kLeading);
  EXPECT_EQ(card.carrier.str(), "XP");
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(CardForm, DownOnTheLastLineOfTheLastFieldEndsTheEditing) {
  CardsApp app;
  app.openWith({"ABBA"});
  for (int i = 0; i < 3; ++i) app.backend.key(keys::kDown);    // artist block
  for (int i = 0; i < 13; ++i) app.backend.key(keys::kEnter);  // the line fields
  for (int i = 0; i < 9; ++i) app.backend.key(keys::kDown);    // left title column
  for (int i = 0; i < 8; ++i) app.backend.key(keys::kDown);    // right column ...
  app.backend.type("Ende");
  app.backend.key(keys::kDown);  // ... and off its last line
  editCard(app.ctx, app.form());
  EXPECT_TRUE(app.backend.scriptEmpty());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  for (const auto& line : card.titleListLeft) EXPECT_EQ(line.length, 35);
  EXPECT_EQ(card.titleListRight[8].view(), "Ende" + blanks(30));
  EXPECT_EQ(card.titleListRight[0].length, 34);
}

TEST(CardForm, LineFieldsRefuseWhatBlocksAccept) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.type("K\x82");  // é is refused in the MatchCode
  app.backend.key(keys::kEnter);
  app.backend.type("\x82\xE9");  // and taken in the artist block
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.backend.beeps, 1);
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("K", card));
  EXPECT_EQ(card.artist.view().substr(0, 2), "\x82\xE9");
}

// While a card is edited a click on another field goes there, the cursor
// where it points (behind the text when it points beyond it); a click on a
// flag's parentheses is a click on the flag; a click on a label, or on a
// field the list does not edit, does nothing.
TEST(CardForm, ClicksMoveTheEditingToTheClickedField) {
  using toolkit::MouseButton;
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.type("Abba");
  app.backend.click(25, 9);  // carrier, beyond its text: at its start
  app.backend.type("LP");
  app.backend.click(6, 6);   // the label "Interpret...:": nothing
  app.backend.click(30, 4);  // the MatchCode: not edited here, nothing
  app.backend.type("!");
  app.backend.click(50, 16);  // the right title column, line 3
  app.backend.type("Track");
  app.backend.click(30, 6);  // the artist block beyond "Abba": behind it
  app.backend.type(" & Co");
  app.backend.click(61, 10);  // ")" of Master
  app.backend.type("x");
  app.backend.click(19, 9);  // carrier again, on its "P"
  app.backend.type("C");
  app.backend.key(keys::kEscape);
  editCard(app.ctx, app.form());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.artist.view(), "Abba & Co" + blanks(50));
  EXPECT_EQ(card.carrier.str(), "LC!");
  EXPECT_EQ(card.master.str(), "x");
  EXPECT_EQ(std::string(card.titleListRight[2].view()), "Track" + blanks(29));
  EXPECT_EQ(app.backend.beeps, 0);
  EXPECT_TRUE(app.backend.scriptEmpty() || app.backend.scriptLeft() == 1);
}

// A double click on the idle form starts editing at the clicked field;
// where no edited field is, nothing happens.
TEST(CardForm, DoubleClickOnTheIdleFormEditsFromTheClickedField) {
  using toolkit::MouseButton;
  using toolkit::MouseEvent;
  CardsApp app;
  app.openWith({"ABBA"});
  EXPECT_FALSE(editCardAt(app.ctx, app.form(), MouseEvent{MouseButton::Left, true, 10, 6}));
  EXPECT_FALSE(editCardAt(app.ctx, app.form(), MouseEvent{MouseButton::Left, true, 20, 4}));
  EXPECT_TRUE(app.backend.scriptEmpty());
  app.backend.type("42");
  app.backend.key(keys::kEnter);  // on to the purchase date
  app.backend.type("010190");
  app.backend.key(keys::kEscape);
  EXPECT_TRUE(editCardAt(app.ctx, app.form(), MouseEvent{MouseButton::Left, true, 44, 9, 0, 2}));
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.playingTime.str(), "42");
  EXPECT_EQ(card.purchaseDate.str(), "010190");
  EXPECT_EQ(card.artist.length, 0);  // the block before it was not edited
}

}  // namespace
}  // namespace plattero::cards
