// ProgramExit: how a program ends from deep inside a call chain.
//
// Every way out of both programs ends with a restored terminal. Code that
// must end the program (the storage engine's fatal path, the run-time error
// handler, a termination signal seen by the main loop) throws ProgramExit;
// main() catches it, restores the terminal and returns the status: 0 for an
// orderly end (a termination signal closes the card file in order), one of
// the failure statuses below otherwise, so that a script or the shell can
// tell a run that failed. Tests catch it to observe a fatal path
// without the test process ending.
#pragma once

#include <string>

namespace plattero::platform {

// The exit status of a program that ended in the storage engine's error
// window (the data-error path).
inline constexpr int kExitDataError = 1;

// The exit status of a main program that could not open or use its card
// file (refused, missing, damaged, left by an interrupted run) and of a
// command line it does not take.
inline constexpr int kExitUnusableCardFile = 2;

// The exit status after a run-time error ("Laufzeitfehler": no memory, a
// crash signal, an unexpected exception, a rename that failed half-way).
inline constexpr int kExitRuntimeError = 3;

struct ProgramExit {
  int status = 0;      // the process exit status
  std::string reason;  // short description for tests and debugging, never shown
};

}  // namespace plattero::platform
