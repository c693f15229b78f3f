// The Setup menu, the profile across a whole run, F1 in the menu and the
// shipped help file.
#include "shell/setup_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files.h"
#include "shell/command_log.h"
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/lifecycle.h"
#include "shell/menu_tree.h"
#include "shell/profile.h"
#include "shell/test_app.h"
#include "toolkit/help_viewer.h"
#include "toolkit/pulldown_menu.h"
#include "toolkit/strings.h"

namespace plattero::shell {
namespace {

namespace keys = toolkit::keys;
using testing::CommandLog;
using testing::TestApp;
using toolkit::Key;

// Stands in the last column of a switched-on entry, where a switched-off one has a blank. The
// width stays the same either way: the clock's entry is 14 characters and the marker, or 15
// characters without it.
constexpr char kMarker = '\xFB';

// Reads in binary mode so that line ends and code page 437 bytes arrive unchanged. A missing file
// gives an empty string.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A whole run with the shell's own commands and logging fakes for the
// rest; the card form is a plain window, so stacking shows.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    log.install(app.ctx.commands);
    // The order matters: the fakes are installed first, the shell's own commands then replace
    // theirs, and the two card form commands below replace whatever was there before.
    registerShellCommands(app.ctx);
    app.ctx.commands.drawCardForm = [this](AppContext& ctx) {
      log.calls.emplace_back("drawCardForm");
      toolkit::WindowSpec form;
      form.outer = toolkit::Rect{3, 3, 78, 23};
      form.attr = toolkit::makeAttr(7, 1);
      // Column 1 of row 24 lies outside the form's rectangle, so this cell shows the desktop. It
      // is read before the window opens and so tells which colour the desktop had by then.
      desktopAttr_ = ctx.console.screen().at(1, 24).attr;
      ctx.console.openWindow(form);
      // Taken after opening, so it counts the form itself; the closing command compares against
      // it.
      formDepth_ = ctx.console.windowDepth();
      formDepths_.push_back(formDepth_);
    };
    app.ctx.commands.closeCardForm = [this](AppContext& ctx) {
      log.calls.emplace_back("closeCardForm");
      // Closes only while the form is the topmost window. With another window above it,
      // closeWindow would take away the wrong one; the form then stays, and the next opening is
      // noted at a greater depth.
      if (formDepth_ > 0 && ctx.console.windowDepth() == formDepth_) ctx.console.closeWindow();
      formDepth_ = 0;
    };
  }
  // Only queues input, as keys() does: nothing is read before the application or a command runs.
  // The order of the calls in a test is therefore the order in which boxes and menus get their
  // keys.
  void ok() {
    app.backend.key(keys::kEnter);
    app.backend.idle(1);
  }
  void keys(std::initializer_list<Key> ks) { app.backend.keys(ks); }
  // The about box first, the keys, then Alt-X and the closing box.
  void run(std::initializer_list<Key> ks, const std::vector<std::string>& args = {}) {
    app.backend.keys(ks);
    app.backend.key(keys::kAltX);
    app.backend.idle(1);
    app.backend.key(keys::kEnter);
    // Plays the whole queue, so the Enter for the about box must have been queued by ok() before
    // run() is called.
    EXPECT_EQ(runApplication(app.ctx, parseCommandLine(args), errors), 0);
    // A key left over means that a box did not appear or that the program ended too early.
    EXPECT_TRUE(app.backend.scriptEmpty());
  }
  // Entry `item` of the Setup menu as the definition holds it now.
  std::string setupEntry(int item) const {
    std::vector<toolkit::Menu> menus;
    toolkit::parseMenuDefinition(app.ctx.menuDefinition, menus);
    // Menus and items are numbered from 1, the vectors from 0: item 6 is at index 5. at() throws
    // on a number outside the menu, which fails the test instead of reading past the end.
    return menus.at(kMenuSetup - 1).items.at(static_cast<std::size_t>(item - 1));
  }

  TestApp app;
  CommandLog log;
  std::ostringstream errors;
  int formDepth_ = 0;             // window depth of the open card form, 0: closed
  std::vector<int> formDepths_;   // the depth at every opening
  std::uint8_t desktopAttr_ = 0;  // the desktop's colour when the form opened last
};

TEST_F(SetupTest, TogglesShowTheirMarkersAndReachTheProfileAtTheEnd) {
  ok();                                         // about box
  keys({toolkit::altLetter('S'), Key::ch('m'),  // shadow off
        Key::ch('u'),                           // clock on
        Key::ch('c'),                           // screen saver off
        Key::ch('t')});                         // key click: "Nur bei AT möglich!"
  // Closes the refusal box of the key click. It has to be queued right here, or the box would
  // swallow the first of the arrow keys meant for the menu.
  ok();
  // The cache is entry 10 of 14: End goes to the last entry and four steps up lead from 14 to 10.
  run({keys::kEnd, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kEnter});  // datencache
  EXPECT_TRUE(app.backend.shownAnywhere("Nur bei AT m\x94glich!"));
  EXPECT_EQ(setupEntry(6), "Men\x81schatten   ");
  EXPECT_EQ(setupEntry(7), std::string("Uhr           ") + kMarker);
  EXPECT_EQ(setupEntry(8), "sCreen Save    ");
  EXPECT_EQ(setupEntry(9), "Tastenklick    ");
  EXPECT_EQ(setupEntry(10), "datencache      ");  // the flush switch on: no cache
  // The pulled-down menu was drawn again with the markers at each turn.
  EXPECT_TRUE(app.backend.anyFrame([](const auto& f) {
    // Both rows must come from one frame: the shadow with its marker and the clock with twelve
    // blanks and none. That is the menu as first pulled down, before the first toggle.
    return f[7].find(std::string("Men\x81schatten  ") + kMarker) != std::string::npos &&
           f[8].find("Uhr            ") != std::string::npos;
  }));
  EXPECT_TRUE(app.backend.shownAnywhere(std::string("Uhr           ") + kMarker));
  const std::string profile = fileBytes(kProfileFileName);
  EXPECT_NE(
      profile.find(".UHR:     1\r\n.SCHATTEN:0\r\n.SCRNSAVE:0\r\n.CLICK   :0\r\n.FLUSH   :1\r\n"),
      std::string::npos)
      << profile;
  // Asks the menu itself and the console's hook, not the stored settings, so the switches are
  // shown to have reached the parts that use them.
  EXPECT_FALSE(app.ctx.menu->settings().shadow);
  EXPECT_FALSE(app.console.hooks().autoScreenSaver());
}

TEST_F(SetupTest, AStartOpensTheProfilesCardFileOnItsCardWithItsSettings) {
  {
    ASSERT_TRUE(app.openCards("OPERN"));
    // The wanted card is the middle one of three, so neither a start on the first card nor one on
    // the last would pass by chance.
    for (const char* key : {"Aida", "Carmen", "Tosca"}) app.addCard(key);
    // The run below has to open the card file by itself from the name in the profile.
    CloseWorkCardFile(app.ctx);
  }
  std::ofstream(kProfileFileName, std::ios::binary)
      << "Plattero 1.00 Profildatei\r\n\r\n.WORKFILE:OPERN\r\n.CARDKEY :Carmen  \r\n.PULLFORE:1\r\n"
         ".UHR:     1\r\n.SCRNSAVE:0\r\n.FLUSH   :1\r\n.CARDSIZE:5\r\n";
  std::string shown;
  // Replaces the fake to note the card at the moment it is shown; with several calls the last one
  // counts.
  app.ctx.commands.showCurrentCard = [&](AppContext& ctx) {
    shown = ctx.state.CurrentCard.matchCode.str();
  };
  ok();
  run({toolkit::altLetter('S')});
  EXPECT_EQ(app.ctx.state.WorkFileName, "OPERN");
  EXPECT_EQ(shown, "Carmen");
  EXPECT_TRUE(app.ctx.settings.clock);
  // The 1 comes from the profile. It has no .PULLBACK line, so the 7 is the default background.
  EXPECT_EQ(app.ctx.menu->settings().normalAttr, toolkit::makeAttr(1, 7));
  EXPECT_EQ(setupEntry(10), "datencache      ");
  // The card size is shown as read; the lower limit of 20 applies to what is typed in Setup. The
  // literal is split because a hex escape takes in every hex digit after it, and the e of the word
  // is one.
  EXPECT_EQ(setupEntry(13),
            "Kartengr\x94\xE1"
            "e 5 ");
  // Written back: the same card file and card, the card size as read.
  const std::string profile = fileBytes(kProfileFileName);
  // The profile written above had two blanks after Carmen; the line end directly after the name
  // shows that they are gone.
  EXPECT_NE(profile.find(".WORKFILE:OPERN\r\n.CARDKEY :Carmen\r\n"), std::string::npos) << profile;
  EXPECT_NE(profile.find(".CARDSIZE:5\r\n"), std::string::npos);
}

TEST(ScreenSaverSwitch, TheProfileAndSetupDecideWhetherIdleTimeStartsTheSaver) {
  struct Case {
    const char* name;
    const char* profile;  // nullptr: none
    bool toggleInSetup;
    bool saver;
  } cases[] = {
      {"default", nullptr, false, true},
      {"off in the profile", ".SCRNSAVE:0\r\n", false, false},
      {"on in the profile, off in Setup", ".SCRNSAVE:1\r\n", true, false},
      {"off in the profile, on in Setup", ".SCRNSAVE:0\r\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    CommandLog log;
    log.install(app.ctx.commands);
    registerShellCommands(app.ctx);
    // Written before the run because the application reads the profile at its start.
    if (c.profile) std::ofstream(kProfileFileName, std::ios::binary) << c.profile;
    app.backend.key(keys::kEnter);  // the about box
    app.backend.idle(1);
    // The letter flips the switch and does not set it, so the result depends on the profile: 1
    // becomes off, 0 becomes on.
    if (c.toggleInSetup) app.backend.keys({toolkit::altLetter('S'), Key::ch('c'), keys::kEscape});
    // A minute and more without a key in the menu, the seconds' tens digit
    // odd for a while; a key ends the saver if it started.
    app.backend.idle(61'000);
    // Ten seconds move the tens digit on by one, as from 0 to 1 or from 5 to 0, so an odd digit
    // falls somewhere within them.
    app.backend.idle(10'000);
    app.backend.key(Key::ch('x'));
    app.backend.idle(1);
    app.backend.key(keys::kAltX);
    app.backend.idle(1);
    app.backend.key(keys::kEnter);
    std::ostringstream errors;
    EXPECT_EQ(runApplication(app.ctx, CommandLine{}, errors), 0);
    // Looks back over what was shown during the run, as the saver is long gone by now. The
    // comparison with the expected value also fails if the saver started although it was switched
    // off.
    EXPECT_EQ(app.backend.shown(1, "Anwendung noch aktiv..."), c.saver);
  }
}

TEST_F(SetupTest, TheCommandLineNameWinsAndIsRememberedNextTime) {
  ok();
  run({}, {"jazz"});
  // Without a profile in the folder the work file would be PLATTERO. The name given replaces it,
  // in capitals, and is stored for the next start.
  EXPECT_NE(fileBytes(kProfileFileName).find(".WORKFILE:JAZZ\r\n"), std::string::npos);
}

TEST_F(SetupTest, CardSizeIsAtLeastTwenty) {
  struct Case {
    std::initializer_list<Key> typed;
    int size;
  } cases[] = {
      {{keys::kDel, keys::kDel, Key::ch('5'), keys::kEnter}, 20},
      {{keys::kDel, keys::kDel, keys::kEnter}, 20},  // nothing entered
      {{Key::ch('3'), Key::ch('0'), keys::kEnter}, 30},
      {{keys::kEnter}, 24},  // the preset taken as it is
      {{Key::ch('9'), Key::ch('9'), keys::kEnter}, 99},
  };
  for (const Case& c : cases) {
    // The field is preset with the current size, which the previous case has changed. Both the two
    // Del keys, which clear "24", and the case with Enter alone need the preset to be 24 again.
    app.ctx.settings.cardSize = 24;
    app.backend.keys(c.typed);
    setupCommand(app.ctx, 13);
    EXPECT_EQ(app.ctx.settings.cardSize, c.size);
  }
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(
      app.backend.shownAnywhere("Neue Kartengr\x94\xE1"
                                "e?"));
  // No run has built the menu here. The definition has to be made first and the entries filled in
  // after it, as a fresh definition does not hold the current size; 99 is left from the last case.
  app.ctx.menuDefinition = buildMenuDefinition();
  updateSetupEntries(app.ctx);
  EXPECT_EQ(setupEntry(13),
            "Kartengr\x94\xE1"
            "e 99 ");
}

// A card size the profile set above two digits is in force as it is: the
// menu and the question show it whole, and taking the preset keeps it.
TEST_F(SetupTest, ACardSizeAboveTwoDigitsIsShownWholeAndKept) {
  app.ctx.settings.cardSize = 255;
  app.backend.key(keys::kEnter);
  setupCommand(app.ctx, 13);
  EXPECT_EQ(app.ctx.settings.cardSize, 255);
  EXPECT_TRUE(app.backend.shownAnywhere(" 255 "));
  app.backend.keys({keys::kDel, keys::kDel, keys::kDel, Key::ch('9'), Key::ch('9'), Key::ch('9'), keys::kEnter});
  setupCommand(app.ctx, 13);
  EXPECT_EQ(app.ctx.settings.cardSize, 255);  // no more than the byte holds
  app.ctx.menuDefinition = buildMenuDefinition();
  updateSetupEntries(app.ctx);
  EXPECT_EQ(setupEntry(13),
            "Kartengr\x94\xE1"
            "e 255 ");
}

TEST_F(SetupTest, ColourItemsTakeEffectAtOnce) {
  ok();
  // A letter means one thing in the menu and another in a picker: h in the menu opens the desktop
  // colours, while in the picker it goes to the background, as Down does.
  run({toolkit::altLetter('S'),
       Key::ch('p'),
       keys::kRight,
       Key::ch('e'),  // menu 1 on 7
       Key::ch('f'),
       keys::kRight,
       keys::kRight,
       Key::ch('e'),  // foot line 2 on 7
       Key::ch('o'),
       Key::ch('h'),
       keys::kLeft,
       Key::ch('e'),  // help 15 on 2
       Key::ch('n'),
       keys::kDown,
       keys::kRight,
       keys::kEnter,
       keys::kEnter,  // messages 15 on 4
       Key::ch('h'),
       keys::kDown,
       keys::kLeft,
       keys::kEscape,  // desktop 15 on 6
       keys::kEscape});
  const ProfileSettings& s = app.ctx.settings;
  EXPECT_EQ(s.pulldown, (ColourPair{1, 7}));
  EXPECT_EQ(s.footLine, (ColourPair{2, 7}));
  EXPECT_EQ(s.help, (ColourPair{15, 2}));
  EXPECT_EQ(s.messages, (ColourPair{15, 4}));
  // This picker was left with Escape, and the new colour stays all the same: Escape does not bring
  // the old one back.
  EXPECT_EQ(s.background, (ColourPair{15, 6}));
  EXPECT_TRUE(app.backend.shownAnywhere(" Pulldownmen\x81 "));
  EXPECT_TRUE(app.backend.shownAnywhere(" Online-Hilfe "));
  // Each took effect: the menu, the foot line, the dialogs, the desktop.
  EXPECT_EQ(app.ctx.menu->settings().normalAttr, toolkit::makeAttr(1, 7));
  EXPECT_EQ(app.ctx.dialogs.messageLine.attr(), toolkit::makeAttr(2, 7));
  EXPECT_EQ(app.ctx.dialogs.messageBox.attr(), toolkit::makeAttr(15, 4));
  // The colour was noted when the form opened last, so the desktop had already been repainted by
  // then.
  EXPECT_EQ(desktopAttr_, toolkit::makeAttr(15, 6));
  // The card form was closed before the desktop was painted and opened
  // again above it: no window was left under another.
  const auto after = log.after("closeCardForm");
  // Ends the test on a shorter list, since the next line reads the second element.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[1], "drawCardForm");
  ASSERT_EQ(formDepths_.size(), 2u);
  // One opening at the start and one after the repaint. Had the first form stayed open, the second
  // would lie one window deeper.
  EXPECT_EQ(formDepths_[0], formDepths_[1]);
  const std::string profile = fileBytes(kProfileFileName);
  EXPECT_NE(
      profile.find(".BACKFORE:15\r\n.BACKBACK:6\r\n.PULLFORE:1\r\n.PULLBACK:7\r\n.FUSSFORE:2\r\n"
                   ".FUSSBACK:7\r\n.HELPFORE:15\r\n.HELPBACK:2\r\n.MSGWFORE:15\r\n.MSGWBACK:4\r\n"),
      std::string::npos)
      << profile;
}

TEST_F(SetupTest, APickerShowsAColourOutOfRangeByItsLowBits) {
  app.ctx.settings.footLine = {200, 7};  // 200 & 15 = 8
  app.backend.keys({Key::ch('e')});
  setupCommand(app.ctx, 3);
  // Showing 200 as 8 must not store the 8: a picker that is opened and left again changes nothing.
  EXPECT_EQ(app.ctx.settings.footLine.fg, 200);  // unchanged until changed
  EXPECT_TRUE(app.backend.shownAnywhere("Vordergrund :  8"));
  app.backend.keys({keys::kRight, Key::ch('e')});
  setupCommand(app.ctx, 3);
  // The step starts from the colour shown: 8 + 1 = 9, and not 200 + 1. From here on the stored
  // value is in range.
  EXPECT_EQ(app.ctx.settings.footLine.fg, 9);
}

TEST_F(SetupTest, PrinterItemsTakeTheDriverNameFromThePrintingLayer) {
  std::string edited;
  app.ctx.commands.selectPrinterDriver = [this](AppContext&) { log.calls.emplace_back("select"); };
  app.ctx.commands.editPrinterDriver = [&](AppContext&, const std::string& name) { edited = name; };
  app.ctx.commands.printerDriverName = [](AppContext&) { return std::string("LASERJET4"); };
  app.ctx.settings.printerDriverName = "PRINT1";
  setupCommand(app.ctx, 12);
  EXPECT_EQ(edited, "PRINT1");
  // The editor was given the old name, and afterwards the printing layer is asked for the current
  // one. Its nine characters are cut to the eight that a name in the profile may have.
  EXPECT_EQ(app.ctx.settings.printerDriverName, "LASERJET");
  // An empty answer from a linked printing layer counts as an answer: it clears the name. The next
  // test shows the other case, where there is no layer to ask.
  app.ctx.commands.printerDriverName = [](AppContext&) { return std::string(); };
  setupCommand(app.ctx, 11);
  EXPECT_TRUE(log.has("select"));
  EXPECT_EQ(app.ctx.settings.printerDriverName, "");
}

TEST_F(SetupTest, PrinterItemsKeepTheProfilesDriverUntilAPrintingLayerIsLinked) {
  // A default-made set of commands supplies the unlinked state, which has to be put back over the
  // logging fakes that the fixture installed.
  Commands unfilled;
  app.ctx.commands.selectPrinterDriver = unfilled.selectPrinterDriver;
  app.ctx.commands.editPrinterDriver = unfilled.editPrinterDriver;
  app.ctx.commands.printerDriverName = unfilled.printerDriverName;
  app.ctx.settings.printerDriverName = "PRINT1";
  setupCommand(app.ctx, 11);
  setupCommand(app.ctx, 12);
  EXPECT_EQ(app.ctx.settings.printerDriverName, "PRINT1");
  app.ctx.menuDefinition = buildMenuDefinition();
  updateSetupEntries(app.ctx);
  EXPECT_EQ(setupEntry(11), "Drucker:PRINT1");
}

TEST_F(SetupTest, InfoShowsTheAboutBoxThenTheInformationBox) {
  // Two boxes follow one another, so there is one Enter for each. The empty script at the end
  // shows that both appeared.
  app.backend.keys({keys::kEnter});
  app.backend.idle(1);
  app.backend.keys({keys::kEnter});
  setupCommand(app.ctx, 14);
  EXPECT_TRUE(app.backend.shownAnywhere("P L A T T E R O"));
  EXPECT_TRUE(app.backend.shownAnywhere("Informationsservice: Plattero 1.00"));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(SetupTest, F1InTheMenuShowsTheShippedTopicOfTheHighlightedEntry) {
  ok();
  // The first F1 comes while no menu is pulled down and gives the topic of the menu itself. After
  // Alt-K and two steps down the third entry is highlighted. The last two Escapes close the help
  // window and then the menu, before Alt-X follows.
  run({keys::kF1, keys::kEscape,  // bar idle on Datei
       toolkit::altLetter('K'), keys::kDown, keys::kDown, keys::kF1, keys::kEscape, keys::kEscape});
  EXPECT_TRUE(app.backend.shownAnywhere(" Men\x81 Datei "));
  EXPECT_TRUE(app.backend.shownAnywhere(" Karte: L\x94schen (Entf, F8) "));
}

TEST(ShippedHelpFile, HasATopicForEveryMenuAndItemOfTheTree) {
  const std::string bytes = fileBytes(std::string(PLATTERO_BIN_DIR) + "/" + kHelpFileName);
  ASSERT_FALSE(bytes.empty()) << "PLATTERO.HLP is not beside the programs";
  std::vector<toolkit::Menu> menus;
  ASSERT_EQ(toolkit::parseMenuDefinition(buildMenuDefinition(), menus), 0);
  for (std::size_t m = 1; m <= menus.size(); ++m) {
    // Runs from 0 up to and including the number of items: 0 is the topic of the menu itself, and
    // items count from 1. That is why the message below takes the title for 0 and the item at i -
    // 1 otherwise.
    for (std::size_t i = 0; i <= menus[m - 1].items.size(); ++i) {
      const std::string key = toolkit::helpTopicKey(static_cast<int>(m), static_cast<int>(i));
      const auto pages = toolkit::helpPages(bytes, key);
      EXPECT_FALSE(pages.empty()) << "no help for \"" << key << "\" ("
                                  << (i == 0 ? menus[m - 1].title : menus[m - 1].items[i - 1])
                                  << ")";
      for (const toolkit::HelpPage& page : pages) EXPECT_FALSE(page.title.empty()) << key;
    }
  }
  EXPECT_GE(toolkit::helpPages(bytes, toolkit::kWholeHelpFileKey).size(), 3u);
}

TEST(ShippedHelpFile, IsCodePage437TextWithCrLfInLinesThatFitTheWindow) {
  const std::string bytes = fileBytes(std::string(PLATTERO_BIN_DIR) + "/" + kHelpFileName);
  // Has to hold before the next line, where size() - 2 would wrap around on a shorter file and
  // substr would throw.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_EQ(bytes[i - 1], '\r') << "bare LF at byte " << i;
    }
    if (bytes[i] == '\r') {
      EXPECT_EQ(bytes[i + 1], '\n') << "bare CR at byte " << i;
    }
  }
  // No UTF-8: its umlauts would begin with 0xC3, a frame piece in code page 437.
  EXPECT_EQ(bytes.find('\xC3'), std::string::npos);
  // The counterpart to the line above: the umlaut is really there as the single byte 0x81, so the
  // absence of 0xC3 does not just mean a text without umlauts.
  EXPECT_NE(bytes.find("Men\x81"), std::string::npos);
  for (std::string_view line : toolkit::splitTextLines(bytes)) {
    // A leading dot is not counted, but such a line may be only 48 characters wide instead of 50.
    // With its dot it may therefore have up to 49 bytes.
    const std::size_t width = line.starts_with('.') ? line.size() - 1 : line.size();
    EXPECT_LE(width, line.starts_with('.') ? 48u : 50u) << line;
  }
}

TEST(ShippedHelpFile, IsFoundBesideTheProgramFromAnyFolder) {
  TestApp app;  // works in an empty temporary folder
  const std::optional<std::string> found = platform::findDataFile(kHelpFileName);
  ASSERT_TRUE(found.has_value());
  // The name is appended without a separator, so the program's folder must be given with one at
  // its end.
  EXPECT_EQ(*found, platform::programDirectory() + kHelpFileName);
  // A help file in the current folder comes first.
  std::ofstream(kHelpFileName, std::ios::binary) << "* 1 0\r\neigene Hilfe\r\n";
  // The file in the current folder is returned by its bare name, without a path, although the
  // shipped one can still be found beside the program.
  EXPECT_EQ(platform::findDataFile(kHelpFileName), std::string(kHelpFileName));
}

}  // namespace
}  // namespace plattero::shell
