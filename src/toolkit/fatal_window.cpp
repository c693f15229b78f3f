#include "toolkit/fatal_window.h"

#include "toolkit/console.h"

namespace plattero::toolkit {

void showFatalWindow(Console& console, std::string_view text) {
  constexpr std::uint8_t kAttr = makeAttr(15, 0);
  WindowSpec layout;
  layout.outer = Rect{5, 13, 36, 16};
  layout.frame = Frame::Double;
  layout.attr = kAttr;
  layout.shadow = true;
  console.openWindow(layout);
  // The title starts right after the corner, not centred.
  console.writeAbs(6, 13, "TA E!", kAttr);
  console.writeAbs(7, 15, text, kAttr);
  console.waitAnyKeyOrClick();
  console.closeWindow();
}

}  // namespace plattero::toolkit
