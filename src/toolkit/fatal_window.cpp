#include "toolkit/fatal_window.h"

#include "toolkit/console.h"

namespace plattero::toolkit {

void ConsoleFatalPresenter::showFatalError(std::uint16_t status) {
  constexpr std::uint8_t kAttr = makeAttr(15, 0);
  WindowSpec layout;
  layout.outer = Rect{5, 13, 36, 16};
  layout.frame = Frame::Double;
  layout.attr = kAttr;
  layout.shadow = true;
  console_.openWindow(layout);
  // The title starts right after the corner, not centred.
  console_.writeAbs(6, 13, "TA E!", kAttr);
  console_.writeAbs(7, 15, storage::fatalErrorText(status), kAttr);
  console_.readKey();
  console_.closeWindow();
}

}  // namespace plattero::toolkit
