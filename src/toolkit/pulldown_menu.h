// PullDownMenu: the menu bar with pull-down menus, driven by a MenuDefinition.
//
// The definition is a list of entries as stored: an entry starting with "\"
// opens a menu (the rest is its title, blanks included), the entries after it
// are its items (numbered from 1), and "\\" ends the list. The component
// shows the bar, pulls menus down, reads keys through the Console and hands
// every key to the command hook before it interprets it. The pick
// (currentMenu, currentItem) belongs to the caller and outlives the
// component's runs; the component keeps the remembered item per menu and
// whether a menu is pulled down. A pulled-down menu is a Console window and
// stays open after runMenu returned with a chosen item, until the caller
// closes it or the next runMenu needs it. The mouse: a click on a title
// pulls that menu down (or closes it when it is the one down), a click on
// an item chooses it (the second press of a double click does not choose it
// again); any other click goes to the click hook first and,
// when the hook takes none and a menu is down, closes the menu. An invalid
// definition writes
// "PullDown-Error " and the rule number to the error stream and ends the
// program (platform::ProgramExit). The shell owns one PullDownMenu.
// Requires: windows the caller opens above a pulled-down menu are closed
// before the menu is closed or run again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "toolkit/console.h"
#include "toolkit/key.h"

namespace plattero::toolkit {

// The menu texts as stored, titles with their leading "\", ended by "\\".
using MenuDefinition = std::vector<std::string>;

// The pick: menu 1 to 8 and item 0 to 17 (0: no item chosen, bar idle).
struct MenuPick {
  int currentMenu = 1;
  int currentItem = 0;
};

inline constexpr int kMaxMenus = 8;
inline constexpr int kMaxItems = 17;

// Colours and layout of the bar and the pulled-down windows.
struct PullDownSettings {
  int barRow = 1;                // screen row of the bar
  int barColumn = 1;             // first column of the bar
  int gap = 1;                   // blanks between two titles
  bool shadow = true;            // pulled-down windows cast a shadow
  Frame frame = Frame::Single;   // frame of the pulled-down windows
  bool escapeEndsIdleBar = false;  // true: Escape on the idle bar ends runMenu
  std::uint8_t normalAttr = makeAttr(0, 7);       // titles and items
  std::uint8_t hotKeyAttr = makeAttr(4, 7);       // hot key letters
  std::uint8_t selectedAttr = makeAttr(7, 0);     // highlighted title or item
  std::uint8_t selectedHotKeyAttr = makeAttr(12, 0);  // its hot key letter
};

// Settings colours from the program's pull-down colour pair and highlight
// colour: items fg on bg, hot keys highlight on bg, the highlighted entry bg
// on fg with its hot key in the highlight colour.
PullDownSettings pullDownColours(PullDownSettings base, int fg, int bg, int highlight);

// The hot key of a title or item text: its first character 'A'..'Z', or 0.
char hotKeyOf(const std::string& text);

// One parsed menu.
struct Menu {
  std::string title;               // without the leading "\"
  std::vector<std::string> items;  // as stored
};

// Checks a definition: 0 when it is valid, else the broken rule 1 to 6
// (1 first entry no title, 2 title shorter than 2 characters, 3 more than 8
// menus, 4 more than 17 items in a menu, 5 no menu, 6 fewer than 2 menus).
// On success `menus` holds the parsed menus.
int parseMenuDefinition(const MenuDefinition& def, std::vector<Menu>& menus);

// The bar width value of rule 7: start column + 2 + sum of (title length +
// gap) - 1, kept in 8 bits. Rule 7 is broken when it exceeds 80.
std::uint8_t barExtent(const std::vector<Menu>& menus, int barColumn, int gap);

class PullDownMenu {
 public:
  // Called for every key, upper-cased, before the component interprets it:
  // the key, the current menu and the current item (0 when none is pulled
  // down). It may run a command, call endWithPick, closePulledMenu,
  // hideAround or redrawBar, or set the quit flag.
  using CommandHook = std::function<void(Key key, int menu, int item)>;
  // Called for a mouse event that is not on the bar's titles or on the
  // pulled-down window, with the current menu and item (0 when none is
  // pulled down); true when the hook acted on it. It may do what the
  // command hook may.
  using ClickHook = std::function<bool(const MouseEvent& event, int menu, int item)>;

  // `pick` is the caller's pick and must outlive the component; `errors`
  // receives the "PullDown-Error " lines (standard output in the program).
  PullDownMenu(Console& console, MenuPick& pick, std::ostream& errors);
  PullDownMenu(const PullDownMenu&) = delete;
  PullDownMenu& operator=(const PullDownMenu&) = delete;

  PullDownSettings& settings() { return settings_; }
  void setCommandHook(CommandHook hook) { hook_ = std::move(hook); }
  void setClickHook(ClickHook hook) { clickHook_ = std::move(hook); }

  // Shows the bar and handles keys until an item is chosen (returns true,
  // the pick holds it and its menu stays pulled down), the hook made the
  // run end through endWithPick (true) or the quit flag (false), or Escape
  // ended the idle bar when the settings allow it (false). After a chosen
  // item the same menu is shown pulled down with the same item highlighted;
  // with item 0 the bar starts idle. `def` must stay alive and unchanged in
  // shape while the component may redraw it (the shell keeps it for the run).
  // Throws platform::ProgramExit after writing the error for a bad definition.
  bool runMenu(const MenuDefinition& def, bool& quitFlag);

  // Closes a pulled-down menu, sets the pick, redraws the bar and makes the
  // running runMenu return as if that item had been chosen.
  void endWithPick(int menu, int item);
  // Restores the screen under a pulled-down menu, remembers its highlighted
  // item and leaves the bar idle.
  void closePulledMenu();
  // Runs `fn` with the pulled-down menu closed; pulls the same menu down
  // again afterwards if it was down.
  void hideAround(const std::function<void()>& fn);
  // Re-reads the definition (texts may have changed) and draws the bar, and
  // the items of a pulled-down menu.
  void redrawBar();
  // Draws the bar alone in the present colours; a pulled-down window (and
  // whatever lies above it) is left as it is.
  void redrawTitles();

  bool isPulled() const { return pulled_; }
  // The item remembered for a menu (1-based menu number).
  int rememberedItem(int menu) const;

 private:
  void parseAndCheck();
  void fatal(int rule);
  void drawBar();
  void drawEntry(int col, int row, const std::string& text, int width, bool selected);
  void pullDown(int menu);
  void drawItems();
  Rect windowRect(int menu) const;
  int titleColumn(int menu) const;
  void syncPick();
  void interpret(Key key);
  void click(const MouseEvent& event);
  // The menu whose title is under (col, row), or 0.
  int titleAt(int col, int row) const;
  void choose(int item);
  void switchMenu(int menu, bool pulled);

  Console& console_;
  MenuPick& pick_;
  std::ostream& errors_;
  PullDownSettings settings_;
  CommandHook hook_;
  ClickHook clickHook_;
  const MenuDefinition* def_ = nullptr;  // the definition of the last run
  std::vector<Menu> menus_;               // parsed from def_
  std::array<int, kMaxMenus + 1> remembered_{};  // highlighted item per menu
  int menu_ = 1;           // current menu, 1-based
  int item_ = 0;           // highlighted item while pulled down
  bool pulled_ = false;    // a menu window is open
  Rect pulledRect_;        // geometry of the open window
  int pulledDepth_ = 0;    // console window depth with our window open
  bool ended_ = false;     // the running runMenu must return
  bool chosen_ = false;    // ... with an item chosen
};

}  // namespace plattero::toolkit
