// plattero-restore: rebuilds a damaged card file (see restore/restore.h).
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"
#include "restore/restore.h"
#include "restore/terminal_presenter.h"
#include "storage/engine.h"
#include "storage/fatal_presenter.h"

namespace {

volatile sig_atomic_t gTerminal = 0;  // read by the interrupt handler only

// Ctrl-C at the name prompt ends the program before anything has changed.
void onInterruptAtPrompt(int) {
  if (gTerminal) {
    static const char kReset[] = "\x1b[0m\n";
    (void)!::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  ::_exit(0);
}

}  // namespace

int main() {
  using namespace plattero;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  gTerminal = terminal ? 1 : 0;
  ::signal(SIGINT, onInterruptAtPrompt);

  auto system = platform::makeSystemPlatform();
  storage::Engine engine;
  storage::PlainFatalPresenter plain(std::cerr);
  restore::LineScreen shown;
  restore::TerminalFatalPresenter window(std::cout, &shown, *system);
  engine.SetFatalPresenter(terminal ? static_cast<storage::FatalPresenter*>(&window) : &plain);

  restore::Console console{std::cin, std::cout, terminal,
                           terminal && ::isatty(STDIN_FILENO) == 1,
                           // Once the name is in, the run goes to its end: an
                           // interrupt could leave the card file half rebuilt.
                           [] { ::signal(SIGINT, SIG_IGN); },
                           &shown,
                           platform::localeCharset()};
  try {
    engine.startUp(system->freeMemoryBytes());
    return restore::runRestore(engine, *system, console);
  } catch (const platform::ProgramExit& exit) {
    std::cout.flush();
    return exit.status;
  }
}
