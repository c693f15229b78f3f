// AppContext: everything a command of the main program works with.
//
// One AppContext per run (a test builds a fresh one per case): it refers to
// the platform and the console it is given, and owns the storage engine,
// the shell state, the settings, the standard dialogs, the pull-down menu,
// the work card file handles and the command registry. Commands of every
// layer take an AppContext&. The platform and the console must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/commands.h"
#include "shell/profile_settings.h"
#include "shell/shell_state.h"
#include "shell/standard_dialogs.h"
#include "storage/card_file.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"
#include "storage/key_index.h"
#include "toolkit/field_input.h"

namespace plattero::platform {
class Platform;
}

namespace plattero::toolkit {
class Console;
class PullDownMenu;
}  // namespace plattero::toolkit

namespace plattero::shell {

// The engine's error window on this program's console.
class ShellFatalPresenter : public storage::FatalPresenter {
 public:
  explicit ShellFatalPresenter(toolkit::Console& console) : console_(console) {}
  // Shows the toolkit's error window for the status and waits for a key.
  void showFatalError(std::uint16_t status) override;

 private:
  toolkit::Console& console_;
};

struct AppContext {
  // Builds the context with the default settings; registers the toolkit
  // fatal presenter with the engine. Nothing is drawn and no file opened.
  AppContext(platform::Platform& platform, toolkit::Console& console);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // True on a display without colours (the monochrome adapter).
  bool monochrome() const;

  platform::Platform& platform;
  toolkit::Console& console;
  storage::Engine engine;
  ShellFatalPresenter fatalPresenter;  // the engine's error window
  ShellState state;
  ProfileSettings settings;
  toolkit::InsertMode insertMode;  // insert/overwrite, carried from field to field
  StandardDialogs dialogs;
  // The menu tree as stored (a toolkit::MenuDefinition); the Setup
  // entries are rewritten by refreshStatus.
  std::vector<std::string> menuDefinition;
  // The pull-down menu showing it, working on state.menuPick; built at
  // start-up (nullptr before, and in tests that need no menu).
  std::unique_ptr<toolkit::PullDownMenu> menu;
  storage::CardFile WorkCardFile;  // the open card file (data file + card index)
  storage::KeyIndex MarkFile;      // its mark file <base>.TAG
  // The absolute folder the open card file was opened in (the pick list
  // may make another folder current meanwhile); empty while none is open.
  std::string workCardFolder;
  Commands commands;               // the commands of the later layers
  bool noPrinterStatus = false;    // /NOSTAT: the printer counts as always ready
  std::uint64_t flushedChanges = 0;  // engine.ChangeCount() after the last flush of the work card file
  // The lock of the open work card file: taken before it is opened,
  // removed after a clean close, left behind by a kill or a crash.
  platform::CardFileLock cardFileLock;
  // The lock file was there when the lock was taken (a run that did not
  // close the card file): it stays until the card file is closed cleanly.
  bool lockFileInherited = false;
};

}  // namespace plattero::shell
