/*
 * Connects the storage engine to the console, so that an engine failure appears in the toolkit's
 * window with the text for its status.
 */
#include "shell/app_context.h"

#include "storage/fatal_presenter.h"
#include "toolkit/console.h"
#include "toolkit/fatal_window.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {

void ShellFatalPresenter::showFatalError(std::uint16_t status) {
  toolkit::showFatalWindow(console_, storage::fatalErrorText(status));
}

AppContext::AppContext(platform::Platform& platformRef, toolkit::Console& consoleRef)
    : platform(platformRef), console(consoleRef), fatalPresenter(consoleRef), dialogs(consoleRef, insertMode) {
  engine.SetFatalPresenter(&fatalPresenter);
}

// Defined here because the header only forward-declares PullDownMenu, and unique_ptr needs the
// complete type to delete it.
AppContext::~AppContext() = default;

bool AppContext::monochrome() const { return console.isMonochrome(); }

}  // namespace plattero::shell
