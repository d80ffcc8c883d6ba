#include "scene/levels/autopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "scene/levels/course_builder.h"

namespace levels {
namespace {

// The steepest slope and the biggest bump between x and x + ahead.
struct Ahead {
  float maxSlope = 0;    // |dy/dx|
  float downhill = 0;    // steepest descent (positive)
  float roughness = 0;   // largest change of slope between neighbouring segments
  bool obstacle = false; // gap, log or plank
};

Ahead lookAhead(const Level& lv, float x, float ahead) {
  Ahead a;
  float prevSlope = NAN;
  for (size_t i = 0; i + 1 < lv.ground.size(); ++i) {
    const eng::Vec2 p = lv.ground[i], q = lv.ground[i + 1];
    if (q.x < x - 2 || p.x > x + ahead) continue;
    float s = (q.y - p.y) / (q.x - p.x);
    a.maxSlope = std::max(a.maxSlope, std::fabs(s));
    a.downhill = std::max(a.downhill, -s);
    if (!std::isnan(prevSlope)) a.roughness = std::max(a.roughness, std::fabs(s - prevSlope));
    prevSlope = s;
  }
  for (auto& g : lv.gaps)
    if (g.y > x - 2 && g.x < x + ahead) a.obstacle = true;
  for (auto& p : lv.props)
    if ((p.kind == "log" || p.kind == "plank") && std::fabs(p.z) < kRoadFar && p.x > x - 3 && p.x < x + ahead)
      a.obstacle = true;
  return a;
}

}  // namespace

float Autopilot::carefulSpeed(const Level& lv, float x, float speed) {
  float ahead = std::max(10.0f, speed * 2.5f);
  Ahead a = lookAhead(lv, x, ahead);
  float grip = surfaceFriction(lv.surface) / surfaceFriction(Surface::Grass);
  float v = 7.5f - 6.0f * a.maxSlope - 8.0f * a.downhill - 25.0f * a.roughness;
  if (a.obstacle) v = std::min(v, 3.5f);
  v *= 0.6f + 0.4f * std::min(1.0f, grip);
  return std::clamp(v, 2.2f, 7.5f);
}

void Autopilot::hold(const char* control, bool down) {
  auto* ui = scene().service<eng::UiSystem>();
  if (!ui) return;
  bool& held = std::string_view(control) == "b_gas" ? gasHeld_ : brakeHeld_;
  if (held == down) return;
  // A hidden pedal cannot be pressed: wait until it shows (the tutorial reveals them).
  if (down && !scene().find(control)) return;
  bool ok = down ? ui->downByName(control) : ui->upByName(control);
  if (ok || !down) held = down;
}

void Autopilot::Update() {
  if (finished && finished()) {
    hold("b_gas", false);
    hold("b_brake", false);
    if (!reported_) {
      reported_ = true;
      if (onFinished) onFinished();
      else scene().requestQuit();
    }
    return;
  }
  reported_ = false;
  const Level* lv = currentLevel ? currentLevel() : nullptr;
  eng::VehicleController* truck = nullptr;
  for (auto* v : scene().findComponents<eng::VehicleController>())
    if (!v->gameObject().destroyRequested()) truck = v;
  if (!lv || !truck || scene().timeScale() == 0) {
    hold("b_gas", false);
    hold("b_brake", false);
    return;
  }
  if (mode == Mode::Reckless) {
    hold("b_brake", false);
    hold("b_gas", true);
    return;
  }
  float x = truck->gameObject().position().x - kCourseOrigin.x;
  float speed = truck->speed();
  float target = carefulSpeed(*lv, x, speed);
  // Pedals are all or nothing: modulate by holding the gas on some frames only.
  ++pwm_;
  bool gas = false, brake = false;
  if (speed < target - 0.8f) {
    gas = true;
  } else if (speed < target) {
    gas = pwm_ % 3 != 0;
  } else if (speed > target + 1.2f) {
    brake = true;
  } else if (speed > target + 0.5f) {
    brake = pwm_ % 2 == 0;
  }
  hold("b_brake", brake);
  hold("b_gas", gas);
}

}  // namespace levels
