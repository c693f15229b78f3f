// The profile: reading odd files, the writer's exact bytes, the round trip,
// and the start and end commands on a test program.
#include "shell/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/test_app.h"

namespace plattero::shell {
namespace {

namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using testing::TestApp;

// Binary mode keeps each CR LF as two bytes, which the byte-for-byte comparisons need. A file that
// cannot be opened gives an empty string, not an error, so a comparison with a non-empty text also
// shows that the file exists.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and a readProfile() called next finds the bytes on disk.
void writeBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// The profile of the default settings, as the writer stores it.
const std::string kDefaultProfile =
    "Plattero 1.00 Profildatei\r\n"
    "\r\n"
    ".WORKFILE:PLATTERO\r\n"
    ".BACKCHAR:176\r\n"
    ".BACKFORE:15\r\n"
    ".BACKBACK:7\r\n"
    ".PULLFORE:0\r\n"
    ".PULLBACK:7\r\n"
    ".FUSSFORE:0\r\n"
    ".FUSSBACK:7\r\n"
    ".HELPFORE:15\r\n"
    ".HELPBACK:3\r\n"
    ".MSGWFORE:15\r\n"
    ".MSGWBACK:3\r\n"
    ".CARDSIZE:24\r\n"
    ".UHR:     0\r\n"
    ".SCHATTEN:1\r\n"
    ".SCRNSAVE:1\r\n"
    ".CLICK   :0\r\n"
    ".FLUSH   :0\r\n"
    ".MAUS:    1\r\n";

// What counts is the digits of the whole line and the first sign, if it stands before the first
// digit. The result is the low 8 bits of that number: 300 - 256 = 44, -1 becomes 255 and "A-B5"
// becomes -5, which is 251. In "+-7" the plus is the sign that stays and the minus goes; otherwise
// the value would be 249.
TEST(ProfileNumber, DeletesWhatKeepsTheLineFromBeingANumber) {
  struct Case {
    const char* line;
    int value;
  } cases[] = {
      {".BACKFORE:14", 14},
      {".BACKFORE:1 4", 14},  // blanks go before the number is taken
      {".backfore:  3  ", 3},
      {".CARDSIZE:5", 5},     // no range check
      {".CARDSIZE:300", 44},  // the low 8 bits
      {".BACKFORE:-1", 255},
      {".BACKFORE:+-7", 7},
      {".BACKFORE:", 0},   // a key without a value
      {".BACKFORE:-", 0},  // a sign alone
      {".BACKFORE:-x", 0},
      {"A-B5", 251},                 // the sign stays, the letter after it goes
      {"5-3", 53},                   // a sign after the first digit goes
      {".BACKFORE:3 ;Farbe 2", 32},  // every digit of the line counts
      {".BACKFORE:99999999999999999999999999999999", 0xFF},  // any length, no overflow
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(profileNumber(c.line), c.value) << c.line;
  // The low 8 bits of a long number are those of its exact value.
  EXPECT_EQ(profileNumber(".CARDSIZE:1" + std::string(40, '0')), 0);  // 10^40 = 2^40 * 5^40
  // 10^8 is a multiple of 256, so only the last eight digits matter: 77777777 = 303819 * 256 +
  // 113, and 113 is 0x71.
  EXPECT_EQ(profileNumber(".CARDSIZE:" + std::string(300, '7')), 0x71);
}

// A row lists only its differences from the defaults. The defaults are also what parseProfile()
// starts from, so a key that is wrongly accepted shows up as a difference in a field the row does
// not mention.
TEST(ProfileReader, OddFilesGiveDefaultsOrWhatTheyHold) {
  const ProfileSettings defaults;
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because the last row contains zero bytes; its length
    // of 20 is given for the same reason. The key click stays off in that row, as its "1" is
    // followed by two more bytes before the line ends.
    std::string bytes;
    std::function<void(ProfileSettings&)> expect;  // changes to the defaults
  } cases[] = {
      {"empty", "", [](ProfileSettings&) {}},
      {"clock alone", ".UHR:1\r\n", [](ProfileSettings& s) { s.clock = true; }},
      {"lower case, blanks around", ".uhr:   1  \r\n", [](ProfileSettings& s) { s.clock = true; }},
      {"word other than 1", ".UHR:     ja\r\n.SCHATTEN:10\r\n",
       [](ProfileSettings& s) { s.shadow = false; }},
      {"switch without value", ".SCRNSAVE:", [](ProfileSettings& s) { s.screenSaver = false; }},
      {"LF alone, no end", ".FLUSH   :1\n.CLICK   :1",
       [](ProfileSettings& s) {
         s.flush = true;
         s.keyClick = true;
       }},
      {"card key keeps case, loses trailing blanks", ".CARDKEY : Abba - Arrival  \r\n",
       [](ProfileSettings& s) { s.lastCardKey = " Abba - Arrival"; }},
      {"card key in lower case is no key", ".cardkey :ABBA\r\n", [](ProfileSettings&) {}},
      {"card key cut to 58", ".CARDKEY :" + std::string(70, 'K'),
       [](ProfileSettings& s) { s.lastCardKey = std::string(58, 'K'); }},
      {"names upper-cased, trimmed, cut to 8", ".workfile:  opern  \r\n.DRUCKER : epson-fx-80\r\n",
       [](ProfileSettings& s) {
         // Blanks go before the cut: " epson-fx-80" loses its leading blank first and then keeps
         // eight characters, "EPSON-FX". Cutting first would leave "EPSON-F".
         s.workFileName = "OPERN";
         s.printerDriverName = "EPSON-FX";
       }},
      {"a cut leaves no blank at the end of a name or the card key",
       ".WORKFILE:ATTER00  PLAT\r\n.DRUCKER :NADEL   X\r\n.CARDKEY :" + std::string(57, 'K') +
           "  Z\r\n",
       [](ProfileSettings& s) {
         // The value is trimmed after the cut too. "ATTER00  PLAT" cut to 8 is "ATTER00" and a
         // blank, and that blank must go. The card key is cut to 58 in the same way: 57 letters
         // and a blank, of which the letters remain.
         s.workFileName = "ATTER00";
         s.printerDriverName = "NADEL";
         s.lastCardKey = std::string(57, 'K');
       }},
      {"keys inside the card key's value are part of the card key",
       ".UHR:1 .CARDKEY :Queen .workfile:X .FLUSH   :1 .BACKFORE:3\r\n",
       [](ProfileSettings& s) {
         // The search for other keys stops where the card key begins, so the clock's value is only
         // "1" and a blank. Without that stop, a card title containing a key's name could change
         // settings at the next start.
         s.clock = true;  // before the card key: a key of its own
         s.lastCardKey = "Queen .workfile:X .FLUSH   :1 .BACKFORE:3";
       }},
      {"names reaching outside the folder are ignored",
       ".WORKFILE:../OPERN\r\n.DRUCKER :/ETC/X\r\n.WORKFILE:A\\B\r\n", [](ProfileSettings&) {}},
      {"empty work file keeps the default", ".WORKFILE:   \r\n", [](ProfileSettings&) {}},
      {"the mouse key written by this program", ".MAUS:    0\r\n",
       [](ProfileSettings& s) { s.mousePointer = false; }},
      {"the mouse key in lower case, blanks around", ".maus:  1 \r\n.UHR:1\r\n",
       [](ProfileSettings& s) { s.clock = true; }},
      {"the mouse key with a word other than 1", ".MAUS:    relativ\r\n",
       [](ProfileSettings& s) { s.mousePointer = false; }},
      {"two keys on one line", "x.UHR:1 .CARDSIZE:30\r\n",
       [](ProfileSettings& s) {
         s.cardSize = 130;  // the number of the whole line: 1 and 30
         s.clock = false;   // ".UHR:" is followed by "1 .CARDSIZE:30"
       }},
      {"key inside a line", "alt: .BACKFORE:12 neu\r\n",
       [](ProfileSettings& s) { s.background.fg = 12; }},
      {"colours out of range kept", ".MSGWFORE:200\r\n.CARDSIZE:5\r\n",
       [](ProfileSettings& s) {
         s.messages.fg = 200;
         s.cardSize = 5;
       }},
      {"background character not read", ".BACKCHAR:65\r\n", [](ProfileSettings&) {}},
      {"line of more than 255 characters", std::string(250, ' ') + ".UHR:1\r\n.FLUSH   :1\r\n",
       [](ProfileSettings& s) { s.flush = true; }},  // ".UHR:" runs past character 255
      {"binary junk",
       std::string("\x00\xFF\x1A\r\r\n\x01.CLICK   :1\x00\x80", 20) + "\n.FLUSH   :1",
       [](ProfileSettings& s) { s.flush = true; }},
  };
  // Each row works on its own copy of the defaults, so the order of the rows does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileSettings expected = defaults;
    c.expect(expected);
    const ProfileSettings got = parseProfile(c.bytes, defaults);
    EXPECT_EQ(got.workFileName, expected.workFileName);
    EXPECT_EQ(got.printerDriverName, expected.printerDriverName);
    EXPECT_EQ(got.lastCardKey, expected.lastCardKey);
    // Compared with the fixed number, since no row may change it: the writer stores
    // ".BACKCHAR:176", but the reader ignores the line whatever its value.
    EXPECT_EQ(got.backgroundChar, 176);
    EXPECT_EQ(got.background, expected.background);
    EXPECT_EQ(got.pulldown, expected.pulldown);
    EXPECT_EQ(got.footLine, expected.footLine);
    EXPECT_EQ(got.help, expected.help);
    EXPECT_EQ(got.messages, expected.messages);
    EXPECT_EQ(got.cardSize, expected.cardSize);
    EXPECT_EQ(got.clock, expected.clock);
    EXPECT_EQ(got.shadow, expected.shadow);
    EXPECT_EQ(got.screenSaver, expected.screenSaver);
    EXPECT_EQ(got.keyClick, expected.keyClick);
    EXPECT_EQ(got.flush, expected.flush);
  }
}

// An empty ".DRUCKER :" line says: no printer driver (the writer leaves
// the line out then, an older profile may hold it empty).
TEST(ProfileReader, AnEmptyPrinterLineClearsThePrinterDriver) {
  // The driver is set beforehand, so an empty result can come only from the line itself. This
  // differs from an empty ".WORKFILE:" line, which leaves the name as it was.
  for (const std::string line : {".DRUCKER :\r\n", ".DRUCKER :    \r\n", ".drucker :"}) {
    SCOPED_TRACE(line);
    ProfileSettings before;
    before.printerDriverName = "NADEL";
    EXPECT_EQ(parseProfile(line, before).printerDriverName, "");
  }
}

// The card key passed in must not survive a profile without one, or a key from earlier settings
// would pass for the stored one.
TEST(ProfileReader, LastCardKeyIsClearedWhenTheFileHasNone) {
  ProfileSettings before;
  before.lastCardKey = "ALT";
  EXPECT_EQ(parseProfile(".UHR:1", before).lastCardKey, "");
}

TEST(ProfileWriter, WritesTheFormatByteForByte) {
  ProfileSettings s;
  // The default text has no ".DRUCKER :" and no ".CARDKEY :" line, because both values are empty
  // by default and the writer leaves empty ones out.
  EXPECT_EQ(profileText(s), kDefaultProfile);

  s.workFileName = "OPERN";
  s.printerDriverName = "PRINT1";
  s.lastCardKey = "Abba - Arrival";
  // Each pair is foreground, then background. The ten colour numbers all differ, so two swapped
  // fields or lines cannot go unnoticed; the switches below are all set to the opposite of their
  // defaults for a similar reason.
  s.background = {1, 2};
  s.pulldown = {3, 4};
  s.footLine = {5, 6};
  s.help = {7, 8};
  s.messages = {200, 10};
  s.cardSize = 30;
  s.clock = true;
  s.shadow = false;
  s.screenSaver = false;
  s.keyClick = true;
  s.flush = true;
  s.mousePointer = false;
  EXPECT_EQ(profileText(s),
            "Plattero 1.00 Profildatei\r\n\r\n"
            ".WORKFILE:OPERN\r\n.DRUCKER :PRINT1\r\n.CARDKEY :Abba - Arrival\r\n"
            ".BACKCHAR:176\r\n.BACKFORE:1\r\n.BACKBACK:2\r\n.PULLFORE:3\r\n.PULLBACK:4\r\n"
            ".FUSSFORE:5\r\n.FUSSBACK:6\r\n.HELPFORE:7\r\n.HELPBACK:8\r\n.MSGWFORE:200\r\n"
            ".MSGWBACK:10\r\n.CARDSIZE:30\r\n.UHR:     1\r\n.SCHATTEN:0\r\n.SCRNSAVE:0\r\n"
            ".CLICK   :1\r\n.FLUSH   :1\r\n.MAUS:    0\r\n");

  // Empty names and keys, and a key that would break the line, are left out.
  s = ProfileSettings{};
  s.workFileName.clear();
  // Written as it stands, this key would put ".FLUSH   :1" on a line of its own, and the reader
  // would take it for the flush switch. The writer therefore drops the whole card key.
  s.lastCardKey = "A\r\n.FLUSH   :1";
  const std::string text = profileText(s);
  EXPECT_EQ(text.find(".WORKFILE:"), std::string::npos);
  EXPECT_EQ(text.find(".DRUCKER :"), std::string::npos);
  EXPECT_EQ(text.find(".CARDKEY :"), std::string::npos);
  // The 44 characters are the title (25), two line ends (4) and the ".BACKCHAR:176" line with its
  // end (15). The first colour setting thus follows the blank line directly, with no gap for the
  // lines left out.
  EXPECT_EQ(text.substr(0, 44), "Plattero 1.00 Profildatei\r\n\r\n.BACKCHAR:176\r\n");
}

// The values are chosen to pass the reader unchanged: names in upper case with at most 8
// characters, a card key of less than 58 without blanks at its end, numbers below 256.
TEST(ProfileWriter, RoundTripKeepsEverySetting) {
  ProfileSettings s;
  s.workFileName = "JAZZ";
  s.printerDriverName = "NEC";
  s.lastCardKey = "Miles Davis - Kind of Blue";
  s.background = {14, 1};
  s.pulldown = {15, 4};
  s.footLine = {1, 15};
  s.help = {0, 2};
  s.messages = {3, 5};
  s.cardSize = 99;
  s.clock = true;
  s.shadow = false;
  s.screenSaver = false;
  s.keyClick = true;
  s.flush = true;
  s.mousePointer = false;
  const std::string text = profileText(s);
  // Read onto fresh defaults, so a value that differs from its default can come only from the
  // text.
  const ProfileSettings back = parseProfile(text, ProfileSettings{});
  EXPECT_EQ(profileText(back), text);
}

// A profile the program wrote before it knew the mouse key: every setting
// reads as before, the mouse acts where the pointer is, and the profile
// written back is the same bytes with the mouse key's line at the end.
TEST(ProfileWriter, AnOlderProfileReadsAsBeforeAndGainsOnlyTheMouseLine) {
  std::string older = kDefaultProfile.substr(0, kDefaultProfile.find(".MAUS:"));
  // Makes sure that the mouse line is the last one of the default text. If a line were added after
  // it, the cut above would remove that too and the text would no longer be the older format.
  ASSERT_EQ(older.substr(older.size() - 13), ".FLUSH   :0\r\n");
  // Both strings are 11 characters long. The clock is switched on because its default is off;
  // otherwise the test could not tell a line that was read from one that was ignored.
  older.replace(older.find(".UHR:     0"), 11, ".UHR:     1");
  const ProfileSettings read = parseProfile(older, ProfileSettings{});
  EXPECT_TRUE(read.mousePointer);
  EXPECT_TRUE(read.clock);
  EXPECT_EQ(profileText(read), older + ".MAUS:    1\r\n");
}

// --- The commands on a test program -------------------------------------------------

TEST(ReadProfile, MissingFileKeepsTheDefaultsQuietly) {
  TestApp app;
  readProfile(app.ctx);
  EXPECT_EQ(profileText(app.ctx.settings), kDefaultProfile);
  EXPECT_FALSE(app.backend.shownAnywhere("ACHTUNG"));
  EXPECT_TRUE(app.console.hooks().autoScreenSaver());
}

TEST(ReadProfile, SwitchesTakeEffectAtStart) {
  TestApp app;
  writeBytes(kProfileFileName, ".SCRNSAVE:0\r\n.CLICK   :1\r\n.CARDKEY :Abba\r\n");
  // The key click is accepted only with this set; the next test leaves it out and gets a message
  // instead.
  app.platform.atClass = true;
  readProfile(app.ctx);
  EXPECT_TRUE(app.ctx.settings.keyClick);
  // readProfile() must pass the switch on to the console's hooks; storing it in the settings alone
  // would leave the saver running.
  EXPECT_FALSE(app.console.hooks().autoScreenSaver());
  EXPECT_EQ(app.ctx.settings.lastCardKey, "Abba");
}

TEST(ReadProfile, KeyClickOnAMachineWithoutSpeakerIsRefusedWithItsMessage) {
  TestApp app;
  writeBytes(kProfileFileName, ".CLICK   :1\r\n.UHR:1\r\n");
  // Queued before the call because the message box waits for its key inside readProfile(). The
  // empty script at the end shows that the box took it.
  app.backend.key(keys::kEnter);
  readProfile(app.ctx);
  EXPECT_TRUE(app.backend.shownAnywhere("Nur bei AT m\x94glich!"));
  EXPECT_FALSE(app.ctx.settings.keyClick);
  // Refusing the key click does not end the reading: the clock's line comes after it and still
  // counts.
  EXPECT_TRUE(app.ctx.settings.clock);
  EXPECT_TRUE(app.backend.scriptEmpty());
}

// Unlike a missing file, a profile that is there but fails while being read is reported, and the
// Enter closes the box.
TEST(ReadProfile, ReadErrorShowsTheDiskErrorBox) {
  TestApp app;
  fs::create_directory(kProfileFileName);  // opens, but cannot be read
  app.backend.key(keys::kEnter);
  readProfile(app.ctx);
  EXPECT_TRUE(app.backend.shownAnywhere("ACHTUNG: Fehler beim Zugriff auf Disk/Platte"));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(WriteProfile, StoresTheOpenCardFileTheCurrentCardAndTheMenuColours) {
  TestApp app;
  ASSERT_TRUE(app.openCards("OPERN"));
  app.addCard("Carmen");
  // writeProfile() takes the card key from the current card in the program's state, not from the
  // settings' lastCardKey, which this test leaves alone.
  app.ctx.state.CurrentCard.matchCode.assign("Carmen");
  app.ctx.settings.pulldown = {1, 3};
  writeProfile(app.ctx);
  EXPECT_TRUE(app.backend.shown(25, "Erstelle Profildatei..."));
  const std::string text = fileBytes(kProfileFileName);
  // The work file, card key and background lines must follow one another directly, which also
  // shows that no printer line was written for the empty driver name.
  EXPECT_NE(text.find("\r\n.WORKFILE:OPERN\r\n.CARDKEY :Carmen\r\n.BACKCHAR:"), std::string::npos)
      << text;
  EXPECT_NE(text.find(".PULLFORE:1\r\n.PULLBACK:3\r\n"), std::string::npos);
  // The new profile is built under this name and then takes the old one's place, so nothing may be
  // left of it after a successful write.
  EXPECT_FALSE(fs::exists(std::string(kProfileFileName) + ".tmp"));
  CloseWorkCardFile(app.ctx);

  // On a display without colours the menu is shown 0 on 7, and so stored.
  TestApp mono;
  mono.backend.monochrome = true;
  // Differs from 0 on 7 on purpose: those are also the default colours, and with them the test
  // would pass even if the display were not considered.
  mono.ctx.settings.pulldown = {1, 3};
  writeProfile(mono.ctx);
  EXPECT_NE(fileBytes(kProfileFileName).find(".PULLFORE:0\r\n.PULLBACK:7\r\n"), std::string::npos);
}

TEST(WriteProfile, WithoutCardsThereIsNoCardKeyLine) {
  TestApp app;
  app.ctx.state.CurrentCard.matchCode.clear();
  writeProfile(app.ctx);
  // With no card file open, the work file line still holds the name from the settings.
  EXPECT_EQ(fileBytes(kProfileFileName), kDefaultProfile);
}

TEST(WriteProfile, AFailedWriteKeepsTheOldProfileWhole) {
  TestApp app;
  const std::string old = ".UHR:1\r\n.CARDSIZE:33\r\n";
  writeBytes(kProfileFileName, old);
  // The temporary file cannot be made: a folder stands in its place.
  fs::create_directory(std::string(kProfileFileName) + ".tmp");
  // An entry inside makes the folder non-empty, so a plain remove of the temporary name fails as
  // well and cannot clear the way.
  fs::create_directory(std::string(kProfileFileName) + ".tmp/x");
  app.backend.key(keys::kEnter);
  writeProfile(app.ctx);
  EXPECT_TRUE(app.backend.shownAnywhere("ACHTUNG: Fehler beim Zugriff auf Disk/Platte"));
  // The error must come before the old profile is touched; had it been opened for writing first,
  // its contents would already be lost.
  EXPECT_EQ(fileBytes(kProfileFileName), old);
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(WriteProfile, ReplacingKeepsThePermissionBits) {
  TestApp app;
  writeBytes(kProfileFileName, "alt\r\n");
  // Narrower than what a new file commonly gets. As the profile is replaced by a newly made file,
  // its bits have to be carried over, or other users could read it after the first save.
  fs::permissions(kProfileFileName, fs::perms::owner_read | fs::perms::owner_write);
  writeProfile(app.ctx);
  EXPECT_EQ(fileBytes(kProfileFileName), kDefaultProfile);
  // The mask leaves the read, write and execute bits of owner, group and others, so special mode
  // bits do not enter the comparison.
  EXPECT_EQ(fs::status(kProfileFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace plattero::shell
