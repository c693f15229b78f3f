#include "shell/shell_services.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/program_exit.h"
#include "shell/app_context.h"
#include "shell/work_card_file.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {
namespace {

using toolkit::Cell;
using toolkit::Rect;

constexpr std::uint8_t kCornerAttr = 79;  // white on red
constexpr std::uint8_t kMarkerOn = 251;   // the check mark of code page 437
constexpr int kCardRecordBytes = 967;
constexpr std::uint64_t kMemoryShownMax = 999'999;

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
  return buf;
}

std::string rightAligned(std::uint64_t value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// --- Scrambled texts of the about and closing boxes --------------------------
//
// The texts are stored scrambled (each byte XOR a running key) so that they
// cannot be read or patched in the executable; they are unscrambled just
// before they are written. The scrambling keeps the length of every line.

constexpr std::uint8_t scrambleKey(std::size_t i) { return static_cast<std::uint8_t>(0xA5 + 7 * i); }

template <std::size_t N>
struct Scrambled {
  std::array<std::uint8_t, N - 1> bytes{};
  consteval explicit Scrambled(const char (&plain)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ scrambleKey(i));
  }
  std::string text() const {
    std::string s(bytes.size(), ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      s[i] = static_cast<char>(bytes[i] ^ scrambleKey(i));
    return s;
  }
};

constexpr Scrambled kAboutTitle("P L A T T E R O");
constexpr Scrambled kAboutLine1("Die Kartei f\x81r Ihre");
constexpr Scrambled kAboutLine2("Musiksammlung");
constexpr Scrambled kAboutVersion("Plattero Version ");
constexpr Scrambled kAboutLine3("Schallplatten, CDs, B\x84nder");
constexpr Scrambled kAboutLine4("und alle anderen Tontr\x84ger");
constexpr Scrambled kAboutLine5("F1 zeigt die Hilfe zum Men\x81");
constexpr Scrambled kAboutLine6("Alt-X beendet das Programm");
constexpr Scrambled kClosingLine1("Auf Wiedersehen!");
constexpr Scrambled kClosingLine2("Ihre Kartei ist gesichert.");
constexpr Scrambled kClosingLine3("Bis zum n\x84" "chsten Mal bei");

constexpr toolkit::Rect kBoxRect{20, 4, 56, 21};
constexpr int kBoxInnerWidth = kBoxRect.col2 - kBoxRect.col1 - 1;  // 35

void openBox(AppContext& ctx) {
  toolkit::WindowSpec layout;
  layout.outer = kBoxRect;
  layout.frame = toolkit::Frame::Double;
  layout.attr = ctx.settings.messages.attr();
  layout.shadow = ctx.settings.shadow;
  ctx.console.openWindow(layout);
  ctx.console.showCursor(false);
}

void centred(AppContext& ctx, int row, const std::string& text) {
  const int col = 1 + (kBoxInnerWidth - static_cast<int>(text.size())) / 2;
  ctx.console.writeAt(col, row, text);
}

// Writes a text whose last character lands on the right frame column.
void toRightFrame(AppContext& ctx, int row, const std::string& text) {
  ctx.console.writeAbs(kBoxRect.col2 - static_cast<int>(text.size()) + 1, kBoxRect.row1 + row, text,
                       ctx.settings.messages.attr());
}

// The version line: the scrambled word, then the plain version and the
// right frame piece after it.
void versionLine(AppContext& ctx, int row) {
  toRightFrame(ctx, row, kAboutVersion.text() + "1.00" + "  \xBA");
}

void closeBox(AppContext& ctx) {
  ctx.console.closeWindow();
  ctx.console.setTextAttr(toolkit::makeAttr(7, 0));
}

// The blinking text of the screen saver and its column.
constexpr std::string_view kSaverText = "Anwendung noch aktiv...";
constexpr int kSaverCol = 25;
constexpr std::uint8_t kHeart = 3;

}  // namespace

// --- Status line -------------------------------------------------------------------

std::string today(AppContext& ctx) {
  const platform::LocalTime t = ctx.platform.now();
  return twoDigits(t.day) + twoDigits(t.month) + twoDigits(t.year % 100);
}

std::string formatDate(std::string_view six) {
  const std::string s(six.substr(0, 6));
  if (s.size() < 6) return s;
  return s.substr(0, 2) + "." + s.substr(2, 2) + "." + s.substr(4, 2);
}

std::string formattedToday(AppContext& ctx) { return formatDate(today(ctx)); }

namespace {

void writeCorner(AppContext& ctx, const std::string& text) {
  ctx.state.cornerText = text;
  ctx.console.writeAbs(73, 1, text, kCornerAttr);
}

// The key reader's tick: the time while the clock runs; otherwise the
// corner as last written, in case the menu bar was drawn over it.
void tickCorner(AppContext& ctx) {
  if (ctx.state.clockInstalled) {
    drawClockCorner(ctx);
  } else if (!ctx.state.cornerText.empty() &&
             ctx.console.screen().text(73, 1, 8) != ctx.state.cornerText) {
    ctx.console.writeAbs(73, 1, ctx.state.cornerText, kCornerAttr);
  }
}

}  // namespace

void drawClockCorner(AppContext& ctx) {
  if (ctx.state.clockInstalled) {
    const platform::LocalTime t = ctx.platform.now();
    writeCorner(ctx, twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second));
  } else {
    writeCorner(ctx, formattedToday(ctx));
  }
}

void setClock(AppContext& ctx, bool on) {
  ctx.state.clockInstalled = on;
  if (on) drawClockCorner(ctx);
}

void updateSetupEntries(AppContext& ctx) {
  std::vector<std::string>& def = ctx.menuDefinition;
  // The first entry of the sixth menu.
  int titles = 0;
  std::size_t first = def.size();
  for (std::size_t i = 0; i < def.size(); ++i) {
    if (!def[i].empty() && def[i][0] == '\\' && def[i] != "\\\\" && ++titles == 6) {
      first = i + 1;
      break;
    }
  }
  auto entry = [&](int n) -> std::string* {
    const std::size_t i = first + static_cast<std::size_t>(n - 1);
    if (i >= def.size() || def[i].empty() || def[i][0] == '\\') return nullptr;
    return &def[i];
  };
  const ProfileSettings& s = ctx.settings;
  auto marker = [&](int n, bool on) {
    if (std::string* e = entry(n); e && e->size() >= 15) (*e)[14] = static_cast<char>(on ? kMarkerOn : ' ');
  };
  marker(6, s.shadow);
  marker(7, s.clock);
  marker(8, s.screenSaver);
  marker(9, s.keyClick);
  marker(10, !s.flush);
  if (std::string* e = entry(11))
    *e = "Drucker:" + (s.printerDriverName.empty() ? std::string("LPT1") : s.printerDriverName);
  if (std::string* e = entry(13); e && e->size() >= 12)
    *e = e->substr(0, 12) + std::to_string(s.cardSize) + " ";
}

std::string statusLineText(AppContext& ctx) {
  return std::string("F1:Hilfe  F2:Editieren  F4:Neu  F8:L\x94schen  F10:Liste   ") +
         ctx.state.WorkFileName + " (" + std::to_string(cardCount(ctx)) + "/" +
         std::to_string(ctx.state.MarkedCount) + ")";
}

void refreshStatus(AppContext& ctx) {
  updateSetupEntries(ctx);
  if (ctx.menu) ctx.menu->redrawBar();
  if (!ctx.settings.clock) writeCorner(ctx, formattedToday(ctx));
  ctx.dialogs.messageLine.show(statusLineText(ctx));
}

void paintBackground(AppContext& ctx) {
  const std::uint8_t attr =
      ctx.monochrome() ? toolkit::makeAttr(15, 7) : ctx.settings.background.attr();
  ctx.console.fillAbs(Rect{1, 2, toolkit::kColumns, toolkit::kRows - 1},
                      Cell{ctx.settings.backgroundChar, attr});
}

// --- Boxes ---------------------------------------------------------------------------

void showAboutBox(AppContext& ctx) {
  openBox(ctx);
  centred(ctx, 2, kAboutTitle.text());
  centred(ctx, 4, kAboutLine1.text());
  centred(ctx, 5, kAboutLine2.text());
  versionLine(ctx, 7);
  centred(ctx, 9, kAboutLine3.text());
  centred(ctx, 10, kAboutLine4.text());
  const std::uint64_t memory = std::min(ctx.platform.freeMemoryBytes(), kMemoryShownMax);
  toRightFrame(ctx, 12, rightAligned(memory, 6) + " Bytes RAM frei       \xBA");
  centred(ctx, 14, kAboutLine5.text());
  centred(ctx, 15, kAboutLine6.text());
  ctx.dialogs.messageLine.confirm();
  closeBox(ctx);
}

void showClosingBox(AppContext& ctx) {
  openBox(ctx);
  centred(ctx, 3, kAboutTitle.text());
  centred(ctx, 6, kClosingLine1.text());
  centred(ctx, 8, kClosingLine2.text());
  centred(ctx, 11, kClosingLine3.text());
  versionLine(ctx, 12);
  ctx.console.discardTypeAhead();
  ctx.dialogs.messageLine.confirm();
  closeBox(ctx);
}

void showInformationBox(AppContext& ctx) {
  const std::uint64_t total = ctx.platform.totalDiskBytes().value_or(0);
  const std::uint64_t free = ctx.platform.freeDiskBytes().value_or(0);
  const std::uint64_t numbers[] = {static_cast<std::uint64_t>(std::max(cardCount(ctx), 0)),
                                   ctx.state.MarkedCount, total / kCardRecordBytes,
                                   free / kCardRecordBytes, 100000};
  // The numbers line up in the width of the widest of them, a blank after
  // the colon, 7 columns at least: today's disks hold more cards than 7
  // columns count.
  std::size_t width = 7;
  for (std::uint64_t n : numbers) width = std::max(width, std::to_string(n).size() + 1);
  MessageBox& box = ctx.dialogs.messageBox;
  box.setLine(0, "Informationsservice: Plattero 1.00");
  box.setLine(1, " ");
  box.setLine(2, "Anzahl der Karteikarten......... :" + rightAligned(numbers[0], width));
  box.setLine(3, ".........davon markiert......... :" + rightAligned(numbers[1], width));
  box.setLine(4, " ");
  box.setLine(5, "Max.Kartenanzahl auf Datentr\x84ger :" + rightAligned(numbers[2], width));
  box.setLine(6, "Maximale Neueintr\x84ge (z.Z.)..... :" + rightAligned(numbers[3], width));
  box.setLine(7, "Maximaler Sollwert an Eintr\x84gen. :" + rightAligned(numbers[4], width));
  box.showWithOk();
}

// --- Screen saver and key reader hooks -------------------------------------------------

void runScreenSaver(AppContext& ctx) {
  toolkit::Console& console = ctx.console;
  toolkit::Screen& screen = console.screen();
  std::vector<Cell> saved;
  saved.reserve(toolkit::kColumns * toolkit::kRows);
  for (int r = 1; r <= toolkit::kRows; ++r)
    for (int c = 1; c <= toolkit::kColumns; ++c) saved.push_back(screen.at(c, r));
  const int cursorCol = screen.cursorCol();
  const int cursorRow = screen.cursorRow();
  const bool cursorVisible = screen.cursorVisible();
  const bool clock = ctx.state.clockInstalled;
  ctx.state.clockInstalled = false;
  screen.setCursorVisible(false);
  constexpr std::uint8_t kBlank = toolkit::makeAttr(7, 0);
  screen.fill(1, 1, toolkit::kColumns, toolkit::kRows, Cell{' ', kBlank});

  std::minstd_rand random(static_cast<std::uint32_t>(ctx.platform.monotonicMillis() | 1));
  int heartCol = 0, heartRow = 0;  // 0: no heart drawn yet
  for (;;) {
    const int tens = ctx.platform.now().second / 10;
    if (tens % 2 == 1) screen.write(kSaverCol, 1, kSaverText, kBlank);
    else screen.write(kSaverCol, 1, std::string(kSaverText.size(), ' '), kBlank);
    if (random() % 20 == 0) {
      if (heartCol > 0) screen.put(heartCol, heartRow, Cell{' ', kBlank});
      heartCol = 1 + static_cast<int>(random() % toolkit::kColumns);
      heartRow = 1 + static_cast<int>(random() % toolkit::kRows);
      screen.put(heartCol, heartRow, Cell{kHeart, kBlank});
    }
    console.flush();
    const toolkit::InputEvent ev = console.backend().waitInput(50);
    if (ev.kind == toolkit::InputEvent::Kind::Terminate) {
      if (console.hooks().terminate) console.hooks().terminate();
      throw platform::ProgramExit{0, "termination signal"};
    }
    // A key, a mouse button or the wheel ends it; a pointer that only
    // moved does not, nor a button let go.
    if (ev.kind == toolkit::InputEvent::Kind::Key && !ev.pointerMotion) break;
    if (ev.kind == toolkit::InputEvent::Kind::Mouse && ev.mouse.press) break;
  }
  console.discardTypeAhead();
  console.touchIdleTimer();
  std::size_t i = 0;
  for (int r = 1; r <= toolkit::kRows; ++r)
    for (int c = 1; c <= toolkit::kColumns; ++c) screen.put(c, r, saved[i++]);
  screen.setCursor(cursorCol, cursorRow);
  screen.setCursorVisible(cursorVisible);
  ctx.state.clockInstalled = clock;
  if (clock) drawClockCorner(ctx);
}

void setKeyClick(AppContext& ctx, bool on) {
  if (on && !ctx.platform.isAtClass()) {
    ctx.dialogs.messageBox.showWithOk("Nur bei AT m\x94glich!");
    on = false;
  }
  ctx.settings.keyClick = on;
}

void installKeyReaderHooks(AppContext& ctx) {
  toolkit::KeyReaderHooks& hooks = ctx.console.hooks();
  hooks.screenSaver = [&ctx] { runScreenSaver(ctx); };
  hooks.autoScreenSaver = [&ctx] { return ctx.settings.screenSaver; };
  hooks.calendar = [&ctx] {
    ctx.state.calendarActive = true;
    ctx.commands.calendar(ctx);
    ctx.state.calendarActive = false;
  };
  hooks.calendarBlocked = [&ctx] { return ctx.state.calendarActive; };
  hooks.charTable = [&ctx] { return ctx.dialogs.asciiTable.pick(); };
  hooks.tick = [&ctx] { tickCorner(ctx); };
  hooks.keyClick = [&ctx] {
    if (ctx.settings.keyClick) ctx.platform.click();
  };
  // The terminal is gone or the system shuts down: the card file is closed
  // in order so that headers and cached pages reach the disk. A second
  // signal while closing does not close again.
  hooks.terminate = [&ctx, closing = false]() mutable {
    if (closing) return;
    closing = true;
    ctx.state.clockInstalled = false;
    CloseWorkCardFile(ctx);
  };
}

// --- Failure paths ---------------------------------------------------------------------

bool checkDiskSpace(AppContext& ctx, std::uint32_t kilobytes) {
  const std::uint64_t free = ctx.platform.freeDiskBytes().value_or(0);
  // Computed in 64 bits: a need above 4 GB must not wrap round to a small one.
  // The changed index pages the engine holds in memory need their room too
  // when they are written at the next flush or close.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(kilobytes) * 1024 + ctx.engine.unwrittenPageBytes();
  if (free >= limit) return true;
  MessageBox& box = ctx.dialogs.messageBox;
  box.setLine(0, "W A R N U N G !");
  box.setLine(1, "Auf Ihrem Datentr\x84ger sind nur noch " + std::to_string(free) + " Bytes frei!");
  box.setLine(2, "Um Datenverluste zu vermeiden, wird die Funktion, die Sie anw\x84hlten nicht");
  box.setLine(3, "erlaubt. Bitte sorgen Sie daf\x81r, da\xE1 auf Ihrem Datentr\x84ger wieder mehr");
  box.setLine(4, "freier Speicherplatz vorhanden ist und arbeiten Sie dann weiter.");
  box.showWithOk();
  return false;
}

bool checkIndexRoom(AppContext& ctx, bool markFile) {
  const storage::KeyIndex& index = markFile ? ctx.MarkFile : ctx.WorkCardFile.index;
  if (ctx.engine.hasRoomForKey(index)) return true;
  MessageBox& box = ctx.dialogs.messageBox;
  if (markFile) {
    box.setLine(0, "Die Markierungsdatei ist voll!");
    box.setLine(1, "Es k\x94nnen keine weiteren Karten markiert werden.");
  } else {
    box.setLine(0, "Die Kartei ist voll!");
    box.setLine(1, "Ihr Index kann keine weitere Karte aufnehmen.");
    box.setLine(2, "Bitte legen Sie f\x81r weitere Karten eine neue Kartei an.");
  }
  box.showWithOk();
  return false;
}

bool requireMarks(AppContext& ctx) {
  if (ctx.state.MarkedCount > 0) return true;
  ctx.dialogs.messageBox.showWithOk("Es sind keine Karten markiert!");
  return false;
}

void dataErrorHook(AppContext& ctx) {
  if (ctx.engine.failedForLackOfSpace()) {
    // The card file could not be written whole: say why and what helps.
    MessageBox& box = ctx.dialogs.messageBox;
    box.setLine(0, "Datenverwaltungs-Fehler: Der Datentr\x84ger ist voll!");
    box.setLine(1, "Die Kartei konnte nicht vollst\x84ndig gesichert werden. Bitte schaffen Sie");
    box.setLine(2, "Platz und stellen Sie die Kartei mit plattero-restore wieder her.");
    box.setLine(3, "Programm wird angehalten!");
    box.showWithOk();
  } else {
    ctx.dialogs.messageBox.showWithOk("Datenverwaltungs-Fehler. Programm wird angehalten!");
  }
  CloseWorkCardFile(ctx);
  ctx.console.fullScreenOutput();
  ctx.state.clockInstalled = false;
  ctx.state.cornerText.clear();
  ctx.console.setTextAttr(toolkit::makeAttr(7, 0));
  ctx.console.clearOutput();
}

std::string runtimeErrorText(int errorNumber) {
  if (errorNumber == kRuntimeHeapOverflow) return "Nicht gen\x81gend freier Speicher!";
  return "Laufzeitfehler: " + std::to_string(errorNumber) + " Programm gestoppt";
}

void reportRuntimeError(AppContext& ctx, int errorNumber) {
  ctx.dialogs.messageBox.showWithOk(runtimeErrorText(errorNumber));
  // The work card file is closed in order, as on a termination signal, so
  // that its headers and the cached index pages reach the disk. A storage
  // error while closing takes the data-error path once (the engine does not
  // run its hook a second time) and ends here instead of in a loop.
  try {
    CloseWorkCardFile(ctx);
  } catch (const platform::ProgramExit&) {
  }
  ctx.console.fullScreenOutput();
  ctx.console.setTextAttr(toolkit::makeAttr(7, 0));
  ctx.console.clearOutput();
  ctx.console.showCursor(true);
  ctx.state.clockInstalled = false;
  ctx.state.cornerText.clear();
  ctx.console.hooks().tick = nullptr;
  ctx.console.hooks().keyClick = nullptr;
}

}  // namespace plattero::shell
