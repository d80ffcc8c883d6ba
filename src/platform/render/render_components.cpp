/*
 * Picks the main camera, projects world points to pixels and creates the scene's render settings
 * on demand. worldToScreen takes its field from verticalFov, so the widening for narrow pictures
 * also reaches projected points.
 */
#include "platform/render/render_components.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"

namespace eng {

Camera* Camera::main(const Scene& s) {
  for (Camera* c : s.findComponents<Camera>()) {
    if (c->isMain && c->enabled()) return c;
  }
  return nullptr;
}

float Camera::verticalFov(float aspect) const {
  float fov = fieldOfView < 1 ? 1 : (fieldOfView > 179 ? 179 : fieldOfView);
  if (aspect > 0 && aspect < fitAspect) {
    // Holds the width by keeping tan(half field) times aspect constant. With a field of 90,
    // fitAspect 2 and aspect 1, tan 45 = 1 becomes 2, whose arctangent is 63.4 degrees, so the
    // field is about 126.9.
    const float half = std::atan(std::tan(deg2rad(fov) * 0.5f) * fitAspect / aspect);
    fov = std::min(2 * half / kPi * 180, 179.0f);
  }
  return fov;
}

bool Camera::worldToScreen(Vec3 world, int w, int h, Vec2* screen) const {
  const GameObject& o = gameObject();
  Quat q = o.rotation();
  Vec3 d = world - o.position();
  // View axes: the camera's own; +z is in front (left-handed).
  float vx = dot(d, q * Vec3{1, 0, 0}), vy = dot(d, q * Vec3{0, 1, 0}),
        vz = dot(d, q * Vec3{0, 0, 1});
  float aspect = static_cast<float>(w) / static_cast<float>(h > 0 ? h : 1);
  float nx, ny;
  if (orthographic) {
    float half = orthographicSize > 1e-4f ? orthographicSize : 1e-4f;
    nx = vx / (half * aspect);
    ny = vy / half;
  } else {
    // The division by vz below would blow up at the camera's plane and mirror points behind it.
    // *screen is left unwritten.
    if (vz <= 1e-6f) return false;
    float t = 1 / std::tan(deg2rad(verticalFov(aspect)) * 0.5f);
    nx = t / aspect * vx / vz;
    ny = t * vy / vz;
  }
  // ny = 1 lands on pixel row 0. A point outside the picture still returns true, with coordinates
  // off the screen.
  if (screen)
    *screen = {(nx * 0.5f + 0.5f) * static_cast<float>(w),
               (0.5f - ny * 0.5f) * static_cast<float>(h)};
  return true;
}

RenderSettings& RenderSettings::of(Scene& s) {
  if (auto* r = s.service<RenderSettings>()) return *r;
  auto r = std::make_shared<RenderSettings>();
  s.setService<RenderSettings>(r);
  return *r;
}

}  // namespace eng
