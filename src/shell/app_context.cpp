#include "shell/app_context.h"

#include "storage/fatal_presenter.h"
#include "toolkit/console.h"
#include "toolkit/pulldown_menu.h"

namespace plattero::shell {

void ToolkitFatalPresenter::showFatalError(std::uint16_t status) {
  constexpr std::uint8_t kAttr = toolkit::makeAttr(15, 0);
  toolkit::WindowSpec layout;
  layout.outer = toolkit::Rect{5, 13, 36, 16};
  layout.frame = toolkit::Frame::Double;
  layout.attr = kAttr;
  layout.shadow = true;
  console_.openWindow(layout);
  // The title starts right after the corner, not centred.
  console_.writeAbs(6, 13, "TA E!", kAttr);
  console_.writeAbs(7, 15, storage::fatalErrorText(status), kAttr);
  console_.readKey();
  console_.closeWindow();
}

AppContext::AppContext(platform::Platform& platformRef, toolkit::Console& consoleRef)
    : platform(platformRef), console(consoleRef), fatalPresenter(consoleRef), dialogs(consoleRef, insertMode) {
  engine.SetFatalPresenter(&fatalPresenter);
}

AppContext::~AppContext() = default;

bool AppContext::monochrome() const { return console.isMonochrome(); }

}  // namespace plattero::shell
