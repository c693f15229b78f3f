// toolkit-demo: a small program on the toolkit and the terminal back end,
// built for the end-to-end tests only.
//
// It is laid out like the real program: a pull-down menu bar in row 1 run
// through PullDownMenu::runMenu, a framed window below it and a foot line in
// row 25. The menu hook shows the code of every key the menu reads
// ("Taste: 187 (erweitert) #1", letters upper-cased as the menu sees them)
// and ends the program on Alt-X. "Eingabe" edits a line field of 20 "X"
// positions and shows the value and the way out ("Wert: ...", "Ausgang:
// ..."); "Nachricht" and "Info" show a message window with " OK ". Alt-X,
// "Ende" or Escape on the idle bar end the program with status 0.
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/program_exit.h"
#include "terminal/terminal_backend.h"
#include "toolkit/console.h"
#include "toolkit/field_input.h"
#include "toolkit/message_window.h"
#include "toolkit/pulldown_menu.h"

namespace {

using namespace plattero;
using toolkit::makeAttr;

// The menu texts in code page 437, as the program stores them.
const toolkit::MenuDefinition kMenus = {
    "\\ Datei ", "Eingabe", "Nachricht", "Ende   Alt-X",  //
    "\\ Hilfe ", "Info",                                //
    "\\\\",
};

constexpr toolkit::Rect kWindow{22, 4, 76, 17};  // clear of both pulled-down menus
constexpr std::uint8_t kDesktopAttr = makeAttr(7, 1);
constexpr std::uint8_t kWindowAttr = makeAttr(15, 1);
constexpr std::uint8_t kKeyLineAttr = makeAttr(14, 1);
constexpr std::uint8_t kFieldAttr = makeAttr(0, 3);
constexpr std::uint8_t kFootAttr = makeAttr(0, 3);
// Rows and columns inside the window (relative to its interior).
constexpr int kKeyLineRow = 5;
constexpr int kFieldRow = 7;
constexpr int kFieldCol = 12;
constexpr int kValueRow = 9;
constexpr int kExitRow = 10;
constexpr std::string_view kPicture = "XXXXXXXXXXXXXXXXXXXX";  // 20 positions, any character

// The demo's state for one run.
class Demo {
 public:
  explicit Demo(toolkit::Console& console)
      : console_(console), menu_(console, pick_, std::cout), field_(console, insertMode_), message_(console) {}

  void run() {
    drawDesktop();
    menu_.settings().escapeEndsIdleBar = true;
    menu_.setCommandHook([this](toolkit::Key key, int, int) {
      showKey(key);
      if (key == toolkit::keys::kAltX) quit_ = true;
    });
    // runMenu returns false for Alt-X (the quit flag) and Escape on the idle
    // bar; "Ende" sets the flag from the dispatch.
    while (!quit_ && menu_.runMenu(kMenus, quit_)) dispatch(pick_.currentMenu, pick_.currentItem);
    menu_.closePulledMenu();
    console_.closeWindow();
  }

 private:
  void drawDesktop() {
    console_.fillAbs(toolkit::Rect{1, 2, toolkit::kColumns, toolkit::kRows - 1},
                     toolkit::Cell{176, kDesktopAttr});  // light shade
    console_.fillAbs(toolkit::Rect{1, toolkit::kRows, toolkit::kColumns, toolkit::kRows},
                     toolkit::Cell{' ', kFootAttr});
    console_.writeAbs(2, toolkit::kRows, "Enter Men\x81  Alt-X Ende  Esc Ende", kFootAttr);
    toolkit::WindowSpec layout;
    layout.outer = kWindow;
    layout.frame = toolkit::Frame::Double;
    layout.attr = kWindowAttr;
    layout.shadow = true;
    layout.title = " Toolkit-Demo ";
    console_.openWindow(layout);
    console_.writeAt(2, 2, "Taste dr\x81" "cken; Enter: Men\x81, Alt-X: Ende.");
    console_.writeAt(2, 3, "PID " + std::to_string(::getpid()));
    writeLine(kKeyLineRow, "Taste: -", kKeyLineAttr);
    console_.writeAt(2, kFieldRow, "Eingabe:");
    console_.writeAt(kFieldCol, kFieldRow, std::string(kPicture.size(), ' '), kFieldAttr);
    writeLine(kValueRow, "Wert: -", kWindowAttr);
    console_.showCursor(false);
  }

  // Writes a line of the window at absolute positions: the hook also runs
  // while a pulled-down menu is the output window.
  void writeLine(int row, const std::string& text, std::uint8_t attr) {
    const int absRow = kWindow.row1 + row;
    console_.fillAbs(toolkit::Rect{kWindow.col1 + 1, absRow, kWindow.col2 - 1, absRow}, toolkit::Cell{' ', attr});
    console_.writeAbs(kWindow.col1 + 2, absRow, text, attr);
  }

  void showKey(toolkit::Key key) {
    std::string line = "Taste: " + std::to_string(key.code) + (key.extended ? " (erweitert)" : " (Zeichen)");
    if (!key.extended && key.code >= 32) line += " \"" + std::string(1, static_cast<char>(key.code)) + "\"";
    line += " #" + std::to_string(++keyCount_);
    writeLine(kKeyLineRow, line, kKeyLineAttr);
  }

  void dispatch(int menu, int item) {
    if (menu == 1 && item == 1) {
      menu_.hideAround([this] { editField(); });
    } else if (menu == 1 && item == 2) {
      message_.setLine(0, "Eine Nachricht aus dem Demo.");
      message_.setLine(1, "Umlaute: \x84\x94\x81 \x8e\x99\x9a \xe1");
      message_.showWithOk();
    } else if (menu == 1 && item == 3) {
      quit_ = true;
    } else if (menu == 2 && item == 1) {
      message_.showWithOk("Toolkit-Demo, nur f\x81r die Tests.");
    }
  }

  void editField() {
    const toolkit::FieldExit exit = field_.edit(value_, kFieldCol, kFieldRow, kPicture, kFieldAttr);
    writeLine(kValueRow, "Wert: " + value_, kWindowAttr);
    const char* how = exit == toolkit::FieldExit::Next       ? "weiter"
                      : exit == toolkit::FieldExit::Previous ? "zur\x81" "ck"
                                                             : "Escape";
    writeLine(kExitRow, std::string("Ausgang: ") + how, kWindowAttr);
  }

  toolkit::Console& console_;
  toolkit::MenuPick pick_;
  toolkit::PullDownMenu menu_;
  toolkit::InsertMode insertMode_;
  toolkit::FieldInput field_;
  toolkit::MessageWindow message_;
  std::string value_;  // the field's value, code page 437
  bool quit_ = false;
  int keyCount_ = 0;
};

}  // namespace

int main() {
  std::unique_ptr<platform::Platform> machine = platform::makeSystemPlatform();
  try {
    terminal::TerminalSession session(terminal::TerminalOptions::fromEnvironment());
    terminal::TerminalBackend backend(session);
    toolkit::Console console(backend, *machine);
    Demo(console).run();
  } catch (const platform::ProgramExit& exit) {
    return exit.status;
  }
  return 0;
}
