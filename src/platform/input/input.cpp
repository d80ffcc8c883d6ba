/*
 * Turns key, stick and focus events fed at any time into a picture that stays the same for a whole
 * frame. Feeding calls only queue or store; onInput applies the queue in order and rebuilds the
 * down, up and held sets that the queries read. Axis overrides are the exception: they bypass the
 * queue and show at the next axis call. Key and override names are folded to lower case on the way
 * in and again when looked up.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace eng {
namespace {

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

float clampAxis(float v) {
  // NaN would pass through std::clamp unchanged, so anything not finite reads as centred.
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -1.0f, 1.0f);
}

// Equal to a name of lower-case letters only, ASCII case aside, with no
// folded copy: for such a letter, c | 0x20 matches it only when c is that
// letter in either case.
bool sameLetters(std::string_view s, std::string_view usual, std::string_view lower) {
  // The usual spelling, compared whole, is the common case.
  if (s == usual) return true;
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != lower[i]) return false;
  return true;
}

float deadZone(float v) {
  v = clampAxis(v);
  // Values outside the zone are not rescaled: 0.14 gives 0, but 0.15 stays 0.15.
  return std::fabs(v) < Input::kStickDeadZone ? 0 : v;
}

}  // namespace

Input& Input::install(Scene& s) {
  if (auto* in = s.service<Input>()) return *in;
  return s.addSystem(std::make_shared<Input>());
}

void Input::pressKey(std::string_view k) {
  if (!k.empty()) pending_.push_back({fold(k), true});
}

void Input::releaseKey(std::string_view k) {
  // An empty name must not be queued: with down false it would mean "release all".
  if (!k.empty()) pending_.push_back({fold(k), false});
}

void Input::releaseAllKeys() { pending_.push_back({std::string(), false}); }

void Input::loseFocus() {
  releaseAllKeys();
  focusLostPending_ = true;
}

void Input::setAxisOverride(std::string_view name, float value) {
  overrides_[fold(name)] = clampAxis(value);
}

void Input::clearAxisOverride(std::string_view name) { overrides_.erase(fold(name)); }

void Input::setGamepadStick(Vec2 stick) { stickFed_ = stick; }

void Input::onInput(Scene&) {
  // Clearing an empty set still wipes its buckets: most frames change nothing.
  if (!down_.empty()) down_.clear();
  if (!up_.empty()) up_.clear();
  auto release = [this](const std::string& k) {
    // Only a key that was held goes up, so a stray release leaves no trace.
    if (held_.erase(k)) up_.insert(k);
  };
  for (KeyEvent& e : pending_) {
    if (e.down) {
      // insert reports false for a key already held, which keeps key repeat from counting as a new
      // press.
      if (held_.insert(e.key).second) down_.insert(e.key);
    } else if (e.key.empty()) {
      // Copied first, because release erases from held_ and would invalidate an iterator over it.
      std::vector<std::string> all(held_.begin(), held_.end());
      for (auto& k : all) release(k);
    } else {
      release(e.key);
    }
  }
  pending_.clear();
  // The flag moves over and is cleared, so it reads true for one frame per loss.
  focusLost_ = focusLostPending_;
  focusLostPending_ = false;
  stick_ = {deadZone(stickFed_.x), deadZone(stickFed_.y)};
}

bool Input::keyDown(std::string_view k) const { return !down_.empty() && down_.count(fold(k)) > 0; }

bool Input::keyLookup(std::string_view k) const {
  std::string f = fold(k);
  // A tap inside one poll is held for the frame it went down in.
  return held_.count(f) > 0 || down_.count(f) > 0;
}

bool Input::keyUp(std::string_view k) const { return !up_.empty() && up_.count(fold(k)) > 0; }

float Input::keyAxis(std::string_view neg1, std::string_view neg2, std::string_view pos1,
                     std::string_view pos2) const {
  float v = 0;
  // Two keys for the same side still count once, so the sum stays within -1..1.
  if (key(pos1) || key(pos2)) v += 1;
  if (key(neg1) || key(neg2)) v -= 1;
  return v;
}

bool Input::isAxisName(std::string_view name) {
  const std::string n = fold(name);
  return n == "horizontal" || n == "vertical";
}

float Input::axis(std::string_view name) const {
  // Overrides are looked up before the name is checked, so one set for any other name is returned
  // too.
  if (!overrides_.empty())
    if (auto it = overrides_.find(fold(name)); it != overrides_.end()) return it->second;
  if (sameLetters(name, "Horizontal", "horizontal")) {
    float k = noKeys() ? 0 : keyAxis("left", "a", "right", "d");
    // A zero from the keys lets the stick through, also when opposite keys cancel: A and D held
    // with the stick at 0.5 give 0.5.
    return k != 0 ? k : stick_.x;
  }
  if (sameLetters(name, "Vertical", "vertical")) {
    float k = noKeys() ? 0 : keyAxis("down", "s", "up", "w");
    return k != 0 ? k : stick_.y;
  }
  return 0;
}

bool Input::buttonDown(std::string_view name) const {
  return fold(name) == "jump" && (keyDown("space") || keyDown("gamepad a"));
}

bool Input::button(std::string_view name) const {
  return fold(name) == "jump" && (key("space") || key("gamepad a"));
}

bool Input::buttonUp(std::string_view name) const {
  // Either source going up is enough, so this can be true while button("Jump") still is, with the
  // other one held.
  return fold(name) == "jump" && (keyUp("space") || keyUp("gamepad a"));
}

}  // namespace eng
