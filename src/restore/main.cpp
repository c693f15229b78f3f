// plattero-restore: rebuilds a damaged card file (see restore/restore.h).
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end it at the name prompt at once,
// and later stop the run at its next safe point, with a message and the
// card file as it was. The exit status is that of restore::runRestore.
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

volatile sig_atomic_t gTerminal = 0;  // read by the signal handlers only
volatile sig_atomic_t gStop = 0;      // set by the signal handler once the name is in

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ctrl-C (or the terminal closing, a kill) at the name prompt ends the
// program before anything has changed.
void onSignalAtPrompt(int) {
  if (gTerminal) {
    static const char kReset[] = "\x1b[0m\n";
    (void)!::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  ::_exit(plattero::restore::kNotRestored);
}

// Once the name is in, a signal asks the run to stop at its next safe
// point: the card file is then as it was.
void onSignalWhileWorking(int) { gStop = 1; }

void handleStopSignals(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int main() {
  using namespace plattero;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  gTerminal = terminal ? 1 : 0;
  handleStopSignals(onSignalAtPrompt);

  auto system = platform::makeSystemPlatform();
  storage::Engine engine;
  storage::PlainFatalPresenter plain(std::cerr);
  restore::LineScreen shown;
  restore::TerminalFatalPresenter window(std::cout, &shown, *system);
  engine.SetFatalPresenter(terminal ? static_cast<storage::FatalPresenter*>(&window) : &plain);

  restore::Console console{std::cin,
                           std::cout,
                           terminal,
                           terminal && ::isatty(STDIN_FILENO) == 1,
                           [] { handleStopSignals(onSignalWhileWorking); },
                           &shown,
                           platform::localeCharset(),
                           [] { return gStop != 0; }};
  try {
    engine.startUp(system->freeMemoryBytes());
    return restore::runRestore(engine, *system, console);
  } catch (const platform::ProgramExit& exit) {
    std::cout.flush();
    return exit.status;
  }
}
