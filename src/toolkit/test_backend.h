// TestBackend: a back end for tests that runs a script instead of a terminal.
//
// The test queues keys (and idle periods or a termination signal); the code
// under test reads them through the Console as it would read a terminal. An
// exhausted script throws ScriptExhausted, so a scenario that waits for more
// keys than it was given fails clearly instead of hanging. The screen is
// read directly from the Console's Screen.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "toolkit/backend.h"

namespace plattero::platform {
class FakePlatform;
}

namespace plattero::toolkit {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

class TestBackend : public Backend {
 public:
  // `clock`, when given, is advanced by idle steps so timers see the time.
  explicit TestBackend(platform::FakePlatform* clock = nullptr) : clock_(clock) {}

  // Queues keys, plain characters of a text, an idle period, a signal.
  void key(Key k);
  void keys(std::initializer_list<Key> ks);
  void type(std::string_view cp437Text);
  void idle(int millis);
  void terminate();
  // Queues a key that stands for the mouse pointer having moved.
  void pointerMotion(Key k);
  // Queues a mouse event; click() a left press and its release at a cell,
  // wheel() one turn (up: away from the user).
  void mouseEvent(const MouseEvent& event);
  void click(int col, int row, MouseButton button = MouseButton::Left);
  void wheel(int col, int row, bool up);
  // Queues a key typed with Shift held (Shift-Up: shifted(keys::kUp)).
  void shifted(Key k);
  bool scriptEmpty() const { return script_.empty(); }
  std::size_t scriptLeft() const { return script_.size(); }
  // Drops what is left of the script (a scenario that queued answers for
  // boxes that may or may not come).
  void clearScript() { script_.clear(); }

  void present(Screen& screen) override;
  InputEvent waitInput(int timeoutMs) override;
  bool hasMouse() const override { return mouse; }
  void setMouseMode(MouseMode mode) override { mouseMode = mode; }
  void resetMouseReference() override { ++mouseResets; }
  bool isMonochrome() const override { return monochrome; }
  void beep() override { ++beeps; }

  bool mouse = false;
  bool monochrome = false;
  MouseMode mouseMode = MouseMode::Pointer;  // as last set
  int beeps = 0;
  int presents = 0;     // frames presented
  int mouseResets = 0;

 private:
  struct Step {
    enum class Kind { Key, Idle, Terminate, Mouse } kind;
    Key key;
    int millis = 0;  // remaining idle time for Idle
    bool motion = false;  // a Key from pointer movement
    MouseEvent mouse{};
    bool shift = false;   // a Key typed with Shift held
  };
  std::deque<Step> script_;
  platform::FakePlatform* clock_;
};

}  // namespace plattero::toolkit
