// The life of the main program: start-up, main loop, shut-down and the
// ways out.
//
// runApplication drives one whole run on an AppContext (the terminal or the
// test back end underneath). Every way out — Exit, Alt-X, the data-error
// path, a run-time error, a termination signal — ends here with the screen
// left as found, with status 0 or a failure status (see runApplication);
// the caller restores the terminal. Only the normal
// end writes the profile.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace plattero::shell {

struct AppContext;

// Start-up: engine, hooks, the full-screen window, the menu, the profile,
// the colour switches, background, printer driver, about box, the work card
// file and the clock. Returns false when the work card file cannot be used
// (the message was shown): the program then ends without the main loop.
// `errors` receives "PullDown-Error " lines and must outlive the run.
bool startUp(AppContext& ctx, const CommandLine& commandLine, std::ostream& errors);

// The main loop until QuitRequested: status, menu, dispatch, flush.
void mainLoop(AppContext& ctx);

// Shut-down after the loop: close the menu and the card file, write the
// profile, the closing box, remove the clock, give the screen back.
void shutDown(AppContext& ctx);

// The whole run: start-up, main loop and shut-down, with the data-error
// path (ProgramExit from the engine), termination signals and run-time
// errors (std::bad_alloc: 203, any other exception: 217) handled. Returns
// the exit status: 0 for a normal end (also "Nein" at the first-card
// prompt) and a termination signal; platform::kExitDataError when the run
// ended in the engine's error window, platform::kExitUnusableCardFile when
// the card file could not be opened (at start, or none any more during the
// run), platform::kExitRuntimeError after a run-time error.
int runApplication(AppContext& ctx, const CommandLine& commandLine, std::ostream& errors);

// Applies the settings' colours and shadow to the dialogs, the foot line
// and the menu, and the mouse mode to the back end (after the profile, the
// colour switches and Setup changes).
void applySettings(AppContext& ctx);

}  // namespace plattero::shell
