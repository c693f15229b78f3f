#include "terminal/mouse_input.h"

#include <cstdlib>

namespace plattero::terminal {
namespace {

using toolkit::Key;
using toolkit::MouseButton;
using toolkit::MouseEvent;
namespace keys = toolkit::keys;

// Bits of the button byte.
constexpr int kButtonBits = 3;
constexpr int kShiftBit = 4;
constexpr int kAltBit = 8;
constexpr int kCtrlBit = 16;
constexpr int kMotionBit = 32;
constexpr int kWheelBit = 64;
constexpr int kExtraBit = 128;

// Relative mode: how far the pointer must move to count as an arrow key.
constexpr int kRowsPerArrow = 2;
constexpr int kColumnsPerArrow = 8;

std::uint8_t modsOf(int b) {
  std::uint8_t mods = 0;
  if (b & kShiftBit) mods |= toolkit::kMouseShift;
  if (b & kAltBit) mods |= toolkit::kMouseAlt;
  if (b & kCtrlBit) mods |= toolkit::kMouseCtrl;
  return mods;
}

bool usable(const MouseReport& r) {
  return r.b >= 0 && r.x >= 1 && r.y >= 1 && (r.b & kExtraBit) == 0;
}

}  // namespace

std::optional<MouseEvent> pointerEvent(const MouseReport& r) {
  if (!usable(r) || (r.b & kMotionBit)) return std::nullopt;
  MouseEvent event;
  event.col = r.x;
  event.row = r.y;
  event.mods = modsOf(r.b);
  event.press = r.press;
  const int button = r.b & kButtonBits;
  if (r.b & kWheelBit) {
    if (!r.press || button > 1)
      return std::nullopt;  // no release; sideways turns are no key of ours
    event.button = button == 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    return event;
  }
  switch (button) {
    case 0:
      event.button = MouseButton::Left;
      break;
    case 1:
      event.button = MouseButton::Middle;
      break;
    case 2:
      event.button = MouseButton::Right;
      break;
    default:
      return std::nullopt;  // "no button": the X10 release, resolved by MouseInput
  }
  return event;
}

void MouseInput::report(const MouseReport& r, const KeySink& keys, const EventSink& events) {
  if (mode_ == toolkit::MouseMode::Relative) {
    relative(r, keys);
    return;
  }
  if (r.x10 && usable(r) && (r.b & (kMotionBit | kWheelBit)) == 0 && (r.b & kButtonBits) == 3) {
    // The X10 release says no button: it is the one pressed last.
    MouseEvent event;
    event.button = lastPressed_;
    event.press = false;
    event.col = r.x;
    event.row = r.y;
    event.mods = modsOf(r.b);
    events(event);
    return;
  }
  if (const std::optional<MouseEvent> event = pointerEvent(r)) {
    if (event->press && !event->isWheel()) lastPressed_ = event->button;
    events(*event);
  }
}

void MouseInput::resetReference() {
  refCol_ = pointerCol_;
  refRow_ = pointerRow_;
}

void MouseInput::relative(const MouseReport& r, const KeySink& keys) {
  if (!usable(r)) return;
  pointerCol_ = r.x;
  pointerRow_ = r.y;
  if (!known_) {  // the first report only says where the pointer is
    known_ = true;
    refCol_ = r.x;
    refRow_ = r.y;
  }
  if (r.b & kWheelBit) {
    if (!r.press) return;
    if ((r.b & kButtonBits) == 0)
      keys(keys::kUp, false);
    else if ((r.b & kButtonBits) == 1)
      keys(keys::kDown, false);
    return;
  }
  if (r.b & kMotionBit) {  // motion, with or without a button held
    const int dy = r.y - refRow_;
    const int dx = r.x - refCol_;
    bool moved = false;
    if (std::abs(dy) >= kRowsPerArrow) {
      keys(dy < 0 ? keys::kUp : keys::kDown, true);
      moved = true;
    }
    if (std::abs(dx) >= kColumnsPerArrow) {
      keys(dx < 0 ? keys::kLeft : keys::kRight, true);
      moved = true;
    }
    if (moved) {
      refCol_ = r.x;
      refRow_ = r.y;
    }
    return;
  }
  if (!r.press || (r.x10 && (r.b & kButtonBits) == 3)) return;  // releases are not keys
  switch (r.b & kButtonBits) {
    case 0:
      keys(keys::kEnter, false);
      break;
    case 2:
      keys(keys::kEscape, false);
      break;
    default:
      break;  // middle button
  }
}

}  // namespace plattero::terminal
