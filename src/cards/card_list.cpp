#include "cards/card_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cards/card_commands.h"
#include "cards/card_form.h"
#include "cards/mark_commands.h"
#include "cards/marked_cards.h"
#include "cards/marks.h"
#include "shell/app_context.h"
#include "shell/shell_services.h"
#include "toolkit/backend.h"
#include "toolkit/console.h"
#include "toolkit/key.h"

namespace plattero::cards {

namespace {

using shell::CardSet;
using storage::CardRecord;
using storage::RecordNumber;
using toolkit::Key;
namespace keys = toolkit::keys;

constexpr toolkit::Rect kListWindow{6, 3, 73, 23};
constexpr int kRowTextWidth = 62;  // two blanks, then the MatchCode
constexpr int kRuleWidth = 64;
constexpr int kTitleRow = 1;
constexpr int kStartBannerRow = 2;  // interior rows of the window
constexpr int kEndBannerRow = 19;
constexpr int kFirstListRow = 3;  // list row 1
constexpr int kBarRightCol = 65;
constexpr int kWheelRows = 3;  // rows one turn of the wheel scrolls
constexpr std::size_t kQuickSearchMax = 58;
constexpr std::int32_t kQuickSearchMinCards = 21;  // quick search needs more than 20 cards
constexpr std::uint8_t kBarAttr = toolkit::makeAttr(0, 7);
constexpr std::uint8_t kBarLeft = 16;   // "►"
constexpr std::uint8_t kBarRight = 17;  // "◄"

const std::string kTitle =
    std::string(12, ' ') + "Aufsteigend sortierte Karteikarten-Liste" + std::string(13, ' ');
const std::string kRule(kRuleWidth, '\xC4');
const std::string kStartBanner =
    std::string(23, '\xC4') + " Anfang der Liste " + std::string(23, '\xC4');
const std::string kEndBanner =
    std::string(24, '\xC4') + " Ende der Liste " + std::string(24, '\xC4');
constexpr const char* kKeyLegend =
    "[Up,Down,PgUp,PgDn,Home,End]:Bl\x84ttern/Anfang/Ende  [+,-]:Auswahl  [ESC]:Abbruch";
// clang-format off
constexpr const char* kHelpLines[] = {
    "- Listenfunktionen -",
    " ",
    "Oben  \x1E : Balken nach oben bewegen ",
    "Unten \x1F : Balken nach unten bewegen",
    "PgUp    : eine Seite nach oben     ",
    "PgDn    : eine Seite nach unten    ",
    "Home    : Anfang der Liste         ",
    "End     : Ende der Liste           ",
    "Enter   : Karte ausw\x84hlen          ",
    "ESC     : Liste abbrechen          ",
    "+       : Karte markieren          ",
    "-       : Kartenmarkierung aufheben",
    "Shift \x1E : vorherige markierte Karte",
    "Shift \x1F : n\x84" "chste markierte Karte  ",
    "A..Z    : Schnellsuche             ",
};
// clang-format on

// A typed character that extends the quick search: the printable ASCII
// characters and the German letters of the line fields. "+" and "-" mark,
// and "~" leaves the list, so none of them searches.
bool isQuickSearchKey(Key key) {
  if (key.extended) return false;
  const std::uint8_t c = key.code;
  if (c == '+' || c == '-' || c == '~') return false;
  if (c >= 32 && c <= 126) return true;
  switch (c) {
    case 0x81:
    case 0x84:
    case 0x8E:
    case 0x94:
    case 0x99:
    case 0x9A:
    case 0xE1:
      return true;
    default:
      return false;
  }
}

// The keys that jump to the previous (false) or next (true) marked card in
// the list of all cards: Shift-Up and Shift-Down, which the help names,
// Ctrl-Left and Ctrl-Right, and Ctrl-A and Ctrl-F (as in the card form) for
// a console that sends neither Shift nor Ctrl with the arrows. (In the list
// of marked cards the next row is the next marked card: Shift-Up and
// Shift-Down move the bar there as the arrows do.)
std::optional<bool> markedJump(CardSet set, Key key, bool shifted) {
  if (shifted && (key == keys::kUp || key == keys::kDown)) {
    if (set == CardSet::Marked) return std::nullopt;
    return key == keys::kDown;
  }
  if (key == keys::kCtrlLeft || key == keys::kCtrlRight) return key == keys::kCtrlRight;
  if (key.is(1) || key.is(6)) return key.is(6);  // Ctrl-A, Ctrl-F
  return std::nullopt;
}

class ListRun {
 public:
  ListRun(shell::AppContext& ctx, CardForm& form, CardSet set, ListMemory& memory)
      : ctx_(ctx), form_(form), set_(set), memory_(memory), bar_(memory.listBar) {}

  void run();

 private:
  // --- The sequence: the card index, or the mark file read through the card file.
  bool first(CardRecord& card);
  bool last(CardRecord& card);
  bool after(const CardRecord& of, CardRecord& card);
  bool before(const CardRecord& of, CardRecord& card);
  bool startCard(CardRecord& card);

  // --- The page.
  bool used(int row) const { return used_[static_cast<std::size_t>(row - 1)]; }
  CardRecord& row(int r) { return rows_[static_cast<std::size_t>(r - 1)]; }
  int filledRows() const;
  void fill(const CardRecord& from, bool setBar, bool handlingEnd);
  bool prepend(bool bannerAtStart);
  bool append();
  void pageDown();
  void endOfPageDown();

  // --- Drawing.
  void drawRows();
  void showFootLine();
  void showBanner(int row, const std::string& text);
  void clearBanners();
  void showListHelp();

  // --- Keys and clicks.
  std::optional<Key> click(const toolkit::UserEvent& input);
  void scrollByWheel(bool up);
  void quickSearch(std::uint8_t c);
  bool unmarkInMarkedList();
  void jumpToMarked(bool forward);
  void leave(Key key);

  shell::AppContext& ctx_;
  CardForm& form_;
  CardSet set_;
  ListMemory& memory_;
  int& bar_;                                  // listBar of this list kind
  std::array<CardRecord, kListRows> rows_{};  // the ListPage, one whole card per row
  std::array<bool, kListRows> used_{};        // rows holding a card
  std::string quickSearchText_;
  bool banner_ = false;  // a banner may be on screen
};

bool ListRun::first(CardRecord& card) {
  if (set_ == CardSet::Marked) return firstMarkedCard(ctx_, card);
  ctx_.engine.RewindCards(ctx_.WorkCardFile);
  std::string key;
  return ctx_.engine.NextCard(ctx_.WorkCardFile, card, key);
}

bool ListRun::last(CardRecord& card) {
  if (set_ == CardSet::Marked) return lastMarkedCard(ctx_, card);
  ctx_.engine.RewindCards(ctx_.WorkCardFile);
  std::string key;
  return ctx_.engine.PrevCard(ctx_.WorkCardFile, card, key);
}

bool ListRun::after(const CardRecord& of, CardRecord& card) {
  const std::string key = of.matchCode.str();
  if (set_ == CardSet::Marked) return markedCardAfter(ctx_, key, card);
  RecordNumber n = 0;
  std::string k = key;
  if (ctx_.engine.FindExactKey(ctx_.WorkCardFile.index, n, k))
    return ctx_.engine.NextCard(ctx_.WorkCardFile, card, k);
  k = key;
  if (!ctx_.engine.FindKeyAtLeast(ctx_.WorkCardFile.index, n, k)) return false;
  return ctx_.engine.FindCard(ctx_.WorkCardFile, card, k, true);
}

bool ListRun::before(const CardRecord& of, CardRecord& card) {
  const std::string key = of.matchCode.str();
  if (set_ == CardSet::Marked) return markedCardBefore(ctx_, key, card);
  RecordNumber n = 0;
  std::string k = key;
  // On the key or the one after it; with none the cursor is reset and the
  // step back yields the last card.
  ctx_.engine.FindKeyAtLeast(ctx_.WorkCardFile.index, n, k);
  return ctx_.engine.PrevCard(ctx_.WorkCardFile, card, k);
}

bool ListRun::startCard(CardRecord& card) {
  const std::string& top = memory_.listTopKey;
  if (!top.empty()) {
    if (set_ == CardSet::All) {
      std::string k = top;
      if (ctx_.engine.FindCard(ctx_.WorkCardFile, card, k, true)) return true;
    } else {
      RecordNumber n = 0;
      std::string k = top;
      if (ctx_.engine.FindExactKey(ctx_.MarkFile, n, k) && readMarkedCard(ctx_, top, card))
        return true;
    }
  }
  return first(card);
}

int ListRun::filledRows() const {
  int n = 0;
  while (n < kListRows && used_[static_cast<std::size_t>(n)]) ++n;
  return n;
}

void ListRun::fill(const CardRecord& from, bool setBar, bool handlingEnd) {
  rows_[0] = from;
  used_[0] = true;
  int n = 1;
  bool found = true;
  while (n < kListRows && found) {
    ++n;
    found = after(row(n - 1), row(n));
    used_[static_cast<std::size_t>(n - 1)] = found;
  }
  if (setBar) bar_ = 1;
  if (found) return;
  // The sequence ended before the page was full: the cards before the
  // first one move in from the top, so the last card stands in row 16
  // whenever there are 16 cards, and the bar stays on its card.
  for (int r = n; r <= kListRows; ++r) used_[static_cast<std::size_t>(r - 1)] = false;
  for (int i = 0; i < kListRows + 1 - n; ++i) {
    if (!prepend(!handlingEnd)) break;
    if (setBar) ++bar_;
  }
}

bool ListRun::prepend(bool bannerAtStart) {
  CardRecord card{};
  if (!used(1) || !before(row(1), card)) {
    if (bannerAtStart) showBanner(kStartBannerRow, kStartBanner);
    return false;
  }
  for (int r = kListRows; r > 1; --r) {
    row(r) = row(r - 1);
    used_[static_cast<std::size_t>(r - 1)] = used(r - 1);
  }
  rows_[0] = card;
  used_[0] = true;
  return true;
}

bool ListRun::append() {
  CardRecord card{};
  if (!used(kListRows) || !after(row(kListRows), card)) return false;
  for (int r = 1; r < kListRows; ++r) {
    row(r) = row(r + 1);
    used_[static_cast<std::size_t>(r - 1)] = used(r + 1);
  }
  row(kListRows) = card;
  used_[kListRows - 1] = true;
  return true;
}

void ListRun::pageDown() {
  if (!used(kListRows)) return;
  for (int i = 0; i < kListRows; ++i) {
    if (!append()) {
      bar_ = kListRows;
      showBanner(kEndBannerRow, kEndBanner);
      return;
    }
  }
}

// After PgDn and End: a page that ends before row 16 puts the bar on its
// last card (on row 1 when the list is empty) and shows the end banner.
void ListRun::endOfPageDown() {
  if (used(kListRows)) return;
  bar_ = std::max(1, filledRows());
  showBanner(kEndBannerRow, kEndBanner);
}

void ListRun::drawRows() {
  toolkit::Console& console = ctx_.console;
  const std::uint8_t attr = ctx_.settings.messages.attr();
  for (int r = 1; r <= kListRows; ++r) {
    std::string text(kRowTextWidth, ' ');
    if (used(r)) {
      const std::string_view key = row(r).matchCode.view();
      std::copy_n(key.begin(), std::min<std::size_t>(key.size(), kRowTextWidth - 2),
                  text.begin() + 2);
      if (IsMarked(ctx_, row(r))) text[0] = '*';
    }
    const int screenRow = kFirstListRow + r - 1;
    if (r == bar_) {
      console.writeAt(2, screenRow, std::string(1, static_cast<char>(kBarLeft)), kBarAttr);
      console.writeAt(3, screenRow, text, kBarAttr);
      console.writeAt(kBarRightCol, screenRow, std::string(1, static_cast<char>(kBarRight)),
                      kBarAttr);
    } else {
      console.writeAt(2, screenRow, " " + text + " ", attr);
    }
  }
}

void ListRun::showFootLine() {
  if (quickSearchText_.empty())
    ctx_.dialogs.messageLine.show(kKeyLegend);
  else
    ctx_.dialogs.messageLine.show(quickSearchText_ + "*");
}

void ListRun::showBanner(int bannerRow, const std::string& text) {
  ctx_.console.writeAt(2, bannerRow, text, ctx_.settings.messages.attr());
  banner_ = true;
}

void ListRun::clearBanners() {
  const std::uint8_t attr = ctx_.settings.messages.attr();
  ctx_.console.writeAt(2, kStartBannerRow, kRule, attr);
  ctx_.console.writeAt(2, kEndBannerRow, std::string(kRuleWidth, ' '), attr);
  banner_ = false;
}

void ListRun::showListHelp() {
  shell::MessageBox& box = ctx_.dialogs.messageBox;
  int line = 0;
  for (const char* text : kHelpLines) box.setLine(line++, text);
  box.showWithOk();
}

// The mouse on the list: a click on a row puts the bar there, a second
// click on the bar's row within the double-click time is Enter, a click on
// the banner rows pages, the wheel scrolls. Returns the key a click stands
// for; nullopt when it was handled here or means nothing.
std::optional<Key> ListRun::click(const toolkit::UserEvent& input) {
  if (!input.mouse || !input.mouse->press) return std::nullopt;
  const toolkit::MouseEvent& m = *input.mouse;
  const toolkit::Rect inner{kListWindow.col1 + 1, kListWindow.row1 + 1, kListWindow.col2 - 1,
                            kListWindow.row2 - 1};
  if (!m.within(inner.col1, inner.row1, inner.col2, inner.row2)) return std::nullopt;
  if (m.isWheel()) {
    if (banner_) clearBanners();
    scrollByWheel(m.button == toolkit::MouseButton::WheelUp);
    return std::nullopt;
  }
  if (!m.isLeftPress()) return std::nullopt;
  const int interiorRow = m.row - inner.row1 + 1;
  if (interiorRow == kStartBannerRow) return keys::kPgUp;
  if (interiorRow == kEndBannerRow) return keys::kPgDn;
  const int r = interiorRow - kFirstListRow + 1;
  if (r < 1 || r > kListRows || !used(r)) return std::nullopt;
  if (r == bar_ && m.isDoubleClick()) return keys::kEnter;
  if (banner_) clearBanners();
  bar_ = r;
  return std::nullopt;
}

// The page moves by kWheelRows cards; the bar stays on its card while the
// card is on the page. At either end the banner shows, as for the arrows.
void ListRun::scrollByWheel(bool up) {
  for (int i = 0; i < kWheelRows; ++i) {
    if (up) {
      if (!prepend(true)) return;
      if (bar_ < kListRows) ++bar_;
    } else {
      if (!append()) {
        showBanner(kEndBannerRow, kEndBanner);
        return;
      }
      if (bar_ > 1) --bar_;
    }
  }
}

void ListRun::quickSearch(std::uint8_t c) {
  if (ctx_.engine.LiveRecordCount(ctx_.WorkCardFile.data) < kQuickSearchMinCards) return;
  if (quickSearchText_.size() >= kQuickSearchMax) {
    ctx_.console.beep();
    return;
  }
  quickSearchText_.push_back(static_cast<char>(c));
  CardRecord found{};
  if (set_ == CardSet::All) {
    // The first key not less than the text, taken when it holds the text.
    std::string k = quickSearchText_;
    if (ctx_.engine.FindCard(ctx_.WorkCardFile, found, k, false)) {
      fill(found, true, false);
    } else {
      quickSearchText_.pop_back();
      ctx_.console.beep();
    }
    return;
  }
  if (!markedCardAtLeast(ctx_, quickSearchText_, found)) {
    quickSearchText_.pop_back();
    ctx_.console.beep();
    return;
  }
  // The page goes to the first marked key from the text on; the character
  // stays typed only when that key begins with the text.
  if (!found.matchCode.view().starts_with(quickSearchText_)) quickSearchText_.pop_back();
  fill(found, true, false);
}

// "-" in the list of marked cards: the card drops out of the page. True
// when no marked card is left, so the list is left as with Enter.
bool ListRun::unmarkInMarkedList() {
  if (!used(bar_)) return false;
  const std::string key = row(bar_).matchCode.str();
  UnmarkCard(ctx_, row(bar_));
  if (ctx_.state.MarkedCount == 0) return true;
  CardRecord from{};
  bool have = false;
  if (bar_ != 1) {
    from = row(1);
    have = true;
  } else if (used(2)) {
    from = row(2);
    have = true;
  } else {
    have = markedCardAfter(ctx_, key, from) || markedCardBefore(ctx_, key, from);
  }
  if (!have) return true;
  fill(from, false, false);
  if (!used(bar_)) bar_ = std::max(1, filledRows());
  return false;
}

// Ctrl-Left and Ctrl-Right in the list of all cards: from the highlighted
// card to the previous or next marked card; the page then starts there.
void ListRun::jumpToMarked(bool forward) {
  if (!used(bar_)) return;
  CardRecord& highlighted = row(bar_);
  std::string key = highlighted.matchCode.str();
  ctx_.engine.FindCard(ctx_.WorkCardFile, highlighted, key, true);
  ctx_.state.CurrentCard = highlighted;
  const bool found = forward ? nextMarkedCard(ctx_) : previousMarkedCard(ctx_);
  if (found) fill(ctx_.state.CurrentCard, true, false);
}

void ListRun::leave(Key key) {
  shell::ShellState& st = ctx_.state;
  if (used(bar_)) st.CurrentCard = row(bar_);
  ctx_.console.closeWindow();
  rereadCurrentCard(ctx_);
  if (set_ == CardSet::Marked) {
    RecordNumber n = 0;
    std::string k = st.CurrentCard.matchCode.str();
    ctx_.engine.FindExactKey(ctx_.MarkFile, n, k);
  }
  form_.showCurrentCard(ctx_);
  // The key legend belongs to the list; the status line comes back after
  // the command.
  ctx_.dialogs.messageLine.show("");
  memory_.listTopKey = used(1) ? row(1).matchCode.str() : std::string();
  if (key.is('~')) ctx_.commands.fileDebugger(ctx_);
}

void ListRun::run() {
  CardRecord start{};
  const bool haveStart = startCard(start);
  if (set_ == CardSet::Marked && !haveStart) {
    // Every key of the mark file named a missing card and is gone now.
    ctx_.state.MarkedCount = 0;
    shell::requireMarks(ctx_);
    return;
  }

  toolkit::Console& console = ctx_.console;
  const std::uint8_t attr = ctx_.settings.messages.attr();
  toolkit::WindowSpec layout;
  layout.outer = kListWindow;
  layout.frame = toolkit::Frame::Single;
  layout.attr = attr;
  layout.shadow = ctx_.settings.shadow;
  console.openWindow(layout);
  console.showCursor(false);
  console.writeAt(1, kTitleRow, kTitle, attr);
  console.writeAt(2, kStartBannerRow, kRule, attr);
  used_.fill(false);
  quickSearchText_.clear();
  banner_ = true;
  bar_ = 1;
  if (haveStart) fill(start, true, false);

  for (;;) {
    drawRows();
    showFootLine();
    if (console.backend().hasMouse()) console.backend().resetMouseReference();
    const toolkit::UserEvent input = console.readEvent();
    const std::optional<Key> typed = input.key ? input.key : click(input);
    if (!typed) continue;
    const Key key = *typed;
    const std::optional<bool> jump = markedJump(set_, key, console.lastKeyShifted());
    if (banner_) clearBanners();
    if (jump) {
      if (set_ == CardSet::All) jumpToMarked(*jump);
    } else if (key == keys::kBackspace) {
      quickSearchText_.clear();
    } else if (isQuickSearchKey(key)) {
      quickSearch(key.code);
    } else if (key == keys::kF1) {
      showListHelp();
    } else if (key == keys::kUp) {
      if (bar_ > 1)
        --bar_;
      else
        prepend(true);
    } else if (key == keys::kDown) {
      if (bar_ < kListRows && used(bar_ + 1))
        ++bar_;
      else if (bar_ < kListRows || !append())
        showBanner(kEndBannerRow, kEndBanner);
    } else if (key == keys::kPgUp) {
      for (int i = 0; i < kListRows; ++i) {
        if (!prepend(false)) {
          bar_ = 1;
          showBanner(kStartBannerRow, kStartBanner);
          break;
        }
      }
    } else if (key == keys::kPgDn) {
      pageDown();
      endOfPageDown();
    } else if (key == keys::kHome) {
      CardRecord card{};
      if (first(card)) fill(card, true, false);
      showBanner(kStartBannerRow, kStartBanner);
    } else if (key == keys::kEnd) {
      CardRecord card{};
      if (last(card)) fill(card, true, true);
      showBanner(kEndBannerRow, kEndBanner);
      endOfPageDown();
    } else if (key.is('+')) {
      if (set_ == CardSet::All && used(bar_)) MarkCard(ctx_, row(bar_));
    } else if (key.is('-')) {
      if (set_ == CardSet::All) {
        if (used(bar_)) UnmarkCard(ctx_, row(bar_));
      } else if (unmarkInMarkedList()) {
        leave(keys::kEnter);
        return;
      }
    } else if (key == keys::kEnter || key == keys::kEscape || key.is('~')) {
      leave(key);
      return;
    }
  }
}

}  // namespace

void CardList(shell::AppContext& ctx, CardForm& form, CardLists& lists, CardSet set) {
  if (set == CardSet::Marked && !shell::requireMarks(ctx)) return;
  ListRun run(ctx, form, set, lists.of(set));
  run.run();
}

}  // namespace plattero::cards
