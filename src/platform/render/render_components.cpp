#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/render/render_components.h"

namespace eng {

Camera* Camera::main(const Scene& s) {
  for (Camera* c : s.findComponents<Camera>()) {
    if (c->isMain && c->enabled()) return c;
  }
  return nullptr;
}

RenderSettings& RenderSettings::of(Scene& s) {
  if (auto* r = s.service<RenderSettings>()) return *r;
  auto r = std::make_shared<RenderSettings>();
  s.setService<RenderSettings>(r);
  return *r;
}

}  // namespace eng
