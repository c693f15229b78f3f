/*
 * Runs a bar of pull-down menus: a list of text entries is parsed into menus, drawn as one row,
 * and an event loop lets keys and clicks move through them until an item is chosen. runMenu feeds
 * each key to the hook and then to interpret, and mouse events to click. These change the current
 * menu, the highlighted item and the open window, and end the run through two flags that the loop
 * tests after each step. The caller's pick is rewritten from that state as the loop goes, and a
 * definition that breaks a rule throws before its bar is drawn.
 */
#include "toolkit/pulldown_menu.h"

#include <algorithm>
#include <ostream>

#include "platform/program_exit.h"

namespace plattero::toolkit {
namespace {

constexpr const char* kEndEntry = "\\\\";

bool isTitleEntry(const std::string& e) { return !e.empty() && e[0] == '\\'; }

// Position of the hot key letter in a text, or npos.
std::size_t hotKeyPos(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') return i;
  return std::string::npos;
}

// Extended keys pass unchanged even when their code lies in the range of 'a' to 'z', because there
// the code does not stand for a letter. Letters reach both the hook and interpret as capitals,
// which is the form hotKeyOf returns.
Key upperCased(Key key) {
  if (!key.extended && key.code >= 'a' && key.code <= 'z')
    return Key::ch(static_cast<std::uint8_t>(key.code - 'a' + 'A'));
  return key;
}

}  // namespace

PullDownSettings pullDownColours(PullDownSettings base, int fg, int bg, int highlight) {
  base.normalAttr = makeAttr(fg, bg);
  base.hotKeyAttr = makeAttr(highlight, bg);
  base.selectedAttr = makeAttr(bg, fg);
  base.selectedHotKeyAttr = makeAttr(highlight, fg);
  return base;
}

char hotKeyOf(const std::string& text) {
  const std::size_t p = hotKeyPos(text);
  return p == std::string::npos ? 0 : text[p];
}

int parseMenuDefinition(const MenuDefinition& def, std::vector<Menu>& menus) {
  menus.clear();
  // An empty list, or one that starts with the end entry, passes this test and is reported as rule
  // 5 after the loop.
  if (!def.empty() && def[0] != kEndEntry && !isTitleEntry(def[0])) return 1;
  for (const std::string& entry : def) {
    // The end entry also starts with a backslash, so it has to be tested before isTitleEntry,
    // which would take it for a title.
    if (entry == kEndEntry) break;
    if (isTitleEntry(entry)) {
      if (entry.size() < 2) return 2;
      if (menus.size() == static_cast<std::size_t>(kMaxMenus)) return 3;
      menus.push_back(Menu{entry.substr(1), {}});
    } else {
      // back() is valid here because rule 1 made sure that a title came before the first item.
      if (menus.back().items.size() == static_cast<std::size_t>(kMaxItems)) return 4;
      menus.back().items.push_back(entry);
    }
  }
  if (menus.empty()) return 5;
  if (menus.size() < 2) return 6;
  return 0;
}

// With bar column 1, gap 1 and titles of 6 and 8 characters the sum runs 3, 10, 19 and the result
// is 18. Sums wrap at 256.
std::uint8_t barExtent(const std::vector<Menu>& menus, int barColumn, int gap) {
  // Kept in 8 bits on purpose: that is the check the stored menus were made for.
  std::uint8_t sum = static_cast<std::uint8_t>(barColumn + 2);
  for (const Menu& m : menus) sum = static_cast<std::uint8_t>(sum + m.title.size() + gap);
  return static_cast<std::uint8_t>(sum - 1);
}

PullDownMenu::PullDownMenu(Console& console, MenuPick& pick, std::ostream& errors)
    : console_(console), pick_(pick), errors_(errors) {}

int PullDownMenu::rememberedItem(int menu) const {
  if (menu < 1 || menu > kMaxMenus) return 0;
  return remembered_[static_cast<std::size_t>(menu)];
}

// Does not return: the exception leaves through every caller, so code after a call may rely on the
// rule being kept. The line is flushed first so that it is out before the program unwinds.
void PullDownMenu::fatal(int rule) {
  errors_ << "PullDown-Error " << rule << '\n';
  errors_.flush();
  throw platform::ProgramExit{0, "PullDown-Error " + std::to_string(rule)};
}

void PullDownMenu::parseAndCheck() {
  if (const int rule = parseMenuDefinition(*def_, menus_); rule != 0) fatal(rule);
  // The definition may have fewer menus than at the last parse, so the current menu is brought
  // back into range before drawBar and later code index menus_ with it.
  menu_ = std::clamp(menu_, 1, static_cast<int>(menus_.size()));
  drawBar();
}

// Titles start one column right of the bar's start. With bar column 1, gap 1 and a first title of
// 6 characters, menu 1 starts at column 2 and menu 2 at 2 + 6 + 1 = 9.
int PullDownMenu::titleColumn(int menu) const {
  int col = settings_.barColumn + 1;
  for (int m = 1; m < menu; ++m) col += static_cast<int>(menus_[m - 1].title.size()) + settings_.gap;
  return col;
}

// Writes the whole text first and then the hot key letter over it in its own colour, so the order
// matters. Shorter texts are padded to the width; longer ones are not cut.
void PullDownMenu::drawEntry(int col, int row, const std::string& text, int width, bool selected) {
  std::string shown = text;
  if (static_cast<int>(shown.size()) < width) shown.resize(static_cast<std::size_t>(width), ' ');
  console_.writeAbs(col, row, shown, selected ? settings_.selectedAttr : settings_.normalAttr);
  const std::size_t p = hotKeyPos(text);
  if (p != std::string::npos)
    console_.writeAbs(col + static_cast<int>(p), row, std::string(1, text[p]),
                      selected ? settings_.selectedHotKeyAttr : settings_.hotKeyAttr);
}

void PullDownMenu::drawBar() {
  if (barExtent(menus_, settings_.barColumn, settings_.gap) > kColumns) fatal(7);
  const int row = settings_.barRow;
  console_.fillAbs(Rect{settings_.barColumn, row, kColumns, row}, Cell{' ', settings_.normalAttr});
  for (int m = 1; m <= static_cast<int>(menus_.size()); ++m) {
    const std::string& title = menus_[m - 1].title;
    drawEntry(titleColumn(m), row, title, static_cast<int>(title.size()), m == menu_);
  }
}

// The frame starts one column left of the title and just below the bar. Three items under a bar in
// row 1 give rows 2 to 6, the frame included.
Rect PullDownMenu::windowRect(int menu) const {
  const Menu& m = menus_[menu - 1];
  std::size_t longest = 0;
  for (const std::string& item : m.items) longest = std::max(longest, item.size());
  const int outerWidth = static_cast<int>(longest) + 4;  // frame and a blank each side
  int col1 = titleColumn(menu) - 1;
  const int rightLimit = kColumns - (settings_.shadow ? 2 : 0);
  // A window that would pass the right limit moves left until it ends there. With a shadow the
  // limit is 78, so a window 24 wide wanted at column 69 opens at 55 and ends at 78.
  if (col1 + outerWidth - 1 > rightLimit) col1 = rightLimit - outerWidth + 1;
  col1 = std::max(col1, 1);
  const int row1 = settings_.barRow + 1;
  return Rect{col1, row1, col1 + outerWidth - 1, row1 + static_cast<int>(m.items.size()) + 1};
}

void PullDownMenu::pullDown(int menu) {
  // Must come before menu_ changes, because closing stores the highlighted item under the menu
  // number held in menu_.
  if (pulled_) closePulledMenu();
  menu_ = menu;
  const Menu& m = menus_[menu - 1];
  if (m.items.empty()) {  // nothing to pull down: the title stays highlighted
    drawBar();
    return;
  }
  // The stored item is 0 for a menu not opened yet and may lie past the end when the menu has
  // become shorter; both fall back to item 1.
  int item = remembered_[static_cast<std::size_t>(menu)];
  if (item < 1 || item > static_cast<int>(m.items.size())) item = 1;
  item_ = item;
  drawBar();
  pulledRect_ = windowRect(menu);
  WindowSpec layout;
  layout.outer = pulledRect_;
  layout.frame = settings_.frame;
  layout.attr = settings_.normalAttr;
  layout.shadow = settings_.shadow;
  console_.openWindow(layout);
  console_.showCursor(false);
  pulled_ = true;
  // Noted after opening, so the depth includes this window; closePulledMenu and runMenu compare
  // against it.
  pulledDepth_ = console_.windowDepth();
  drawItems();
}

void PullDownMenu::drawItems() {
  if (!pulled_) return;
  const Menu& m = menus_[menu_ - 1];
  // The inside of the frame: one blank column, then the text padded to the remaining width. A
  // longest item of 5 gives an inside of 7, a blank on each side of the text.
  const int width = pulledRect_.width() - 2;
  for (int i = 1; i <= static_cast<int>(m.items.size()); ++i) {
    const bool selected = i == item_;
    const int row = pulledRect_.row1 + i;
    console_.writeAbs(pulledRect_.col1 + 1, row, " ", selected ? settings_.selectedAttr : settings_.normalAttr);
    drawEntry(pulledRect_.col1 + 2, row, m.items[i - 1], width - 1, selected);
  }
}

void PullDownMenu::closePulledMenu() {
  if (!pulled_) return;
  // Has to happen before item_ is reset to 0 below, or the menu would forget its highlight.
  remembered_[static_cast<std::size_t>(menu_)] = item_;
  if (console_.windowDepth() == pulledDepth_) console_.closeWindow();
  pulled_ = false;
  item_ = 0;
  if (def_) drawBar();
}

// The menu number is saved first because fn may change menu_. If fn itself leaves a menu down,
// pullDown closes that one before opening the saved one.
void PullDownMenu::hideAround(const std::function<void()>& fn) {
  const bool wasPulled = pulled_;
  const int menu = menu_;
  closePulledMenu();
  fn();
  if (wasPulled && def_) pullDown(menu);
}

void PullDownMenu::redrawBar() {
  if (!def_) return;
  parseAndCheck();
  if (!pulled_) return;
  const int count = static_cast<int>(menus_[menu_ - 1].items.size());
  // The item list may have shrunk. The upper bound is kept at 1 or more so that clamp stays valid
  // for a menu without items.
  item_ = std::clamp(item_, 1, std::max(count, 1));
  // The open window is kept and only its items are redrawn while its geometry still fits. A
  // changed size or place, or an empty menu, goes through pullDown, which opens no window when
  // there are no items.
  const Rect r = count == 0 ? Rect{} : windowRect(menu_);
  if (count == 0 || r.col1 != pulledRect_.col1 || r.col2 != pulledRect_.col2 || r.row2 != pulledRect_.row2) {
    remembered_[static_cast<std::size_t>(menu_)] = item_;
    pullDown(menu_);  // closes and opens again in the new size
  } else {
    drawItems();
  }
}

void PullDownMenu::redrawTitles() {
  if (def_ && !menus_.empty()) drawBar();
}

void PullDownMenu::endWithPick(int menu, int item) {
  // Closing first stores the old highlight; the assignment to remembered_ below then wins when
  // both concern the same menu.
  closePulledMenu();
  if (def_ && !menus_.empty()) menu = std::clamp(menu, 1, static_cast<int>(menus_.size()));
  menu_ = menu;
  if (menu >= 1 && menu <= kMaxMenus) remembered_[static_cast<std::size_t>(menu)] = item;
  pick_.currentMenu = menu;
  pick_.currentItem = item;
  if (def_) drawBar();
  ended_ = true;
  chosen_ = true;
}

void PullDownMenu::syncPick() {
  pick_.currentMenu = menu_;
  pick_.currentItem = pulled_ ? item_ : 0;
}

// Leaves the window open. The pick is synced while pulled_ is still true, so it holds the chosen
// item and not 0.
void PullDownMenu::choose(int item) {
  item_ = item;
  remembered_[static_cast<std::size_t>(menu_)] = item;
  drawItems();
  syncPick();
  ended_ = true;
  chosen_ = true;
}

void PullDownMenu::switchMenu(int menu, bool pulled) {
  if (pulled) {
    pullDown(menu);
  } else {
    closePulledMenu();
    menu_ = menu;
    drawBar();
  }
}

// Expects letters already in capitals. On an idle bar a letter looks for a menu title; with a menu
// down it looks for an item, and the first item with that hot key is chosen at once.
void PullDownMenu::interpret(Key key) {
  const int count = static_cast<int>(menus_.size());
  const int items = static_cast<int>(menus_[menu_ - 1].items.size());
  const auto menuOfLetter = [this](char letter) {
    for (int m = 1; m <= static_cast<int>(menus_.size()); ++m)
      if (hotKeyOf(menus_[m - 1].title) == letter) return m;
    return 0;
  };

  if (!key.extended && key.code >= 'A' && key.code <= 'Z') {
    const char letter = static_cast<char>(key.code);
    if (!pulled_) {
      const int m = menuOfLetter(letter);
      if (m != 0 && m != menu_) pullDown(m);
    } else {
      for (int i = 1; i <= items; ++i)
        if (hotKeyOf(menus_[menu_ - 1].items[i - 1]) == letter) {
          choose(i);
          break;
        }
    }
    return;
  }
  // Alt with a letter refers to the titles even while a menu is down, where the plain letter would
  // choose an item.
  if (const char letter = letterOfAlt(key); letter != 0) {
    const int m = menuOfLetter(letter);
    if (m != 0 && m != menu_) pullDown(m);
    return;
  }
  if (key == keys::kEnter) {
    if (!pulled_) pullDown(menu_);
    else choose(item_);
  } else if (key == keys::kEscape) {
    if (pulled_) closePulledMenu();
    else if (settings_.escapeEndsIdleBar) ended_ = true;
  } else if (key == keys::kRight) {
    // Wraps around at both ends and keeps the state: with a menu down the neighbour is pulled down
    // too, otherwise only the highlight moves.
    switchMenu(menu_ == count ? 1 : menu_ + 1, pulled_);
  } else if (key == keys::kLeft) {
    switchMenu(menu_ == 1 ? count : menu_ - 1, pulled_);
  } else if (key == keys::kDown) {
    if (!pulled_) {
      pullDown(menu_);
    } else {
      item_ = item_ == items ? 1 : item_ + 1;
      drawItems();
    }
  } else if (key == keys::kUp) {
    if (pulled_) {
      item_ = item_ <= 1 ? items : item_ - 1;
      drawItems();
    }
  } else if (key == keys::kHome) {
    if (!pulled_) {
      switchMenu(1, false);
    } else {
      item_ = 1;
      drawItems();
    }
  } else if (key == keys::kEnd) {
    if (!pulled_) {
      switchMenu(count, false);
    } else {
      item_ = items;
      drawItems();
    }
  }
}

int PullDownMenu::titleAt(int col, int row) const {
  if (row != settings_.barRow) return 0;
  for (int m = 1; m <= static_cast<int>(menus_.size()); ++m) {
    const int first = titleColumn(m);
    if (col >= first && col < first + static_cast<int>(menus_[m - 1].title.size())) return m;
  }
  return 0;
}

void PullDownMenu::click(const MouseEvent& event) {
  if (event.isLeftPress()) {
    if (const int m = titleAt(event.col, event.row); m != 0) {
      if (pulled_ && m == menu_)
        closePulledMenu();
      else
        pullDown(m);
      return;
    }
    if (pulled_ &&
        event.within(pulledRect_.col1, pulledRect_.row1, pulledRect_.col2, pulledRect_.row2)) {
      // Row row1 is the top frame, so the first item lies one row below it: with row1 at 2, a
      // click in row 4 is item 2. The bottom frame gives items + 1 and fails the range test.
      const int item = event.row - pulledRect_.row1;
      const int items = static_cast<int>(menus_[menu_ - 1].items.size());
      // The second press of a double click comes after the first one chose
      // the item and its command ran, the menu pulled down again: it does
      // not choose the item a second time ("Löschen" deletes one card).
      if (item >= 1 && item <= items && event.col > pulledRect_.col1 &&
          event.col < pulledRect_.col2 && !event.isDoubleClick())
        choose(item);
      return;  // the frame: nothing
    }
  } else if (pulled_ &&
             event.within(pulledRect_.col1, pulledRect_.row1, pulledRect_.col2, pulledRect_.row2)) {
    return;  // releases and the wheel over the menu
  }
  if (clickHook_ && clickHook_(event, menu_, pulled_ ? item_ : 0)) return;
  // pulled_ is read again after the hook, which may have closed the menu itself.
  if (event.isLeftPress() && pulled_) closePulledMenu();  // a click beside the menu
}

bool PullDownMenu::runMenu(const MenuDefinition& def, bool& quitFlag) {
  def_ = &def;
  ended_ = false;
  chosen_ = false;
  const bool wantPulled = pick_.currentItem != 0;
  // A menu still down from the last run is kept only when it is the pick's
  // menu; it is then shown in the present texts of the definition.
  if (pulled_ && (!wantPulled || menu_ != pick_.currentMenu || pulledDepth_ != console_.windowDepth()))
    closePulledMenu();
  menu_ = pick_.currentMenu;
  // The pick comes from the caller and is not clamped until parseAndCheck, so the range test
  // protects the array index.
  if (wantPulled && menu_ >= 1 && menu_ <= kMaxMenus)
    remembered_[static_cast<std::size_t>(menu_)] = pick_.currentItem;
  parseAndCheck();
  if (wantPulled) {
    if (pulled_) {
      item_ = pick_.currentItem;
      redrawBar();
    } else {
      pullDown(menu_);
    }
  }
  // Writes back what is really shown: a menu number that was clamped, or item 0 when the wanted
  // menu has no items.
  syncPick();

  for (;;) {
    if (console_.backend().hasMouse()) console_.backend().resetMouseReference();
    const UserEvent input = console_.readEvent();
    if (!input.key) {
      if (input.mouse) click(*input.mouse);
      // Tested before the quit flag, so a choice made by this click is still returned when a
      // command has also asked to quit.
      if (ended_) return chosen_;
      if (quitFlag) {
        syncPick();
        return false;
      }
      syncPick();
      continue;
    }
    const Key key = upperCased(*input.key);
    // The hook may close or switch menus or end the run, so both end conditions are tested before
    // interpret works on the state it left.
    if (hook_) hook_(key, menu_, pulled_ ? item_ : 0);
    if (ended_) return chosen_;
    if (quitFlag) {
      syncPick();
      return false;
    }
    interpret(key);
    if (ended_) {
      // Only Escape on the idle bar ends the run without a choice; choose has already written the
      // pick itself.
      if (!chosen_) syncPick();
      return chosen_;
    }
    syncPick();
  }
}

}  // namespace plattero::toolkit
