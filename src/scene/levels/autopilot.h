#pragma once
// A driving bot that plays through the same on-screen pedals a player's finger
// reaches (pointer down/up on b_gas, b_brake, b_handBrake), so it proves what a
// player can do. `careful` reads the course ahead and keeps the load; `reckless`
// holds full gas.
#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "scene/levels/level_file.h"

namespace eng {
class VehicleController;
}

namespace levels {

class Autopilot : public eng::Component {
 public:
  enum class Mode { Careful, Reckless };
  Mode mode = Mode::Careful;
  // The course being driven, or null when none runs (the map).
  std::function<const Level*()> currentLevel;
  // True once the drive has ended (the result panel is up).
  std::function<bool()> finished;
  // Called once per ended drive; when unset the bot asks the app to end the run.
  std::function<void()> onFinished;

  // Target speed (m/s) for the course ahead of course x; exposed for tests.
  static float carefulSpeed(const Level& lv, float x, float speed);

  void Update() override;
  // The truck's pull, measured on the physics steps that make it.
  void FixedUpdate() override;

 private:
  void hold(const char* control, bool down);
  bool gasHeld_ = false, brakeHeld_ = false;
  bool reported_ = false;
  bool closingAd_ = false;
  eng::Ref<eng::VehicleController> truck_;
  bool gasLatch_ = false;
  float brakeDuty_ = 0;
  float lastSpeed_ = 0, accel_ = 0;
  // Forward acceleration a tall stack rides out, m/s^2.
  static constexpr float kMaxPull = 2.0f;
};

}  // namespace levels
