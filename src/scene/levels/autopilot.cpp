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

// Vertical acceleration the load takes without lifting off the bed, m/s^2.
constexpr float kBumpAccel = 2.5f;

}  // namespace

CourseAhead::CourseAhead(const Level& lv)
    : gaps_(lv.gaps), grip_(surfaceFriction(lv.surface) / surfaceFriction(Surface::Grass)) {
  const auto& line = lv.ground;
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    const eng::Vec2 p = line[i], q = line[i + 1], r = line[i + 2];
    const float s1 = (q.y - p.y) / (q.x - p.x), s2 = (r.y - q.y) / (r.x - q.x);
    bends_.push_back({p.x, r.x, std::fabs(s2 - s1) / (0.5f * (r.x - p.x)), std::max(-s1, -s2)});
  }
  // Place first: most props are far off, and their kinds are strings.
  for (auto& p : lv.props)
    if (std::fabs(p.z) < kRoadFar && (p.kind == "log" || p.kind == "plank"))
      obstacles_.push_back(p.x);
  std::sort(obstacles_.begin(), obstacles_.end());
}

float CourseAhead::carefulSpeed(float x, float speed) const {
  const float ahead = std::max(12.0f, speed * 3.0f);
  // Obstacles matter only once they are close: a few seconds at a crawl.
  const float near = std::min(ahead, 9.0f);
  // The ground's x strictly increases, so the stretch read is one run of
  // bends: from the first whose last point is at x - 2 or on, to the last
  // whose first point is at x + ahead or before.
  const float from = x - 2, to = x + ahead;
  float curvature = 0, downhill = 0;
  // The first bend whose x2 is not below `from` (a lower bound), found by
  // stepping from the last one's place; the x2 strictly increase.
  size_t i = std::min(hint_, bends_.size());
  while (i < bends_.size() && bends_[i].x2 < from) ++i;
  while (i > 0 && !(bends_[i - 1].x2 < from)) --i;
  hint_ = i;
  for (auto b = bends_.begin() + static_cast<std::ptrdiff_t>(i); b != bends_.end() && !(b->x0 > to);
       ++b) {
    curvature = std::max(curvature, b->curvature);
    downhill = std::max(downhill, b->downhill);
  }
  bool obstacle = false;
  for (auto& g : gaps_)
    if (g.y > x - 2 && g.x < x + near) obstacle = true;
  auto o = std::upper_bound(obstacles_.begin(), obstacles_.end(), x - 3);
  if (o != obstacles_.end() && *o < x + near) obstacle = true;
  // Over a bend of curvature k the load feels v^2 k: keep that below kBumpAccel.
  float v = curvature > 0 ? std::sqrt(kBumpAccel / curvature) : 9.0f;
  v = std::min(v, 9.0f - 12.0f * downhill);
  if (obstacle) v = std::min(v, 3.5f);
  v *= 0.65f + 0.35f * std::min(1.0f, grip_);
  return std::clamp(v, 2.0f, 9.0f);
}

void Autopilot::hold(const char* control, bool& held, bool down) {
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
    holdGas(false);
    holdBrake(false);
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
    holdGas(false);
    holdBrake(false);
    return;
  }
  if (mode == Mode::Reckless) {
    holdBrake(false);
    holdGas(true);
    return;
  }
  float x = truck->gameObject().position().x - kCourseOrigin.x;
  float speed = truck->speed();
  if (lv != aheadOf_) {
    ahead_ = std::make_unique<CourseAhead>(*lv);
    aheadOf_ = lv;
  }
  float target = ahead_->carefulSpeed(x, speed);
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
  holdBrake(brake);
  holdGas(gas);
}

}  // namespace levels
