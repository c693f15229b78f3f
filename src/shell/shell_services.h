// The shell's small services and failure paths: the status line, the
// desktop background, the about, closing and information boxes, the clock
// corner, the disk-space guard, the data-error hook and the run-time error
// report.
//
// All of them work on the AppContext they are given and keep no state of
// their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plattero::shell {

struct AppContext;

// Date corner (when the clock is off), the Setup entries of the menu tree,
// the menu bar and the foot line with the key legend, the work file name,
// the card count and MarkedCount.
void refreshStatus(AppContext& ctx);

// The foot-line text of refreshStatus, before centring (for tests).
std::string statusLineText(AppContext& ctx);

// Rewrites the Setup entries (markers, printer driver, card size) of
// ctx.menuDefinition from the settings.
void updateSetupEntries(AppContext& ctx);

// Fills rows 2 to 24 with the background character in the background
// colours (15 on 7 on a monochrome display).
void paintBackground(AppContext& ctx);

// The about box: window col 20,row 4 to col 56,row 21 in the message
// colours, then the foot-line confirmation; closes it again.
void showAboutBox(AppContext& ctx);
// The closing box of the shut-down, the same way.
void showClosingBox(AppContext& ctx);
// The information box: card counts and disk capacity, shown with OK.
void showInformationBox(AppContext& ctx);

// Today's date as six characters "DDMMYY" (day, month, last two digits of
// the year, each with a leading zero).
std::string today(AppContext& ctx);
// A six-character date "DDMMYY" as "DD.MM.YY".
std::string formatDate(std::string_view sixCharacters);
// Today's date as "DD.MM.YY".
std::string formattedToday(AppContext& ctx);
// The clock corner: the time (clock on) or the date at column 73, row 1.
void drawClockCorner(AppContext& ctx);
// Installs or removes the clock in the key reader's tick.
void setClock(AppContext& ctx, bool on);

// The screen saver (Ctrl-X, the menu item, 60 s idle): blank screen with
// "Anwendung noch aktiv..." blinking, until a key; the screen is restored.
void runScreenSaver(AppContext& ctx);

// Switches the key click on or off (the key reader then clicks on every
// key press). On a machine that is not of the AT class switching it on
// shows "Nur bei AT möglich!" and it stays off.
void setKeyClick(AppContext& ctx, bool on);

// Registers the key reader hooks of the shell (screen saver, its idle
// switch read from ctx.settings at each wait, clock tick, character table,
// calendar guard, termination).
void installKeyReaderHooks(AppContext& ctx);

// The disk-space guard: true when the current drive has at least
// `kilobytes` * 1024 bytes free; otherwise shows the warning and answers
// false. An unqueryable drive counts as 0 bytes free.
bool checkDiskSpace(AppContext& ctx, std::uint32_t kilobytes);

// The page-limit guard: true when one more key fits into the card index
// (`markFile` false) or the mark file (true); otherwise shows why in the
// MessageBox and answers false. Commands that add a key ask it before they
// change anything.
bool checkIndexRoom(AppContext& ctx, bool markFile);

// True when cards are marked; otherwise shows "Es sind keine Karten
// markiert!" with OK and answers false.
bool requireMarks(AppContext& ctx);

// The DataErrorHook: the message, closing the work card file, a cleared
// full screen.
void dataErrorHook(AppContext& ctx);

// The run-time error report: "Laufzeitfehler: <n> Programm gestoppt" (for
// 203 "Nicht genügend freier Speicher!") in the MessageBox, then the work
// card file closed, a cleared full screen with the cursor shown and the
// clock removed.
void reportRuntimeError(AppContext& ctx, int errorNumber);
// The text of that report.
std::string runtimeErrorText(int errorNumber);

// Run-time error numbers.
inline constexpr int kRuntimeHeapOverflow = 203;
inline constexpr int kRuntimeFloatingPoint = 200;
inline constexpr int kRuntimeAccessViolation = 216;
inline constexpr int kRuntimeUnexpected = 217;

}  // namespace plattero::shell
