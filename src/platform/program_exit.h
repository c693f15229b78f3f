// ProgramExit: how a program ends from deep inside a call chain.
//
// Every way out of both programs ends with exit status 0 and a restored
// terminal. Code that must end the program (the storage engine's fatal path,
// the run-time error handler, a termination signal seen by the main loop)
// throws ProgramExit; main() catches it, restores the terminal and returns
// the status. Tests catch it to observe a fatal path without the test
// process ending.
#pragma once

#include <string>

namespace plattero::platform {

struct ProgramExit {
  int status = 0;      // the process exit status; always 0 in this system
  std::string reason;  // short description for tests and debugging, never shown
};

}  // namespace plattero::platform
