#include "scene/levels/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/core/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "scene/levels/course_builder.h"

namespace levels {
namespace {

// What the next stretch of road asks of the driver.
struct Ahead {
  float curvature = 0;    // sharpest bend of the profile, 1/m: bumps, crests, hollows
  float downhill = 0;     // steepest descent (positive dy/dx)
  float uphill = 0;       // steepest climb
  bool obstacle = false;  // gap, log or plank
};

Ahead lookAhead(const Level& lv, float x, float ahead) {
  // Obstacles matter only once they are close: a few seconds at a crawl.
  const float near = std::min(ahead, 9.0f);
  Ahead a;
  // The ground's x strictly increases, so the stretch read is one run of
  // points: start two before the first at x - 2 and stop past x + ahead,
  // instead of walking a long course's whole line every frame.
  const auto& line = lv.ground;
  const auto from = std::lower_bound(line.begin(), line.end(), x - 2,
                                     [](const eng::Vec2& pt, float v) { return pt.x < v; });
  size_t i = static_cast<size_t>(std::max<std::ptrdiff_t>(0, (from - line.begin()) - 2));
  for (; i + 2 < line.size(); ++i) {
    const eng::Vec2 p = line[i], q = line[i + 1], r = line[i + 2];
    if (p.x > x + ahead) break;
    if (r.x < x - 2) continue;
    float s1 = (q.y - p.y) / (q.x - p.x), s2 = (r.y - q.y) / (r.x - q.x);
    a.curvature = std::max(a.curvature, std::fabs(s2 - s1) / (0.5f * (r.x - p.x)));
    a.downhill = std::max(a.downhill, std::max(-s1, -s2));
    a.uphill = std::max(a.uphill, std::max(s1, s2));
  }
  for (auto& g : lv.gaps)
    if (g.y > x - 2 && g.x < x + near) a.obstacle = true;
  // Place first: most props are far off, and their kinds are strings.
  for (auto& p : lv.props)
    if (p.x > x - 3 && p.x < x + near && std::fabs(p.z) < kRoadFar &&
        (p.kind == "log" || p.kind == "plank"))
      a.obstacle = true;
  return a;
}

// Vertical acceleration the load takes without lifting off the bed, m/s^2.
constexpr float kBumpAccel = 2.5f;

}  // namespace

float Autopilot::carefulSpeed(const Level& lv, float x, float speed) {
  float ahead = std::max(12.0f, speed * 3.0f);
  Ahead a = lookAhead(lv, x, ahead);
  float grip = surfaceFriction(lv.surface) / surfaceFriction(Surface::Grass);
  // Over a bend of curvature k the load feels v^2 k: keep that below kBumpAccel.
  float v = a.curvature > 0 ? std::sqrt(kBumpAccel / a.curvature) : 9.0f;
  v = std::min(v, 9.0f - 12.0f * a.downhill);
  if (a.obstacle) v = std::min(v, 3.5f);
  v *= 0.65f + 0.35f * std::min(1.0f, grip);
  return std::clamp(v, 2.0f, 9.0f);
}

void Autopilot::hold(const char* control, bool down) {
  bool& held = std::string_view(control) == "b_gas" ? gasHeld_ : brakeHeld_;
  if (held == down) return;
  auto* ui = scene().service<eng::UiSystem>();
  if (!ui) return;
  // A hidden pedal cannot be pressed: wait until it shows (the tutorial reveals them).
  if (down && !scene().find(control)) return;
  bool ok = down ? ui->downByName(control) : ui->upByName(control);
  if (ok || !down) held = down;
}

void Autopilot::FixedUpdate() {
  eng::VehicleController* truck = truck_.get();
  if (!truck || mode == Mode::Reckless) return;
  const float speed = truck->speed();
  const float dt = eng::Time::fixedDeltaTime;
  // Smoothed over about a sixth of a second, whatever the step.
  const float k = 1 - std::pow(0.9f, dt * 60);
  accel_ += k * ((speed - lastSpeed_) / dt - accel_);
  lastSpeed_ = speed;
}

void Autopilot::Update() {
  // A video ad over the game: close it once its close button shows, as a
  // player does, and only once: a second tap would land on what lies beneath.
  if (!scene().find("ad_close")) {
    closingAd_ = false;
  } else if (!closingAd_) {
    if (auto* ui = scene().service<eng::UiSystem>()) closingAd_ = ui->pressByName("ad_close");
  }
  if (finished && finished()) {
    hold("b_gas", false);
    hold("b_brake", false);
    if (!reported_) {
      reported_ = true;
      if (onFinished)
        onFinished();
      else
        scene().requestQuit();
    }
    return;
  }
  reported_ = false;
  const Level* lv = currentLevel ? currentLevel() : nullptr;
  // The live truck; looked for again only once the one we drove is going away.
  eng::VehicleController* truck = truck_.get();
  if (!truck || truck->gameObject().destroyRequested()) {
    truck = nullptr;
    for (auto* v : scene().findComponents<eng::VehicleController>())
      if (!v->gameObject().destroyRequested()) truck = v;
    truck_ = truck;
  }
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
  // The engine winds up over a fraction of a second and drops at once when
  // the pedal lifts, so the gas is held in stretches, lifted while the truck
  // pulls harder than a tall load stands. The brake bites at once, so it is
  // fed in short pulses (a sigma-delta duty) rather than held.
  bool gas = false, brake = false;
  if (speed > target + 0.4f) {
    float duty = std::clamp((speed - target) * 0.35f, 0.15f, 0.7f);
    brakeDuty_ += duty;
    if (brakeDuty_ >= 1) {
      brakeDuty_ -= 1;
      brake = true;
    }
    gasLatch_ = false;
  } else {
    brakeDuty_ = 0;
    if (speed < target - 0.5f) gasLatch_ = true;
    if (speed > target) gasLatch_ = false;
    gas = gasLatch_ && accel_ < kMaxPull;
  }
  hold("b_brake", brake);
  hold("b_gas", gas);
}

}  // namespace levels
