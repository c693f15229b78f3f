// The progress line of long passes: its figure at the edges of a pass and
// how often it reaches the back end.
#include "shell/progress_line.h"

#include <gtest/gtest.h>

#include "shell/test_app.h"

namespace plattero::shell {
namespace {

using testing::TestApp;

TEST(ProgressLine, FigureAtTheEdgesOfAPass) {
  struct Case {
    std::uint32_t total;
    std::uint32_t steps;
    int percent;
  };
  const Case cases[] = {
      {200, 1, 0},     {200, 100, 50}, {200, 200, 100},
      {200, 201, 100},  // a pass steps once more to find its end
      {0, 1, 100},      // nothing to do: complete, no division by zero
      {0, 5, 100},     {3, 1, 33},     {100'000'000, 50'000'000, 50},  // steps x 100 beyond 32 bits
  };
  for (const Case& c : cases) {
    TestApp app;
    ProgressLine progress(app.ctx.dialogs.messageLine, app.console);
    progress.start(c.total);
    for (std::uint32_t i = 0; i < c.steps; ++i) progress.step();
    EXPECT_EQ(progress.percent(), c.percent) << c.total << " cards, " << c.steps << " steps";
    EXPECT_EQ(app.ctx.dialogs.messageLine.text(), ProgressLine::text(c.percent))
        << c.total << " cards, " << c.steps << " steps";
  }
}

TEST(ProgressLine, TextOnTheFootLine) {
  TestApp app;
  ProgressLine progress(app.ctx.dialogs.messageLine, app.console);
  progress.start(200);
  for (int i = 0; i < 100; ++i) progress.step();
  const std::string text = "Bitte warten...  ( 50%)   [ESC] beendet";
  EXPECT_EQ(ProgressLine::text(50), text);
  EXPECT_NE(app.row(25).find(text), std::string::npos);
  EXPECT_EQ(ProgressLine::text(5), "Bitte warten...  (  5%)   [ESC] beendet");
  EXPECT_EQ(ProgressLine::text(100), "Bitte warten...  (100%)   [ESC] beendet");
  // A new pass starts over.
  progress.start(10);
  progress.step();
  EXPECT_EQ(progress.steps(), 1u);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), ProgressLine::text(10));
}

// A pass that reads no key offers no Escape.
TEST(ProgressLine, WithoutTheEscapeOffer) {
  TestApp app;
  ProgressLine progress(app.ctx.dialogs.messageLine, app.console, false);
  progress.start(4);
  for (int i = 0; i < 4; ++i) progress.step();
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Bitte warten...  (100%)");
  EXPECT_EQ(ProgressLine::text(7, false), "Bitte warten...  (  7%)");
}

// The screen goes to the back end at most every 40 ms, not once per step;
// step() says when it went.
TEST(ProgressLine, ReachesTheBackEndUnderTheFortyMillisecondRule) {
  TestApp app;
  ProgressLine progress(app.ctx.dialogs.messageLine, app.console);
  app.console.flush();
  const int before = app.backend.presents;
  progress.start(10'000);
  int presented = 0;
  for (int i = 0; i < 10'000; ++i) {
    if (progress.step()) ++presented;
    if (i % 10 == 9) app.platform.advance(1);  // 1 s for the whole pass
  }
  EXPECT_EQ(app.backend.presents - before, presented);
  EXPECT_GE(presented, 24);
  EXPECT_LE(presented, 26);
  // A clock that stands still: no step presents anything.
  app.console.flush();
  progress.start(1000);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(progress.step());
}

}  // namespace
}  // namespace plattero::shell
