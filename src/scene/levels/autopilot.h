#pragma once
// A driving bot that plays through the same on-screen pedals a player's finger
// reaches (pointer down/up on b_gas, b_brake, b_handBrake), so it proves what a
// player can do. `careful` reads the course ahead and keeps the load; `reckless`
// holds full gas.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "scene/levels/level_file.h"

namespace eng {
class VehicleController;
}

namespace levels {

// What the careful driver reads of a course, worked out once per course: the
// ground's bend and descent for each run of three points, and where the
// obstacles on the road stand. A frame then reads a short stretch of kept
// numbers instead of working the slopes out again.
class CourseAhead {
 public:
  explicit CourseAhead(const Level& lv);
  // Target speed (m/s) for the course ahead of course x.
  float carefulSpeed(float x, float speed) const;

 private:
  // Points i, i + 1, i + 2 of the ground: the first and last x, and what they ask.
  struct Bend {
    float x0, x2;
    float curvature;  // 1/m
    float downhill;   // steepest descent of the two segments (positive dy/dx)
  };
  std::vector<Bend> bends_;
  // Where the last stretch began: the truck moves little between frames, so
  // the next one begins there or a step or two away.
  mutable size_t hint_ = 0;
  std::vector<eng::Vec2> gaps_;
  std::vector<float> obstacles_;  // course x of each log or plank on the road, ascending
  float grip_;                    // the surface's friction over grass's
};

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
  static float carefulSpeed(const Level& lv, float x, float speed) {
    return CourseAhead(lv).carefulSpeed(x, speed);
  }

  void Update() override;
  // The truck's pull, measured on the physics steps that make it.
  void FixedUpdate() override;

 private:
  // Presses or lifts the pedal `control`, whose held state is `held`.
  void hold(const char* control, bool& held, bool down);
  void holdGas(bool down) { hold("b_gas", gasHeld_, down); }
  void holdBrake(bool down) { hold("b_brake", brakeHeld_, down); }
  bool gasHeld_ = false, brakeHeld_ = false;
  bool reported_ = false;
  bool closingAd_ = false;
  eng::Ref<eng::VehicleController> truck_;
  // The course being driven and what it reads (a course never changes while driven).
  const Level* aheadOf_ = nullptr;
  std::unique_ptr<CourseAhead> ahead_;
  bool gasLatch_ = false;
  float brakeDuty_ = 0;
  float lastSpeed_ = 0, accel_ = 0;
  // Forward acceleration a tall stack rides out, m/s^2.
  static constexpr float kMaxPull = 2.0f;
};

}  // namespace levels
