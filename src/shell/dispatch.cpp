/*
 * Connects the pull-down menu to the command registry. configureMenu builds the menu and installs
 * two hooks: commandHook maps shortcut keys to commands, and clickHook turns clicks on the foot
 * line into those same keys or passes double clicks to the card form. dispatchPick maps a chosen
 * menu and item number to a command, with print items going through their own checks first. All of
 * them work on the one AppContext, and the hooks write changes to disk and refresh the status
 * themselves, whereas dispatchPick does neither.
 */
#include "shell/dispatch.h"

#include <ostream>
#include <string_view>

#include "shell/app_context.h"
#include "shell/menu_tree.h"
#include "shell/shell_services.h"
#include "shell/work_card_file.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

namespace keys = toolkit::keys;

constexpr toolkit::Key kCtrlF = toolkit::Key::ch(6);

// The keys of the foot line's legend (statusLineText), as a click on them.
struct FootLineKey {
  std::string_view label;
  toolkit::Key key;
};
// Each label must match the text on the foot line byte for byte, including \x94 for ö, because
// clickHook finds its column by searching for it.
constexpr FootLineKey kFootLineKeys[] = {
    {"F1:Hilfe", keys::kF1},      {"F2:Editieren", keys::kF2}, {"F4:Neu", keys::kF4},
    {"F8:L\x94schen", keys::kF8}, {"F10:Liste", keys::kF10},
};

// Runs `fn` with a pulled-down menu closed around it (reopened afterwards).
template <typename Fn>
void aroundMenu(AppContext& ctx, Fn fn) {
  if (ctx.menu && ctx.menu->isPulled()) ctx.menu->hideAround(fn);
  else fn();
}

void closeMenu(AppContext& ctx) {
  if (ctx.menu && ctx.menu->isPulled()) ctx.menu->closePulledMenu();
}

// Menu 5: the pulled-down menu is out of the way before the marks check and
// the printer check, so their boxes never stand over it (item 1 has it
// hidden around and shown again; the others close it).
void dispatchPrint(AppContext& ctx, int item) {
  Commands& c = ctx.commands;
  const auto run = [&] {
    // The marks are checked before the printer, so a job for marked cards that cannot run never
    // leads to a question about the printer.
    if ((item == 4 || item == 5) && !requireMarks(ctx)) return;
    if (!c.printerReady(ctx)) return;
    switch (item) {
      case 1: c.printCurrentCard(ctx); break;
      case 2: c.printCardList(ctx, CardSet::All); break;
      case 3: c.printCards(ctx, CardSet::All); break;
      case 4: c.printCardList(ctx, CardSet::Marked); break;
      case 5: c.printCards(ctx, CardSet::Marked); break;
      default: break;
    }
  };
  if (item == 1) {
    aroundMenu(ctx, run);
  } else {
    closeMenu(ctx);
    run();
  }
}

}  // namespace

void applyMenuSettings(AppContext& ctx) {
  // Without a menu there is nothing to colour yet; configureMenu calls this again once the menu
  // exists.
  if (!ctx.menu) return;
  toolkit::PullDownSettings& s = ctx.menu->settings();
  const ProfileSettings& p = ctx.settings;
  if (ctx.monochrome()) {
    // A display without colours: 0 on 7, hot keys 0, the chosen entry 15 on 0.
    s = toolkit::pullDownColours(s, 0, 7, 0);
    // These two are set after pullDownColours because its result replaces the whole settings
    // value, and earlier changes to them could be lost.
    s.selectedAttr = toolkit::makeAttr(15, 0);
    s.selectedHotKeyAttr = toolkit::makeAttr(15, 0);
  } else {
    s = toolkit::pullDownColours(s, p.pulldown.fg, p.pulldown.bg, p.highlight);
  }
  s.shadow = p.shadow;
}

void configureMenu(AppContext& ctx, std::ostream& errors) {
  ctx.menuDefinition = buildMenuDefinition();
  // The menu must exist before applyMenuSettings runs, since that returns at once without one.
  ctx.menu = std::make_unique<toolkit::PullDownMenu>(ctx.console, ctx.state.menuPick, errors);
  toolkit::PullDownSettings& s = ctx.menu->settings();
  s.barRow = 1;
  s.barColumn = 1;
  s.gap = 1;
  s.escapeEndsIdleBar = false;
  applyMenuSettings(ctx);
  // Both hooks hold the context by reference, so it must stay at the same address for as long as
  // the menu can call them.
  ctx.menu->setCommandHook(
      [&ctx](toolkit::Key key, int menu, int item) { commandHook(ctx, key, menu, item); });
  ctx.menu->setClickHook([&ctx](const toolkit::MouseEvent& event, int menu, int item) {
    return clickHook(ctx, event, menu, item);
  });
}

void commandHook(AppContext& ctx, toolkit::Key key, int menu, int item) {
  Commands& c = ctx.commands;
  if (ctx.monochrome()) ctx.settings.help.bg = 0;
  if (key == keys::kF1) {
    c.showHelp(ctx, menu, item);
  } else if (key == keys::kF2 || key == keys::kCtrlEnter) {
    c.editCard(ctx);
  } else if (key == keys::kF3) {
    // Runs nothing here: the menu ends with the pick that dispatchPick maps to selectCardFile, so
    // the key and the menu entry share one path.
    if (ctx.menu) ctx.menu->endWithPick(kMenuFile, 1);
  } else if (key == keys::kF4 || key == keys::kIns) {
    c.newCard(ctx);
  } else if (key == keys::kF8 || key == keys::kDel) {
    // The question is asked here because deleteCurrentCard itself deletes without asking; any
    // answer other than 1 keeps the card.
    if (ctx.dialogs.yesNoPrompt.ask("Aktuelle Karte l\x94schen ?") == 1) c.deleteCurrentCard(ctx);
  } else if (key == keys::kF10) {
    c.cardList(ctx, CardSet::All);
  } else if (key == keys::kPgDn || key == keys::kCtrlRight || key == kCtrlF) {
    c.showNextCard(ctx);
  } else if (key == keys::kPgUp || key == keys::kCtrlLeft || key == keys::kCtrlA) {
    c.showPreviousCard(ctx);
  } else if (key.is('+')) {
    // The mark field lies under the pulled-down menus: the menu is hidden
    // around the redraw so no part of it is overwritten.
    aroundMenu(ctx, [&] {
      c.markCurrent(ctx);
      c.showMarkField(ctx);
    });
  } else if (key.is('-')) {
    aroundMenu(ctx, [&] {
      c.unmarkCurrent(ctx);
      c.showMarkField(ctx);
    });
  } else if (key == keys::kShiftF10) {
    showAboutBox(ctx);
  } else if (key == keys::kAltX) {
    ctx.state.QuitRequested = true;
  }
  // A shortcut's changes reach the disk now, not when the menu returns.
  flushIfChanged(ctx);
  // Runs for every key that reaches the hook, even one that matched no branch above.
  refreshStatus(ctx);
}

// The result tells the menu whether the click was used up; false leaves it unhandled. Anything but
// a press of the left button is turned down first.
bool clickHook(AppContext& ctx, const toolkit::MouseEvent& event, int menu, int item) {
  if (!event.isLeftPress()) return false;
  if (event.row == toolkit::kRows) {
    const MessageLine& foot = ctx.dialogs.messageLine;
    for (const auto& [label, key] : kFootLineKeys) {
      const int col = foot.columnOf(label);
      // Column 0 means the label is not on the foot line at present, for instance while a message
      // covers it. The range excludes its end: "F4:Neu" has 6 characters, so at column 30 it
      // answers to columns 30 to 35.
      if (col == 0 || event.col < col || event.col >= col + static_cast<int>(label.size()))
        continue;
      // commandHook flushes and refreshes the status on its own, so this path returns without
      // doing so again.
      commandHook(ctx, key, menu, item);
      return true;
    }
    return false;
  }
  // Above the foot line only a double click with no menu item chosen goes on to the card form.
  if (item != 0 || !event.isDoubleClick()) return false;
  if (!ctx.commands.editCardAt(ctx, event)) return false;
  flushIfChanged(ctx);
  refreshStatus(ctx);
  return true;
}

void dispatchPick(AppContext& ctx, int menu, int item) {
  Commands& c = ctx.commands;
  if (menu == kMenuPrint) {
    dispatchPrint(ctx, item);
    return;
  }
  const bool closesMenu = menu == kMenuSearch && item >= 2 && item <= 4;
  // Item numbers must stay in step with the cases below. A command listed here is dropped when
  // requireMarks answers false, before anything has run.
  const bool needsMarks = menu == kMenuMark && (item == 7 || item == 8 || item == 9 || item == 11);
  if (needsMarks && !requireMarks(ctx)) return;
  if (closesMenu) closeMenu(ctx);

  switch (menu) {
    case kMenuFile:
      switch (item) {
        case 1: c.selectCardFile(ctx); break;
        case 2: c.newCardFile(ctx); break;
        case 3: c.showDirectory(ctx); break;
        case 4: c.deleteCardFile(ctx); break;
        case 5: c.renameCardFile(ctx); break;
        case 6: c.mergeCardFile(ctx); break;
        case 7:
          // The flag is set just for the duration of the call, so other code can tell that the
          // calendar is on screen.
          ctx.state.calendarActive = true;
          c.calendar(ctx);
          ctx.state.calendarActive = false;
          break;
        case 8: runScreenSaver(ctx); break;
        case 9: ctx.state.QuitRequested = true; break;
        default: break;
      }
      break;
    case kMenuCard:
      switch (item) {
        case 1: c.editCard(ctx); break;
        case 2: c.newCard(ctx); break;
        case 3: c.deleteCurrentCard(ctx); break;
        case 4: c.restoreCard(ctx); break;
        case 5: c.duplicateCard(ctx); break;
        case 6: c.changeMatchCode(ctx); break;
        case 7: c.writeCardToFile(ctx); break;
        default: break;
      }
      break;
    case kMenuSearch:
      switch (item) {
        case 1: c.findExactMatchCode(ctx); break;
        case 2: c.searchCards(ctx, SearchTarget::MatchCode, SearchMode::Search); break;
        case 3: c.searchCards(ctx, SearchTarget::TitleArtist, SearchMode::Search); break;
        case 4: c.searchCards(ctx, SearchTarget::TitleDirectory, SearchMode::Search); break;
        case 5: c.showNextCard(ctx); break;
        case 6: c.showPreviousCard(ctx); break;
        case 7:
          c.showFirstCard(ctx);
          c.showCurrentCard(ctx);
          break;
        case 8:
          c.showLastCard(ctx);
          c.showCurrentCard(ctx);
          break;
        case 9: c.cardList(ctx, CardSet::All); break;
        default: break;
      }
      break;
    case kMenuMark:
      switch (item) {
        case 1: c.markCurrent(ctx); break;
        case 2: c.unmarkCurrent(ctx); break;
        case 3: c.searchCards(ctx, SearchTarget::MatchCode, SearchMode::Mark); break;
        case 4: c.searchCards(ctx, SearchTarget::TitleArtist, SearchMode::Mark); break;
        case 5: c.searchCards(ctx, SearchTarget::TitleDirectory, SearchMode::Mark); break;
        case 6: c.unmarkAll(ctx); break;
        case 7: c.nextMarkedCard(ctx); break;
        case 8: c.previousMarkedCard(ctx); break;
        case 9: c.deleteMarkedCards(ctx); break;
        case 10: c.cardList(ctx, CardSet::Marked); break;
        case 11: c.writeMarkedToFile(ctx); break;
        // Returns instead of breaking, so an unknown item does not redraw the mark field.
        default: return;
      }
      // Shared by items 1 to 11, because marking, unmarking, deleting or moving to another card
      // can all change what the field must show.
      c.showMarkField(ctx);
      break;
    case kMenuSetup:
      // The item goes on unchecked; the assigned setup function has to deal with its range.
      c.setupCommand(ctx, item);
      break;
    default:
      break;
  }
}

}  // namespace plattero::shell
