#include "shell/lifecycle.h"

#include <new>
#include <ostream>

#include "platform/platform.h"
#include "platform/program_exit.h"
#include "shell/app_context.h"
#include "shell/dispatch.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

// Closes every window still open, shows the cursor and presents the screen
// as it was found at start.
void leaveScreen(AppContext& ctx) {
  ctx.state.clockInstalled = false;
  ctx.console.hooks().tick = nullptr;
  while (ctx.console.windowDepth() > 0) ctx.console.closeWindow();
  ctx.console.fullScreenOutput();
  ctx.console.showCursor(true);
  ctx.console.flush();
}

// The run-time error path: the report waits for its key; a termination
// signal during that wait ends it too.
void runtimeError(AppContext& ctx, int number) {
  try {
    reportRuntimeError(ctx, number);
  } catch (const platform::ProgramExit&) {
  }
}

}  // namespace

void applySettings(AppContext& ctx) {
  ctx.dialogs.applyColours(ctx.settings, ctx.monochrome());
  ctx.dialogs.applyShadow(ctx.settings.shadow);
  applyMenuSettings(ctx);
  ctx.console.backend().setMouseMode(ctx.settings.mousePointer ? toolkit::MouseMode::Pointer
                                                               : toolkit::MouseMode::Relative);
}

bool startUp(AppContext& ctx, const CommandLine& commandLine, std::ostream& errors) {
  ShellState& st = ctx.state;
  ProfileSettings& settings = ctx.settings;

  // The subsystems first: the engine, the printer status switch, the key
  // reader's hooks (screen saver, calendar, character table, clock, signals).
  ctx.engine.startUp(ctx.platform.freeMemoryBytes());
  ctx.noPrinterStatus = commandLine.noStatus;
  installKeyReaderHooks(ctx);

  // The banner went to standard output before the terminal was taken over.
  st.ctrlBreakCheck = false;
  settings.screenSaver = true;
  ctx.engine.SetDataErrorHook([&ctx] { dataErrorHook(ctx); });

  // A full-screen window without frame keeps the screen found at start.
  toolkit::WindowSpec full;
  full.outer = toolkit::Rect{1, 1, toolkit::kColumns, toolkit::kRows};
  full.frame = toolkit::Frame::None;
  full.clear = false;
  ctx.console.openWindow(full);
  // The screen is always 80 x 25 here; a larger terminal shows it in its
  // top-left corner, so there is no taller mode to come back to.
  st.screenRows = toolkit::kRows;
  st.wasTall = false;
  ctx.console.showCursor(false);

  configureMenu(ctx, errors);
  st.menuPick = toolkit::MenuPick{1, 0};

  ctx.commands.readProfile(ctx);
  applySettings(ctx);
  st.LastCardKey = settings.lastCardKey;

  if (commandLine.colour) {
    applyColourScheme(settings);
    applySettings(ctx);
  }
  if (commandLine.mono) {
    applyMonoScheme(settings);
    applySettings(ctx);
  }

  ctx.dialogs.messageLine.setColours(settings.footLine);
  paintBackground(ctx);

  if (!settings.printerDriverName.empty() &&
      !ctx.commands.loadPrinterDriver(ctx, settings.printerDriverName))
    ctx.dialogs.messageBox.showWithOk("Druckerdatei " + settings.printerDriverName +
                                      " konnte nicht geladen werden");

  showAboutBox(ctx);

  st.WorkFileName = workFileNameFor(settings.workFileName, commandLine);
  storage::clearCard(st.CurrentCard);
  storage::clearCard(st.SpareCard);
  ctx.commands.drawCardForm(ctx);

  if (!OpenWorkCardFile(ctx)) return false;
  if (settings.clock) setClock(ctx, true);
  return true;
}

void mainLoop(AppContext& ctx) {
  ShellState& st = ctx.state;
  while (!st.QuitRequested) {
    refreshStatus(ctx);
    ctx.commands.clearPrintCancel(ctx);
    const bool chosen = ctx.menu->runMenu(ctx.menuDefinition, st.QuitRequested);
    if (!st.QuitRequested && chosen)
      dispatchPick(ctx, st.menuPick.currentMenu, st.menuPick.currentItem);
    flushIfChanged(ctx);
  }
}

void shutDown(AppContext& ctx) {
  if (ctx.menu && ctx.menu->isPulled()) ctx.menu->closePulledMenu();
  CloseWorkCardFile(ctx);
  ctx.commands.writeProfile(ctx);
  showClosingBox(ctx);
  ctx.commands.closeCardForm(ctx);
  setClock(ctx, false);
}

int runApplication(AppContext& ctx, const CommandLine& commandLine, std::ostream& errors) {
  int status = 0;
  try {
    if (startUp(ctx, commandLine, errors)) {
      mainLoop(ctx);
      shutDown(ctx);
      status = ctx.state.endStatus;
    } else {
      // The card file could not be used (the message was shown): a run
      // that did nothing is a failure for the shell.
      status = platform::kExitUnusableCardFile;
    }
  } catch (const platform::ProgramExit& exit) {
    // The data-error path and termination signals: what had to be closed
    // is closed; the profile is not written.
    leaveScreen(ctx);
    return exit.status;
  } catch (const std::bad_alloc&) {
    runtimeError(ctx, kRuntimeHeapOverflow);
    status = platform::kExitRuntimeError;
  } catch (...) {
    // Any other escaped exception, of the standard kinds or not.
    runtimeError(ctx, kRuntimeUnexpected);
    status = platform::kExitRuntimeError;
  }
  leaveScreen(ctx);
  return status;
}

}  // namespace plattero::shell
