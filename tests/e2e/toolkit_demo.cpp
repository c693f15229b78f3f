// toolkit-demo: a small program on the toolkit and the terminal back end,
// built for the end-to-end tests only. It opens a window and shows the code
// of every key typed ("Taste: 187 (erweitert)"); Escape or Alt-X ends it.
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/terminal_backend.h"
#include "toolkit/console.h"

namespace {

using namespace plattero;

void run(toolkit::Console& console) {
  toolkit::WindowSpec spec;
  spec.outer = toolkit::Rect{10, 5, 70, 16};
  spec.frame = toolkit::Frame::Double;
  spec.attr = toolkit::makeAttr(15, 1);
  spec.shadow = true;
  spec.title = " Toolkit-Demo ";
  console.openWindow(spec);
  console.writeAt(2, 2, "Taste dr\x81" "cken, Esc oder Alt-X beendet.");
  console.writeAt(2, 3, "PID " + std::to_string(::getpid()));
  console.writeAt(2, 5, "Taste: -", toolkit::makeAttr(14, 1));
  console.showCursor(false);
  for (int count = 1;; ++count) {
    const toolkit::Key key = console.readKey();
    std::string line = "Taste: " + std::to_string(key.code) + (key.extended ? " (erweitert)" : " (Zeichen)");
    if (!key.extended && key.code >= 32) line += " \"" + std::string(1, static_cast<char>(key.code)) + "\"";
    line += " #" + std::to_string(count);
    console.fillAt(1, 5, 59, 5, toolkit::Cell{' ', toolkit::makeAttr(14, 1)});
    console.writeAt(2, 5, line, toolkit::makeAttr(14, 1));
    if (key == toolkit::keys::kEscape || key == toolkit::keys::kAltX) break;
  }
  console.closeWindow();
}

}  // namespace

int main() {
  std::unique_ptr<platform::Platform> machine = platform::makeSystemPlatform();
  try {
    platform::TerminalSession session(platform::TerminalOptions::fromEnvironment());
    platform::TerminalBackend backend(session);
    toolkit::Console console(backend, *machine);
    run(console);
  } catch (const platform::ProgramExit& exit) {
    return exit.status;
  }
  return 0;
}
