// Scenario tests of a whole run: start-up, main loop, the ways out.
#include "shell/lifecycle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>

#include "platform/program_exit.h"
#include "shell/command_log.h"
#include "shell/test_app.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

namespace fs = std::filesystem;
namespace keys = toolkit::keys;
using testing::CommandLog;
using testing::TestApp;

std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() { log.install(app.ctx.commands); }

  int run(const std::vector<std::string>& args = {}) {
    return runApplication(app.ctx, parseCommandLine(args), errors);
  }
  // A key that answers an OK box; the pause keeps the box from throwing
  // the following keys away as typed ahead.
  void ok() {
    app.backend.key(keys::kEnter);
    app.backend.idle(1);
  }
  // Alt-X and the key for the closing box.
  void quit() {
    app.backend.key(keys::kAltX);
    app.backend.idle(1);
    app.backend.key(keys::kEnter);
  }
  // A card file with cards, `marked` of them marked, closed again.
  void makeCards(const std::string& base, int cards, int marked) {
    ASSERT_TRUE(app.openCards(base));
    for (int i = 0; i < cards; ++i) app.addCard("KARTE" + std::to_string(100 + i), i < marked);
    CloseWorkCardFile(app.ctx);
    log.calls.clear();
  }
  bool cardFileOpen() {
    return app.ctx.WorkCardFile.data.isOpen() || app.ctx.WorkCardFile.index.isOpen() ||
           app.ctx.MarkFile.isOpen();
  }

  TestApp app;
  CommandLog log;
  std::ostringstream errors;
};

TEST_F(LifecycleTest, StartsWithAboutBoxThenMenuBarAndFootLine) {
  makeCards("PLATTERO", 3, 1);
  std::string bar, foot, corner;
  app.ctx.commands.showHelp = [&](AppContext&, int menu, int item) {
    log.calls.push_back("help " + std::to_string(menu) + "," + std::to_string(item));
    bar = app.row(1);
    corner = app.text(73, 1, 8);
    foot = app.row(25);
  };
  ok();  // the about box
  app.backend.key(keys::kF1);
  quit();
  EXPECT_EQ(run(), 0);

  EXPECT_TRUE(app.backend.anyFrame([](const auto& f) {
    return f[5].find("P L A T T E R O") != std::string::npos &&
           f[24].find("Mit einer [Taste] best\x84tigen") != std::string::npos;
  }));
  EXPECT_EQ(bar.substr(0, 66), "  Datei   Karte   suchFunktionen   Markieren   Ausdrucken   Setup ");
  EXPECT_EQ(corner, "22.12.26");
  const std::string text = "F1:Hilfe  F2:Editieren  F4:Neu  F8:L\x94schen  F10:Liste   PLATTERO (3/1)";
  EXPECT_EQ(foot.substr(static_cast<std::size_t>((80 - text.size()) / 2), text.size()), text);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"readProfile", "drawCardForm", "showCurrentCard",
                                                 "help 1,0", "writeProfile", "closeCardForm"}));
  EXPECT_TRUE(app.backend.shownAnywhere("Auf Wiedersehen!"));
  EXPECT_FALSE(cardFileOpen());
  EXPECT_EQ(app.console.windowDepth(), 0);
}

// The profile's mouse key reaches the back end at start: 0
// the DOS program's relative mouse, 1 (and no key, every older profile)
// the mouse where the pointer is.
TEST_F(LifecycleTest, TheProfileSetsTheMouseModeAtStart) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative);
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.ctx.commands.readProfile = [&](AppContext& ctx) {
      ctx.settings.mousePointer = !relative;
    };
    fresh.backend.mouseMode = relative ? toolkit::MouseMode::Pointer : toolkit::MouseMode::Relative;
    toolkit::MouseMode atAboutBox{};
    fresh.ctx.commands.drawCardForm = [&](AppContext&) { atAboutBox = fresh.backend.mouseMode; };
    fresh.backend.key(keys::kAltX);  // ends the about box ...
    fresh.backend.idle(1);
    fresh.backend.key(keys::kAltX);  // ... and the program
    fresh.backend.idle(1);
    fresh.backend.key(keys::kEnter);
    EXPECT_EQ(runApplication(fresh.ctx, CommandLine{}, errors), 0);
    EXPECT_EQ(atAboutBox, relative ? toolkit::MouseMode::Relative : toolkit::MouseMode::Pointer);
  }
}

TEST_F(LifecycleTest, ExitItemAndAltXShutDownAlike) {
  for (bool viaMenu : {false, true}) {
    SCOPED_TRACE(viaMenu ? "Datei/Exit" : "Alt-X");
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.backend.key(keys::kEnter);
    fresh.backend.idle(1);
    if (viaMenu) fresh.backend.keys({keys::kEnter, toolkit::Key::ch('e')});
    else fresh.backend.key(keys::kAltX);
    fresh.backend.idle(1);
    fresh.backend.key(keys::kEnter);
    EXPECT_EQ(runApplication(fresh.ctx, CommandLine{}, errors), 0);
    EXPECT_TRUE(freshLog.has("writeProfile"));
    EXPECT_TRUE(fresh.backend.shown(25, "Die Datenbank wird geschlossen..."));
    EXPECT_TRUE(fresh.backend.shownAnywhere("Auf Wiedersehen!"));
    EXPECT_FALSE(fresh.ctx.WorkCardFile.data.isOpen());
    EXPECT_FALSE(fresh.ctx.MarkFile.isOpen());
    EXPECT_TRUE(fresh.backend.scriptEmpty());
    EXPECT_EQ(fs::file_size("PLATTERO.DAT"), 967u);
    EXPECT_EQ(fs::file_size("PLATTERO.TAG"), 1345u);
  }
}

TEST_F(LifecycleTest, DataErrorShowsTheEngineWindowThenTheHookAndEnds) {
  app.ctx.commands.editCard = [](AppContext& ctx) { ctx.engine.fatal(101); };
  ok();
  app.backend.key(keys::kF2);
  app.backend.key(keys::kEnter);  // the engine's window
  app.backend.key(keys::kEnter);  // the hook's message
  EXPECT_EQ(run(), platform::kExitDataError);
  EXPECT_TRUE(app.backend.anyFrame([](const auto& f) {
    return f[12].substr(5, 5) == "TA E!" && f[14].substr(6, 7) == "101: E!";
  }));
  EXPECT_TRUE(app.backend.shownAnywhere("Datenverwaltungs-Fehler. Programm wird angehalten!"));
  EXPECT_FALSE(cardFileOpen());
  EXPECT_FALSE(log.has("writeProfile"));
  EXPECT_FALSE(app.backend.shownAnywhere("Auf Wiedersehen!"));
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(LifecycleTest, AFullDiskWhileTheCardFileIsWrittenSaysSoAndNamesTheRestoreProgram) {
  makeCards("PLATTERO", 100, 40);
  // A command adds cards, 100 of them marked; then the disk has no room
  // for the index pages and mark-file pages they changed.
  app.ctx.commands.editCard = [this](AppContext& ctx) {
    for (int i = 0; i < 300; ++i) app.addCard("ZUGANG" + std::to_string(i), i % 3 == 0);
    ctx.engine.setFreeSpaceForTesting(1000);
  };
  ok();
  app.backend.key(keys::kF2);
  quit();
  app.backend.key(keys::kEnter);  // the engine's window
  app.backend.key(keys::kEnter);  // the hook's message
  EXPECT_EQ(run(), platform::kExitDataError);
  EXPECT_TRUE(app.backend.shownAnywhere("101: E!"));
  EXPECT_TRUE(app.backend.shownAnywhere("Datenverwaltungs-Fehler: Der Datentr\x84ger ist voll!"));
  EXPECT_TRUE(app.backend.shownAnywhere("Platz und stellen Sie die Kartei mit plattero-restore wieder her."));
  EXPECT_FALSE(app.backend.shownAnywhere("Datenverwaltungs-Fehler. Programm wird angehalten!"));
  EXPECT_FALSE(log.has("writeProfile"));
  // Index and mark file lag behind the data file, and the lock file stays.
  EXPECT_TRUE(fs::exists("PLATTERO.LCK"));

  // The next start rebuilds both from the data file: no card and no mark is lost.
  const fs::path first = fs::current_path();
  TestApp next;
  for (const char* ext : {".DAT", ".MUS", ".TAG", ".LCK"})
    fs::copy_file(first / ("PLATTERO" + std::string(ext)), std::string("PLATTERO") + ext);
  next.backend.key(keys::kEnter);  // "... nicht ordnungsgemäß geschlossen"
  next.backend.idle(1);
  next.backend.key(keys::kEnter);  // "... neu aufgebaut"
  ASSERT_TRUE(next.openCards());
  EXPECT_EQ(next.ctx.dialogs.messageBox.line(1), "400 Karten gefunden, davon 140 markiert.");
  EXPECT_EQ(cardCount(next.ctx), 400);
  EXPECT_EQ(next.ctx.state.MarkedCount, 140u);
  CloseWorkCardFile(next.ctx);
  EXPECT_FALSE(fs::exists("PLATTERO.LCK"));
}

TEST_F(LifecycleTest, DamagedCardIndexAtStartEndsThroughTheDataErrorPath) {
  makeCards("PLATTERO", 1, 0);
  // A card index made for a shorter key: its file is too short for one
  // page of the card index, so not even its header can be read.
  fs::remove("PLATTERO.MUS");
  {
    storage::KeyIndex other;
    app.ctx.engine.CreateKeyIndex(other, "PLATTERO.MUS", 30);
    app.ctx.engine.CloseKeyIndex(other);
  }
  const std::string dat = fileBytes("PLATTERO.DAT");
  const std::string mus = fileBytes("PLATTERO.MUS");
  ok();                           // about box
  app.backend.key(keys::kEnter);  // the engine's window
  app.backend.key(keys::kEnter);  // the hook's message
  EXPECT_EQ(run(), platform::kExitDataError);
  EXPECT_TRUE(app.backend.shownAnywhere("100: E!"));
  EXPECT_TRUE(app.backend.shownAnywhere("Datenverwaltungs-Fehler. Programm wird angehalten!"));
  EXPECT_FALSE(cardFileOpen());
  EXPECT_FALSE(log.has("writeProfile"));
  EXPECT_EQ(fileBytes("PLATTERO.DAT"), dat);
  EXPECT_EQ(fileBytes("PLATTERO.MUS"), mus);
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST_F(LifecycleTest, RuntimeErrorsReportTheirNumberAndEnd) {
  struct Case {
    std::function<void()> fail;
    std::string text;
  } cases[] = {
      {[] { throw std::runtime_error("unexpected"); }, "Laufzeitfehler: 217 Programm gestoppt"},
      {[] { throw std::bad_alloc(); }, "Nicht gen\x81gend freier Speicher!"},
      {[] { throw 42; }, "Laufzeitfehler: 217 Programm gestoppt"},  // not a std::exception
  };
  const std::vector<std::string> keysAdded = {"AIDA", "CARMEN", "NORMA", "TOSCA"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.ctx.settings.clock = true;
    // The failing command has added cards first: their keys are in cached
    // index pages and the headers on disk are stale until the close.
    fresh.ctx.commands.editCard = [&](AppContext&) {
      for (const std::string& key : keysAdded) fresh.addCard(key, key == "NORMA");
      c.fail();
    };
    fresh.backend.key(keys::kEnter);
    fresh.backend.idle(1);
    fresh.backend.keys({keys::kF2, keys::kEnter});
    EXPECT_EQ(runApplication(fresh.ctx, CommandLine{}, errors), platform::kExitRuntimeError);
    EXPECT_TRUE(fresh.backend.shownAnywhere(c.text));
    EXPECT_TRUE(fresh.backend.shown(25, "Die Datenbank wird geschlossen..."));
    EXPECT_FALSE(freshLog.has("writeProfile"));
    EXPECT_TRUE(fresh.console.screen().cursorVisible());
    EXPECT_TRUE(fresh.backend.scriptEmpty());
    // The clock is gone: nothing writes the time any more.
    EXPECT_FALSE(fresh.ctx.state.clockInstalled);
    EXPECT_FALSE(static_cast<bool>(fresh.console.hooks().tick));

    // The card file was closed in order: every card, key and mark is on disk.
    ASSERT_FALSE(fresh.ctx.WorkCardFile.data.isOpen() || fresh.ctx.WorkCardFile.index.isOpen() ||
                 fresh.ctx.MarkFile.isOpen());
    ASSERT_TRUE(fresh.openCards());
    EXPECT_EQ(cardCount(fresh.ctx), 4);
    EXPECT_EQ(fresh.ctx.state.MarkedCount, 1);
    for (std::string key : keysAdded)
      EXPECT_TRUE(fresh.ctx.engine.FindCard(fresh.ctx.WorkCardFile, fresh.ctx.state.CurrentCard, key, true))
          << key;
    CloseWorkCardFile(fresh.ctx);
  }
}

// Points the open descriptor of `name` at /dev/full, so that every later
// write to it fails as on a full disk.
void makeWritesFail(const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec || target.filename() != name) continue;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ::dup2(full, std::stoi(entry.path().filename().string()));
    ::close(full);
  }
}

// A storage error while the card file is closed on a failure path shows the
// engine's window once and ends; it neither loops nor asks again.
TEST_F(LifecycleTest, StorageErrorWhileClosingOnAFailurePathEndsOnce) {
  struct Case {
    const char* name;
    std::function<void(AppContext&)> fail;
    const char* text;
    int reports;  // windows that wait for a key
    const char* hookText;  // the hook's message
    int status;            // the exit status: a data error is a failure
  } cases[] = {
      // The box, the engine's window of the failed close, the hook's message
      // (the close failed on a full disk).
      {"run-time error", [](AppContext&) { throw std::runtime_error("unexpected"); },
       "Laufzeitfehler: 217 Programm gestoppt", 3,
       "Datenverwaltungs-Fehler: Der Datentr\x84ger ist voll!", platform::kExitRuntimeError},
      // The engine's window, the hook's message; the failed close inside the
      // hook ends at once.
      {"data error", [](AppContext& ctx) { ctx.engine.fatal(101); }, "101: E!", 2,
       "Datenverwaltungs-Fehler. Programm wird angehalten!", platform::kExitDataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.ctx.commands.editCard = [&](AppContext& ctx) {
      fresh.addCard("AIDA");
      makeWritesFail("PLATTERO.MUS");
      c.fail(ctx);
    };
    fresh.backend.key(keys::kEnter);  // about box
    fresh.backend.idle(1);
    fresh.backend.key(keys::kF2);
    for (int i = 0; i < c.reports; ++i) {
      if (i > 0) fresh.backend.idle(1);
      fresh.backend.key(keys::kEnter);
    }
    EXPECT_EQ(runApplication(fresh.ctx, CommandLine{}, errors), c.status);
    EXPECT_TRUE(fresh.backend.shownAnywhere(c.text));
    EXPECT_TRUE(fresh.backend.shownAnywhere("TA E!"));
    EXPECT_TRUE(fresh.backend.shownAnywhere(c.hookText));
    EXPECT_TRUE(fresh.backend.scriptEmpty());
    EXPECT_FALSE(freshLog.has("writeProfile"));
    EXPECT_EQ(fresh.console.windowDepth(), 0);
  }
}

TEST_F(LifecycleTest, TerminationSignalClosesTheCardFileInOrder) {
  app.ctx.commands.newCard = [this](AppContext&) { app.addCard("AIDA"); };
  ok();
  app.backend.key(keys::kF4);
  app.backend.terminate();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(cardFileOpen());
  EXPECT_FALSE(log.has("writeProfile"));
  // The new card and its key reached the disk.
  ASSERT_TRUE(app.openCards());
  std::string key = "AIDA";
  EXPECT_TRUE(app.ctx.engine.FindCard(app.ctx.WorkCardFile, app.ctx.state.CurrentCard, key, true));
  CloseWorkCardFile(app.ctx);
}

// With the flush switch on, every command that changed the card file is
// followed by a flush of all three files, shortcut keys included; with it
// off, the cached changes wait for the close.
class FlushTest : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FlushTest, EveryChangingCommandIsFlushedWithTheMarkFile) {
  const bool flush = GetParam();
  makeCards("PLATTERO", 1, 0);  // KARTE100
  app.ctx.settings.flush = flush;
  app.ctx.commands.newCard = [this](AppContext&) { app.addCard("AIDA"); };
  app.ctx.commands.markCurrent = [this](AppContext& ctx) {
    storage::CardRecord card{};
    std::string key = "AIDA";
    ctx.engine.FindCard(ctx.WorkCardFile, card, key, true);
    ctx.engine.MarkCard(ctx.WorkCardFile, ctx.MarkFile, card);
  };
  std::vector<std::string> onDisk;  // what the files held at each F1
  app.ctx.commands.showHelp = [&](AppContext&, int, int) {
    std::string seen;
    if (fileBytes("PLATTERO.MUS").find("AIDA") != std::string::npos) seen += "MUS ";
    if (fileBytes("PLATTERO.TAG").find("AIDA") != std::string::npos) seen += "TAG";
    onDisk.push_back(seen);
  };
  ok();
  app.backend.keys({keys::kF4, keys::kF1});              // a new card by its shortcut
  app.backend.keys({toolkit::Key::ch('+'), keys::kF1});  // marked by its shortcut
  quit();
  EXPECT_EQ(run(), 0);
  if (flush) {
    EXPECT_EQ(onDisk, (std::vector<std::string>{"MUS ", "MUS TAG"}));
  } else {
    EXPECT_EQ(onDisk, (std::vector<std::string>{"", ""}));
  }
  // Either way, all of it is there after the close.
  EXPECT_NE(fileBytes("PLATTERO.TAG").find("AIDA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(FlushSwitch, FlushTest, ::testing::Bool());

TEST_F(LifecycleTest, UnusableCardFileEndsWithoutTouchingIt) {
  makeCards("PLATTERO", 2, 0);
  fs::remove("PLATTERO.MUS");
  const std::string dat = fileBytes("PLATTERO.DAT");
  ok();  // about box
  ok();  // the message
  // A run that could not open its card file is a failure for the shell.
  EXPECT_EQ(run(), platform::kExitUnusableCardFile);
  EXPECT_TRUE(app.backend.shownAnywhere("Bitte mit plattero-restore wiederherstellen."));
  EXPECT_FALSE(log.has("writeProfile"));
  EXPECT_FALSE(app.backend.shownAnywhere("Auf Wiedersehen!"));
  EXPECT_EQ(fileBytes("PLATTERO.DAT"), dat);
  EXPECT_FALSE(fs::exists("PLATTERO.MUS"));
  EXPECT_FALSE(cardFileOpen());
}

// An empty card file left with "Nein" at the first-card prompt is a normal
// end; losing the card file during the run (none can be opened again) is
// not.
TEST_F(LifecycleTest, TheEndStatusOfARunThatEndsWithoutACardFile) {
  struct Case {
    const char* name;
    int endStatus;  // what the command leaves for the end
    int status;     // the exit status
  } cases[] = {{"Nein at the first-card prompt", 0, 0},
               {"no card file could be opened again", platform::kExitUnusableCardFile,
                platform::kExitUnusableCardFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.ctx.commands.firstCardPrompt = [&](AppContext& ctx) {
      ctx.state.QuitRequested = true;
      ctx.state.endStatus = c.endStatus;
    };
    fresh.backend.key(keys::kEnter);  // about box
    fresh.backend.idle(1);
    fresh.backend.key(keys::kEnter);  // closing box
    EXPECT_EQ(runApplication(fresh.ctx, CommandLine{}, errors), c.status);
    EXPECT_TRUE(fresh.backend.shownAnywhere("Auf Wiedersehen!"));
    EXPECT_TRUE(fresh.backend.scriptEmpty());
  }
}

TEST_F(LifecycleTest, ColourSwitchesOverrideTheProfileMonoLast) {
  struct Case {
    std::vector<std::string> args;
    ColourPair messages;
    std::uint8_t highlight;
    bool shadow;
  } cases[] = {
      {{"/COLOR"}, {15, 3}, 4, true},
      {{"/mono", "/color"}, {15, 0}, 15, false},
      {{"/COLOR", "/MONO"}, {15, 0}, 15, false},
      {{"KARTEI", "NOCH", "/COLOR"}, {1, 2}, 9, false},  // third parameter: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TestApp fresh;
    CommandLog freshLog;
    freshLog.install(fresh.ctx.commands);
    fresh.ctx.commands.readProfile = [](AppContext& ctx) {
      ctx.settings.messages = {1, 2};
      ctx.settings.highlight = 9;
      ctx.settings.shadow = false;
    };
    fresh.backend.key(keys::kEnter);
    fresh.backend.idle(1);
    fresh.backend.key(keys::kAltX);
    fresh.backend.idle(1);
    fresh.backend.key(keys::kEnter);
    EXPECT_EQ(runApplication(fresh.ctx, parseCommandLine(c.args), errors), 0);
    EXPECT_EQ(fresh.ctx.settings.messages, c.messages);
    EXPECT_EQ(fresh.ctx.settings.highlight, c.highlight);
    EXPECT_EQ(fresh.ctx.settings.shadow, c.shadow);
    EXPECT_EQ(fresh.ctx.dialogs.messageBox.attr(), c.messages.attr());
  }
}

TEST_F(LifecycleTest, CardFileNameFromTheCommandLine) {
  ok();
  quit();
  EXPECT_EQ(run({"opern.dat", "/nostat"}), 0);
  EXPECT_EQ(app.ctx.state.WorkFileName, "OPERN");
  EXPECT_TRUE(app.ctx.noPrinterStatus);
  EXPECT_TRUE(fs::exists("OPERN.DAT"));
  EXPECT_TRUE(fs::exists("OPERN.MUS"));
  EXPECT_TRUE(fs::exists("OPERN.TAG"));
}

TEST_F(LifecycleTest, PrinterDriverThatCannotBeLoadedIsReported) {
  app.ctx.commands.readProfile = [](AppContext& ctx) { ctx.settings.printerDriverName = "PRINT1"; };
  app.ctx.commands.loadPrinterDriver = [](AppContext&, const std::string&) { return false; };
  ok();  // the message
  ok();  // about box
  quit();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(app.backend.shownAnywhere("Druckerdatei PRINT1 konnte nicht geladen werden"));
}

}  // namespace
}  // namespace plattero::shell
