// The card commands as scenarios on the test back end, each checked against
// the card index and the records in the data file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cards/card_form.h"
#include "cards/marks.h"
#include "cards_app.h"
#include "platform/program_exit.h"

namespace plattero::cards {
namespace {

using testing::CardsApp;
using storage::CardRecord;
namespace keys = toolkit::keys;
using VS = std::vector<std::string>;

// The texts are compared as code page 437 bytes, where 0x81 is ü. A hex escape swallows all hex
// digits that follow it; the l ends this one, but before a letter from a to f the literal would
// have to be split.
const std::string kInvalid = "Ung\x81ltiger MatchCode";

// Each scenario queues the whole dialogue first and then calls the command, which reads the keys
// as it runs. Here the first round leaves at once and must store an empty carrier; the second
// fills the fields and stops halfway.
TEST(CardCommands, EditCardStoresWhateverEndedTheEditing) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.key(keys::kEscape);  // Escape in the first field
  editCard(app.ctx, app.form());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.carrier.length, 0);

  // Escape in the fifth field (purchase date) keeps the first four.
  for (int i = 0; i < 3; ++i) app.backend.key(keys::kDown);
  // The three Downs lead out of the first field, so this text lands in the one stored as the
  // carrier.
  app.backend.type("CD");
  app.backend.key(keys::kEnter);
  app.backend.type("1994");
  app.backend.key(keys::kEnter);
  app.backend.type("45");
  app.backend.key(keys::kEnter);
  app.backend.type("01.01.9");
  app.backend.key(keys::kEscape);
  editCard(app.ctx, app.form());
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.carrier.str(), "CD");
  EXPECT_EQ(card.year.str(), "1994");
  EXPECT_EQ(card.playingTime.str(), "45");
  // The date is incomplete, yet it is expected exactly as typed: Escape ends the editing without
  // dropping the field it is pressed in.
  EXPECT_EQ(card.purchaseDate.str(), "01.01.9");
  EXPECT_TRUE(app.indexOnCurrent());
}

// The keys follow the dialogue: the taken key, the answer to the message, then Escape for the
// form, which now edits the card already there.
TEST(CardCommands, NewCardWithAnExistingKeyEditsThatCard) {
  CardsApp app;
  app.openWith({"ABBA", "QUEEN"});
  app.backend.type("QUEEN");
  app.backend.key(keys::kEnter);
  app.ok();                        // "MatchCode bereits vorhanden, ..."
  app.backend.key(keys::kEscape);  // leaves the editing of that card
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "MatchCode bereits vorhanden, Karte kann editiert werden!");
  EXPECT_EQ(app.currentKey(), "QUEEN");
  // The index still lists QUEEN once, so the attempt added no second entry.
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardCommands, NewCardLeftWithEscapeShowsThePreviousCard) {
  CardsApp app;
  app.openWith({"ABBA", "QUEEN"});
  app.backend.type("XY");
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.currentKey(), "ABBA");
  // Five characters are read for a four-letter key, so the blank behind it is checked as well.
  EXPECT_EQ(app.text(19, 4, 5), "ABBA ");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "QUEEN"}));
  EXPECT_TRUE(app.indexOnCurrent());
}

// An empty key brings a message and then the prompt again, so the script goes on with a second key
// in the same call of newCard.
TEST(CardCommands, NewCardAsksAgainForAnEmptyKey) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.backend.key(keys::kEnter);  // empty key
  app.ok();                       // "Sie müssen einen MatchCode angeben!"
  app.backend.type("BEE");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Sie m\x81ssen einen MatchCode angeben!");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  EXPECT_EQ(app.currentKey(), "BEE");
  EXPECT_TRUE(app.indexOnCurrent());
}

// Storing a card must also move the index position to it, otherwise paging would start from the
// card shown before.
TEST(CardCommands, PagingStepsFromANewlyStoredCard) {
  CardsApp app;
  app.openWith({"ABBA", "CAN", "QUEEN"});
  struct Case {
    const char* key;       // the new card
    bool next;             // then the next card, else the previous one
    const char* expected;  // the card paged to
  };
  // The cases share one card file and build on each other: AC sorts between ABBA and BEE, and that
  // BEE was stored by the first case. ZAPPA comes last, so the card before it is QUEEN.
  const Case cases[] = {{"BEE", true, "CAN"}, {"DIO", false, "CAN"}, {"AC", true, "BEE"}, {"ZAPPA", false, "QUEEN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    app.backend.type(c.key);
    app.backend.key(keys::kEnter);
    app.backend.key(keys::kEscape);
    app.ctx.commands.newCard(app.ctx);
    // This has to stop the test, because the cases that follow rely on the card being stored.
    ASSERT_EQ(app.currentKey(), c.key);
    if (c.next) app.ctx.commands.showNextCard(app.ctx);
    else app.ctx.commands.showPreviousCard(app.ctx);
    EXPECT_EQ(app.currentKey(), c.expected);
  }
}

TEST(CardCommands, NewCardRefusedWhenTheDiskIsNearlyFull) {
  CardsApp app;
  app.openWith({"ABBA"});
  // One byte less than the 10,240 needed.
  app.platform.freeDisk = 10239;
  // Only the answer to a single box is queued and no key, so the refusal has to come before the
  // prompt.
  app.ok();
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
  // 10 KB, and the room of the index pages still to be written.
  app.platform.freeDisk = 10240 + app.ctx.engine.unwrittenPageBytes();
  app.backend.type("B");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "B"}));
}

TEST(CardCommands, DeletingTheGreatestKeyMakesTheSmallestCurrent) {
  CardsApp app;
  app.openWith({"ABBA", "BEE", "QUEEN"});
  // QUEEN has no card after it, so deleting it takes the current card round to the start, to ABBA.
  showLastCard(app.ctx);
  // Nothing is queued, as the deletion is expected to ask no question while other cards remain.
  deleteCurrentCard(app.ctx, app.form());
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  EXPECT_TRUE(app.indexOnCurrent());
  // A card in the middle: the one after it becomes current.
  deleteCurrentCard(app.ctx, app.form());
  EXPECT_EQ(app.currentKey(), "BEE");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardCommands, DeletingTheOnlyCardAsksForAFirstCard) {
  CardsApp app;
  app.openWith({"ABBA"});
  shell::refreshStatus(app.ctx);  // "PLATTERO (1/0)"
  app.ok();                        // the "A C H T U N G !" box
  app.backend.key(keys::kEscape);  // empty key with Escape ...
  app.backend.type("J");           // ... "Erste Karteikarte erneut erfassen ?" Ja
  app.backend.key(keys::kEnter);   // Enter on the empty key ...
  app.ok();                        // ... "Sie müssen einen MatchCode angeben!"
  app.backend.type("ZZ");
  app.backend.key(keys::kEscape);  // a key with Escape goes on as with Enter
  app.backend.key(keys::kEscape);  // Escape in the artist block
  deleteCurrentCard(app.ctx, app.form());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "Erste Karteikarte erneut erfassen ?");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Sie m\x81ssen einen MatchCode angeben!");
  EXPECT_FALSE(app.ctx.state.QuitRequested);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Bitte geben Sie die erste Karteikarte ein!");
  EXPECT_EQ(app.storedKeys(), (VS{"ZZ"}));  // the placeholder is gone
  EXPECT_EQ(app.currentKey(), "ZZ");
  EXPECT_TRUE(app.indexOnCurrent());
  EXPECT_EQ(app.ctx.state.SpareCard.matchCode.str(), "ABBA");
  // While the box waited, the foot line counted no card any more.
  EXPECT_TRUE(app.backend.anyFrame([](const shell::testing::RecordingBackend::Frame& f) {
    bool box = false;
    for (const std::string& row : f) box = box || row.find("A C H T U N G !") != std::string::npos;
    return box && f[24].find("PLATTERO (0/0)") != std::string::npos;
  }));
}

TEST(CardCommands, FirstCardPromptTellsTheCardFileName) {
  CardsApp app;
  // Set before opening, because the prompt takes the name in its text from here.
  app.ctx.state.WorkFileName = "SAMMLUNG";
  app.ok();
  app.backend.type("ERSTE");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  ASSERT_TRUE(app.openCards("SAMMLUNG"));
  // The box showed the name while it waited for its key.
  EXPECT_TRUE(app.backend.shownAnywhere("In der Kartei \"SAMMLUNG\" ist keine Karte"));
  // The quotes are part of the search: the foot line can carry the word PLATTERO without them.
  EXPECT_FALSE(app.backend.shownAnywhere("\"PLATTERO\""));
  EXPECT_EQ(app.currentKey(), "ERSTE");
  EXPECT_EQ(app.storedKeys(), (VS{"ERSTE"}));
  EXPECT_TRUE(app.indexOnCurrent());
}

// The signal arrives in the middle of the key, so HALB must not become a card, and the next
// opening has to start the prompt afresh.
TEST(CardCommands, HangUpDuringTheFirstCardPromptAsksAgainAtTheNextStart) {
  CardsApp app;
  app.ok();  // the "A C H T U N G !" box
  app.backend.type("HALB");
  app.backend.terminate();  // the terminal closes while the key is typed
  EXPECT_THROW(app.openCards(), platform::ProgramExit);
  // The exception leaves openCards only after the card file has been closed.
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());

  // Cleared so that the later check of this line can't pass on the text left by the first prompt.
  app.ctx.dialogs.messageBox.setLine(0, "");
  app.ok();
  app.backend.type("ERSTE");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "A C H T U N G !");
  EXPECT_EQ(app.storedKeys(), (VS{"ERSTE"}));
  // Counts the records in the data file itself, which would also show a leftover placeholder that
  // the index doesn't list.
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 1);
}

TEST(CardCommands, AnEmptyKeyCardLeftBehindIsRemovedAtOpening) {
  CardsApp app;
  app.openWith({"", "ABBA"});  // as an interrupted prompt of an older run left it
  shell::CloseWorkCardFile(app.ctx);
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA"}));
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 1);

  // Alone in its card file, it gives way to the first-card prompt.
  app.addCard("");
  std::string abba = "ABBA";
  // The empty card was added before ABBA goes, so the file now holds nothing but that card when it
  // is closed.
  app.ctx.engine.DeleteCard(app.ctx.WorkCardFile, abba);
  shell::CloseWorkCardFile(app.ctx);
  app.ok();
  app.backend.type("NEU");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.storedKeys(), (VS{"NEU"}));
}

// The question about trying again is answered once with yes and once with no, so the box for lack
// of space has to come up twice before the final message.
TEST(CardCommands, FirstCardPromptRefusedForLackOfSpaceEndsTheProgram) {
  CardsApp app;
  app.platform.freeDisk = 100;
  app.ok();                        // the "A C H T U N G !" box
  app.ok();                        // the disk-space warning
  app.backend.type("J");           // "Erste Karteikarte erneut erfassen ?" Ja
  app.ok();                        // the warning again
  app.backend.type("N");           // Nein
  app.backend.key(keys::kEnter);   // the program cannot go on without a card
  // Opening still succeeds without a card; the wish to end the program is passed on through
  // QuitRequested.
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Ohne Karteikarte kann nicht weitergearbeitet werden. Programmende.");
  EXPECT_TRUE(app.ctx.state.QuitRequested);
  EXPECT_TRUE(app.storedKeys().empty());
  EXPECT_TRUE(app.currentKey().empty());
  // No placeholder record may stay behind after the prompt was given up.
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 0);
}

// A card file opened by mistake: Escape on the empty first key, then
// "Nein", ends the program normally and leaves the empty card file as it is.
TEST(CardCommands, EscapeAndNoAtTheFirstCardPromptEndTheProgramNormally) {
  CardsApp app;
  app.ok();                        // the "A C H T U N G !" box
  app.backend.key(keys::kEscape);  // Escape on the empty key
  app.backend.type("N");           // "Erste Karteikarte erneut erfassen ?" Nein
  app.backend.key(keys::kEnter);   // "... Programmende."
  ASSERT_TRUE(app.openCards());
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_EQ(app.ctx.dialogs.yesNoPrompt.line(0), "Erste Karteikarte erneut erfassen ?");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0),
            "Ohne Karteikarte kann nicht weitergearbeitet werden. Programmende.");
  EXPECT_FALSE(app.backend.shownAnywhere(kInvalid));
  EXPECT_TRUE(app.ctx.state.QuitRequested);
  EXPECT_TRUE(app.currentKey().empty());
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 0);
  // Closed as at any normal end: the empty trio stays, without a
  // placeholder card and without the lock file.
  shell::CloseWorkCardFile(app.ctx);
  for (const char* name : {"PLATTERO.DAT", "PLATTERO.MUS", "PLATTERO.TAG"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_FALSE(std::filesystem::exists("PLATTERO.LCK"));
  EXPECT_EQ(std::filesystem::file_size("PLATTERO.DAT"), storage::kCardRecordSize);
}

TEST(CardCommands, FirstCardPromptBoxLines) {
  CardsApp app;
  app.openWith({});
  app.ok();
  app.backend.type("A");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  app.ctx.state.WorkFileName = "PLATTERO";
  firstCardPrompt(app.ctx, app.form());
  // The message box was reused afterwards only if a message followed; here
  // none did, so its lines are still those of the prompt.
  const auto& box = app.ctx.dialogs.messageBox;
  EXPECT_EQ(box.line(0), "A C H T U N G !");
  // The second line is a single blank, not an empty string.
  EXPECT_EQ(box.line(1), " ");
  EXPECT_EQ(box.line(2), "In der Kartei \"PLATTERO\" ist keine Karte");
  EXPECT_EQ(box.line(3), "enthalten. Sie m\x81ssen jetzt eine Karteikarte");
  EXPECT_EQ(box.line(4), "erfassen, um weiterarbeiten zu k\x94nnen.");
}

// Deleting takes the mark away along with the card, and restoring doesn't bring it back: the count
// goes from 1 to 0 and stays there.
TEST(CardCommands, DeletingAMarkedCardAndRestoringIt) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  ASSERT_TRUE(MarkCard(app.ctx, app.ctx.state.CurrentCard));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1);
  deleteCurrentCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.state.MarkedCount, 0);
  EXPECT_EQ(app.currentKey(), "BEE");

  app.ok();
  restoreCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Karte wurde wieder in die Datei eingef\x81gt");
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_FALSE(IsMarked(app.ctx, app.ctx.state.CurrentCard));
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  // The mark is kept in two places, the record and the mark index, so both are checked.
  EXPECT_EQ(card.mark.str(), " ");
  EXPECT_EQ(app.ctx.state.MarkedCount, 0);
  // A restored card is no longer held in reserve, so a second restore would find nothing.
  EXPECT_TRUE(app.ctx.state.SpareCard.matchCode.empty());
  EXPECT_TRUE(app.indexOnCurrent());
}

// There is room for one deleted card only. BEE takes the place of ABBA, so the first restore
// brings back BEE and the second finds nothing.
TEST(CardCommands, OnlyTheCardDeletedLastCanBeRestored) {
  CardsApp app;
  app.openWith({"ABBA", "BEE", "CAN"});
  deleteCurrentCard(app.ctx, app.form());  // ABBA
  deleteCurrentCard(app.ctx, app.form());  // BEE
  app.ok();
  restoreCard(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"BEE", "CAN"}));
  app.ok();
  restoreCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Keine Karte zum Wiederherstellen vorhanden");
  EXPECT_EQ(app.currentKey(), "BEE");
  EXPECT_TRUE(app.indexOnCurrent());
}

// A new card takes the key ABBA after the old one was deleted, so the old one can't return under
// it.
TEST(CardCommands, RestoreRefusedWhenTheKeyIsTakenAgain) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  deleteCurrentCard(app.ctx, app.form());
  app.backend.type("ABBA");
  app.backend.key(keys::kEnter);
  app.backend.key(keys::kEscape);
  newCard(app.ctx, app.form());
  app.ok();
  restoreCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Karte kann nicht wiederhergestellt werden");
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(1), "(Schl\x81ssel schon vergeben)");
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_TRUE(app.indexOnCurrent());
  app.ok();
  restoreCard(app.ctx, app.form());
  // The refusal also gave up the spare card, so trying again doesn't help even if the key were
  // freed. A full index, by contrast, keeps it.
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Keine Karte zum Wiederherstellen vorhanden");
}

TEST(CardCommands, AtTheIndexLimitNothingIsAddedOrMarked) {
  // Card index and mark file at 32,767 pages (sparse files with no free
  // page): every command that would add a key says so and changes nothing.
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  ASSERT_TRUE(MarkCard(app.ctx, app.ctx.state.CurrentCard));
  // Closed first, so that the files are resized while the program has no pages of them open; the
  // next opening then sees the new length.
  shell::CloseWorkCardFile(app.ctx);
  for (const char* ext : {".MUS", ".TAG"}) {
    // Truncating to a greater length extends the file, and the added range reads as zeros without
    // taking up disk space.
    ASSERT_EQ(::truncate((std::string("PLATTERO") + ext).c_str(), 32768L * 1345), 0);
  }
  ASSERT_TRUE(app.openCards());
  auto bytes = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // The data file as it is before the commands; it is compared again after closing, when pending
  // writes have reached the disk.
  const std::string dat = bytes("PLATTERO.DAT");
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* line0;
  } cases[] = {
      {"new card", [&] { newCard(app.ctx, app.form()); }, "Die Kartei ist voll!"},
      {"duplicate", [&] { duplicateCard(app.ctx, app.form()); }, "Die Kartei ist voll!"},
      {"restore",
       [&] {
         app.ctx.state.SpareCard = app.ctx.state.CurrentCard;
         // CAN isn't in the card file, so the refusal can only come from the full index and not
         // from a taken key.
         app.ctx.state.SpareCard.matchCode.assign("CAN");
         restoreCard(app.ctx, app.form());
         EXPECT_EQ(app.ctx.state.SpareCard.matchCode.view(), "CAN");  // still there to restore
       },
       "Die Kartei ist voll!"},
      {"change key", [&] { changeMatchCode(app.ctx, app.form()); }, "Die Kartei ist voll!"},
      {"mark",
       [&] {
         // BEE is used because ABBA is marked already, and marking it again would add no key.
         CardRecord bee{};
         std::string key = "BEE";
         ASSERT_TRUE(app.ctx.engine.FindCard(app.ctx.WorkCardFile, bee, key, true));
         EXPECT_FALSE(MarkCard(app.ctx, bee));
         EXPECT_FALSE(IsMarked(app.ctx, bee));
       },
       "Die Markierungsdatei ist voll!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One answer per command and no typed key: each must refuse with a single box before it asks
    // for anything.
    app.ok();
    c.run();
    EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), c.line0);
    EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  }
  EXPECT_EQ(app.ctx.state.MarkedCount, 1);
  shell::CloseWorkCardFile(app.ctx);
  EXPECT_EQ(bytes("PLATTERO.DAT"), dat);
}

TEST(CardCommands, DuplicateProposesFiftyOneCharactersAndKopie) {
  CardsApp app;
  const std::string longKey(58, 'L');
  app.openWith({longKey});
  app.backend.key(keys::kEnter);  // accept the proposal
  duplicateCard(app.ctx, app.form());
  // 51 letters and the 7 characters of "(Kopie)" make 58, the length of the original key. A longer
  // key would not prove where the cut lies, a shorter one would not be cut.
  const std::string copyKey = std::string(51, 'L') + "(Kopie)";
  EXPECT_EQ(app.currentKey(), copyKey);
  EXPECT_EQ(app.storedKeys(), (VS{copyKey, longKey}));  // "(" sorts before "L"
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(),
            "Bitte geben Sie den neuen Kartentitel f\x81r die Kopie an");
  EXPECT_TRUE(app.indexOnCurrent());

  // From the copy, the proposal is the same key again: refused.
  app.backend.key(keys::kEnter);
  app.ok();
  duplicateCard(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Karte konnte nicht dupliziert werden!");
  EXPECT_EQ(app.currentKey(), copyKey);
  EXPECT_EQ(app.storedKeys().size(), 2u);
  EXPECT_TRUE(app.indexOnCurrent());
}

// The copy is taken from a marked card, but the count of 1 belongs to the original alone. The
// short key also shows that the suffix follows it directly, without padding.
TEST(CardCommands, DuplicateOfAMarkedCardIsUnmarked) {
  CardsApp app;
  app.openWith({"ABBA"});
  ASSERT_TRUE(MarkCard(app.ctx, app.ctx.state.CurrentCard));
  app.backend.key(keys::kEnter);
  duplicateCard(app.ctx, app.form());
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA(Kopie)", card));
  EXPECT_EQ(card.mark.str(), " ");
  EXPECT_FALSE(IsMarked(app.ctx, app.ctx.state.CurrentCard));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1);
}

TEST(CardCommands, ChangeMatchCodeKeepsTheMark) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  ASSERT_TRUE(MarkCard(app.ctx, app.ctx.state.CurrentCard));
  // The prompt starts with the old key in it, so End and one character turn ABBA into ABBA2.
  app.backend.key(keys::kEnd);
  app.backend.type("2");
  app.backend.key(keys::kEnter);
  changeMatchCode(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA2", "BEE"}));
  EXPECT_EQ(app.currentKey(), "ABBA2");
  EXPECT_TRUE(IsMarked(app.ctx, app.ctx.state.CurrentCard));
  // The mark has moved to the new key: still one, neither lost nor counted twice.
  EXPECT_EQ(app.ctx.state.MarkedCount, 1);
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA2", card));
  EXPECT_EQ(card.mark.str(), "*");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardCommands, ChangeMatchCodeEscapeKeepsTheOldKey) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  // Typed over the preset key this makes XYZA, which Escape must discard.
  app.backend.type("XYZ");
  app.backend.key(keys::kEscape);
  changeMatchCode(app.ctx, app.form());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardCommands, ChangeMatchCodeRefusesATakenKey) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  app.backend.type("BEE");
  app.backend.key(keys::kDel);  // "ABBA" becomes "BEE"
  app.backend.key(keys::kEnter);
  app.ok();  // "MatchCode bereits vorhanden"
  // Three letters are enough without a Del, because the prompt comes back with the refused BEE.
  // With ABBA in it again, the result would be CANA.
  app.backend.type("CAN");
  app.backend.key(keys::kEnter);
  changeMatchCode(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "MatchCode bereits vorhanden");
  EXPECT_EQ(app.storedKeys(), (VS{"BEE", "CAN"}));
  EXPECT_EQ(app.currentKey(), "CAN");
}

// The old key and its mark may be given up only once a new key has been accepted, so ending the
// program at the prompt must leave both.
TEST(CardCommands, HangUpAtTheNewKeyPromptKeepsTheCardAndItsMark) {
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  ASSERT_TRUE(MarkCard(app.ctx, app.ctx.state.CurrentCard));
  app.backend.type("NEU");
  app.backend.terminate();  // the terminal closes while the box is open
  EXPECT_THROW(changeMatchCode(app.ctx, app.form()), platform::ProgramExit);
  EXPECT_FALSE(app.ctx.WorkCardFile.data.isOpen());

  // Opened again, so the checks that follow see what was stored on disk and not what was left in
  // memory.
  ASSERT_TRUE(app.openCards());
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  EXPECT_EQ(app.ctx.state.MarkedCount, 1u);
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.mark.str(), "*");
  EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 2);
}

// Cleaning comes before the comparison of keys. "ABBA." therefore counts as the card's own key and
// is accepted without a message, while "BEE." runs into the other card.
TEST(CardCommands, ChangeMatchCodeCleansTheKeyAndTakesTheCardsOwn) {
  struct Case {
    const char* typed;    // typed over the preset key
    VS keys;              // the card index afterwards
    const char* current;  // the current card's key afterwards
  };
  const Case cases[] = {
      {"ABBA.", {"ABBA", "BEE"}, "ABBA"},     // its own key, cleaned
      {"GOLD, .", {"BEE", "GOLD"}, "GOLD"},   // trailing blanks, commas, full stops
      {"ABBA", {"ABBA", "BEE"}, "ABBA"},      // its own key unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case gets its own card file, since the second one renames the card the others start
    // from.
    CardsApp app;
    app.openWith({"ABBA", "BEE"});
    app.backend.type(c.typed);  // over the preset "ABBA"
    for (int i = 0; i < 4; ++i) app.backend.key(keys::kDel);
    app.backend.key(keys::kEnter);
    changeMatchCode(app.ctx, app.form());
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.storedKeys(), c.keys);
    EXPECT_EQ(app.currentKey(), c.current);
    EXPECT_EQ(app.ctx.engine.LiveRecordCount(app.ctx.WorkCardFile.data), 2);
    EXPECT_TRUE(app.indexOnCurrent());
  }
  // "BEE." is "BEE", which another card has.
  CardsApp app;
  app.openWith({"ABBA", "BEE"});
  // Four characters cover all of the preset ABBA, so no Del is needed here.
  app.backend.type("BEE.");
  app.backend.key(keys::kEnter);
  app.ok();  // "MatchCode bereits vorhanden"
  app.backend.key(keys::kEscape);
  changeMatchCode(app.ctx, app.form());
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "MatchCode bereits vorhanden");
  EXPECT_EQ(app.storedKeys(), (VS{"ABBA", "BEE"}));
  EXPECT_EQ(app.currentKey(), "ABBA");
}

TEST(CardCommands, PagingBeepsAtBothEnds) {
  CardsApp app;
  app.openWith({"ABBA", "BEE", "CAN"});
  showPreviousCard(app.ctx, app.form());
  // The counter runs on through the whole test: one beep here, two after the failed step at the
  // other end, and none from the steps between.
  EXPECT_EQ(app.backend.beeps, 1);
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_TRUE(app.indexOnCurrent());
  showNextCard(app.ctx, app.form());
  showNextCard(app.ctx, app.form());
  EXPECT_EQ(app.currentKey(), "CAN");
  // ABBA stood here before; the blank at the end shows that its fourth letter was painted over.
  EXPECT_EQ(app.text(19, 4, 4), "CAN ");
  showNextCard(app.ctx, app.form());
  EXPECT_EQ(app.backend.beeps, 2);
  EXPECT_EQ(app.currentKey(), "CAN");
  EXPECT_TRUE(app.indexOnCurrent());
  showPreviousCard(app.ctx, app.form());
  // The failed step forward must not have moved the index position, so a single step back reaches
  // BEE.
  EXPECT_EQ(app.currentKey(), "BEE");
  showFirstCard(app.ctx);
  EXPECT_EQ(app.currentKey(), "ABBA");
  EXPECT_TRUE(app.indexOnCurrent());
  showLastCard(app.ctx);
  EXPECT_EQ(app.currentKey(), "CAN");
  EXPECT_TRUE(app.indexOnCurrent());
}

TEST(CardCommands, MarkAndUnmarkThroughTheRegistry) {
  CardsApp app;
  app.openWith({"ABBA"});
  app.ctx.commands.markCurrent(app.ctx);
  app.ctx.commands.markCurrent(app.ctx);  // marked already: counted once
  // The mark commands leave the drawing to this one, so it is called before the screen is read.
  app.ctx.commands.showMarkField(app.ctx);
  EXPECT_EQ(app.ctx.state.MarkedCount, 1);
  EXPECT_EQ(app.text(5, 4, 1), "*");
  app.ctx.commands.unmarkCurrent(app.ctx);
  // Unmarking twice must not take the count below 0.
  app.ctx.commands.unmarkCurrent(app.ctx);
  app.ctx.commands.showMarkField(app.ctx);
  EXPECT_EQ(app.ctx.state.MarkedCount, 0);
  EXPECT_EQ(app.text(5, 4, 1), " ");
  CardRecord card{};
  ASSERT_TRUE(app.storedRecord("ABBA", card));
  EXPECT_EQ(card.mark.str(), " ");

  // Marking needs disk space too. With 100 bytes left it is refused with a box, and neither the
  // count nor the mark index changes.
  app.platform.freeDisk = 100;
  app.ok();
  app.ctx.commands.markCurrent(app.ctx);
  EXPECT_EQ(app.ctx.state.MarkedCount, 0);
  EXPECT_FALSE(IsMarked(app.ctx, app.ctx.state.CurrentCard));
}

}  // namespace
}  // namespace plattero::cards
