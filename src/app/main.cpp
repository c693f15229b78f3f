// plattero: the card-index manager on a terminal.
//
// main wires the real terminal, the machine and the program context
// together and makes sure the terminal is given back on every way out: the
// TerminalSession restores it when it goes out of scope (normal end, the
// data-error path, run-time errors, SIGHUP/SIGTERM/SIGQUIT, which arrive as
// a program exit), and the crash handlers below restore it before the
// process ends. The exit status is 0 for a normal end and a termination
// signal; a failure ends with platform::kExitDataError (the engine's error
// window), platform::kExitUnusableCardFile (the card file could not be
// used) or platform::kExitRuntimeError (a run-time error); an unknown
// option ends the program with 2 before anything is opened.
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/modes.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "terminal/terminal_backend.h"
#include "shell/app_context.h"
#include "shell/command_line.h"
#include "shell/lifecycle.h"
#include "app/register_commands.h"
#include "shell/shell_services.h"
#include "toolkit/console.h"

namespace {

using namespace plattero;

// A crash cannot be reported in a window (nothing may be drawn from a signal
// handler): the terminal is restored, the run-time error goes to standard
// error and the process ends with the status of a run-time error.
void onCrash(int sig) {
  terminal::TerminalSession::restoreFromSignal();
  static const char kAccess[] = "Laufzeitfehler: 216 Programm gestoppt\n";
  static const char kFloat[] = "Laufzeitfehler: 200 Programm gestoppt\n";
  if (sig == SIGFPE) (void)!::write(STDERR_FILENO, kFloat, sizeof kFloat - 1);
  else (void)!::write(STDERR_FILENO, kAccess, sizeof kAccess - 1);
  ::_exit(platform::kExitRuntimeError);
}

void installCrashHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onCrash;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(sig, &sa, nullptr);
}

// One run on the terminal; the session ends (and the terminal is restored)
// when this returns or throws.
int runOnTerminal(const shell::CommandLine& commandLine, std::ostream& errors) {
  auto system = platform::makeSystemPlatform();
  terminal::TerminalSession session(terminal::TerminalOptions::fromEnvironment());
  installCrashHandlers();
  terminal::TerminalBackend backend(session);
  toolkit::Console console(backend, *system);
  shell::AppContext ctx(*system, console);
  app::registerCommands(ctx);
  return shell::runApplication(ctx, commandLine, errors);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const shell::CommandLine commandLine = shell::parseCommandLine(args);
  if (commandLine.unknownOption) {
    std::cerr << "plattero: unbekannte Option " << *commandLine.unknownOption << "\n\n"
              << shell::usageText();
    return 2;
  }
  if (commandLine.help) {
    std::cout << shell::usageText();
    return 0;
  }
  if (commandLine.version) {
    std::cout << shell::versionText();
    return 0;
  }
  if (commandLine.mode) {
    // Export, import, check, statistics: no banner (standard output carries
    // the result), no terminal, no profile written.
    auto system = platform::makeSystemPlatform();
    return exchange::runMode(args, *system, std::cout, std::cerr);
  }
  std::cout << "Plattero  Version 1.00" << std::endl;

  // Lines for standard output that arise while the terminal shows the
  // program ("PullDown-Error "); written once the terminal is back.
  std::ostringstream laterOutput;
  int status = 0;
  try {
    status = runOnTerminal(commandLine, laterOutput);
  } catch (const platform::ProgramExit& exit) {
    status = exit.status;
  } catch (const std::bad_alloc&) {
    std::cerr << shell::runtimeErrorText(shell::kRuntimeHeapOverflow) << '\n';
    status = platform::kExitRuntimeError;
  } catch (...) {
    std::cerr << shell::runtimeErrorText(shell::kRuntimeUnexpected) << '\n';
    status = platform::kExitRuntimeError;
  }
  std::cout << laterOutput.str() << std::flush;
  return status;
}
