// The storage engine's error window, drawn with the toolkit.
//
// A window from column 5, row 13 to column 36, row 16, double frame, white
// on black, with a shadow, the title "TA E!" in the top frame line from
// column 6 and the given text at column 7, row 15; it waits for one key and
// closes, so the screen beneath is restored. The toolkit knows nothing of the
// engine: each program adapts this window to the engine's presenter.
#pragma once

#include <string_view>

namespace plattero::toolkit {

class Console;

// Shows the error window with the text ("<IoStatus>: E!"), waits for a key
// or a click and closes the window.
void showFatalWindow(Console& console, std::string_view text);

}  // namespace plattero::toolkit
