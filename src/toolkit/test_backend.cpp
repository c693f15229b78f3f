/*
 * Plays a queued script of input steps in place of a terminal. The queueing methods append steps
 * to one deque, and waitInput takes them from its front, turning keys, mouse events and
 * termination into one event each. Idle steps are used up in slices that advance the fake clock,
 * if there is one, and show up as timeouts.
 */
#include "toolkit/test_backend.h"

#include <algorithm>

#include "platform/fake_platform.h"
#include "toolkit/screen.h"

namespace plattero::toolkit {

void TestBackend::key(Key k) { script_.push_back(Step{Step::Kind::Key, k, 0}); }

void TestBackend::keys(std::initializer_list<Key> ks) {
  for (Key k : ks) key(k);
}

void TestBackend::type(std::string_view cp437Text) {
  // Read as unsigned char so that characters from 128 up do not become negative codes.
  for (unsigned char c : cp437Text) key(Key::ch(c));
}

void TestBackend::idle(int millis) { script_.push_back(Step{Step::Kind::Idle, Key{}, millis}); }

void TestBackend::pointerMotion(Key k) { script_.push_back(Step{Step::Kind::Key, k, 0, true}); }

void TestBackend::mouseEvent(const MouseEvent& event) {
  Step step{Step::Kind::Mouse, Key{}, 0};
  step.mouse = event;
  script_.push_back(step);
}

void TestBackend::click(int col, int row, MouseButton button) {
  mouseEvent(MouseEvent{button, true, col, row});
  mouseEvent(MouseEvent{button, false, col, row});
}

void TestBackend::wheel(int col, int row, bool up) {
  mouseEvent(MouseEvent{up ? MouseButton::WheelUp : MouseButton::WheelDown, true, col, row});
}

void TestBackend::shifted(Key k) {
  Step step{Step::Kind::Key, k, 0};
  step.shift = true;
  script_.push_back(step);
}

void TestBackend::terminate() { script_.push_back(Step{Step::Kind::Terminate, Key{}, 0}); }

void TestBackend::present(Screen& screen) {
  ++presents;
  // Clearing the flags marks the frame as shown, so later changes are tracked from here.
  screen.clearChanged();
}

InputEvent TestBackend::waitInput(int timeoutMs) {
  if (script_.empty()) {
    // A poll finds nothing; a real wait would never end.
    if (timeoutMs == 0) return InputEvent{InputEvent::Kind::Timeout, Key{}};
    throw ScriptExhausted();
  }
  // A reference into the deque: its data must be copied into the event before pop_front destroys
  // the step.
  Step& step = script_.front();
  switch (step.kind) {
    case Step::Kind::Key: {
      InputEvent ev{InputEvent::Kind::Key, step.key};
      ev.pointerMotion = step.motion;
      ev.shift = step.shift;
      script_.pop_front();
      return ev;
    }
    case Step::Kind::Mouse: {
      InputEvent ev{InputEvent::Kind::Mouse, Key{}};
      ev.mouse = step.mouse;
      script_.pop_front();
      return ev;
    }
    case Step::Kind::Terminate:
      script_.pop_front();
      return InputEvent{InputEvent::Kind::Terminate, Key{}};
    case Step::Kind::Idle: {
      // A poll takes no time, so the idle step stays queued and the steps behind it stay out of
      // reach until a wait with a timeout uses it up.
      if (timeoutMs == 0) return InputEvent{InputEvent::Kind::Timeout, Key{}};
      // An idle step of 500 read with timeouts of 200 gives three timeouts, of 200, 200 and 100,
      // and leaves the queue with the last.
      const int slice = std::min(step.millis, timeoutMs);
      if (clock_) clock_->advance(slice);
      step.millis -= slice;
      if (step.millis <= 0) script_.pop_front();
      return InputEvent{InputEvent::Kind::Timeout, Key{}};
    }
  }
  return InputEvent{};
}

}  // namespace plattero::toolkit
