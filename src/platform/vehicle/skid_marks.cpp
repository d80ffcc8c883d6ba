#include "platform/vehicle/skid_marks.h"

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/render/render_components.h"

namespace eng {

const Template& SkidMarks::holderTemplate() {
  static const Template t{
      "SkidmarksManager", {}, {}, [](GameObject& root) { root.addComponent<SkidMarks>(); }};
  return t;
}

size_t SkidMarks::count() const {
  size_t n = 0;
  for (auto& m : marks_) n += m ? 1 : 0;
  return n;
}

void SkidMarks::dress(GameObject& mark) {
  struct Look {
    MeshRef strip;
    MaterialRef rubber;
  };
  if (!look_) {
    // One flat strip shared by every mark: unit length along z, facing up.
    auto look = std::make_shared<Look>();
    look->strip = std::make_shared<Mesh>();
    Mesh& m = *look->strip;
    float w = kWidth * 0.5f;
    m.positions = {{-w, 0, -0.5f}, {w, 0, -0.5f}, {w, 0, 0.5f}, {-w, 0, 0.5f}};
    m.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.indices = {0, 2, 1, 0, 3, 2};
    look->rubber = makeMaterial("Diffuse", Color{0.08f, 0.08f, 0.08f, 0.85f});
    look_ = look;
  }
  auto* look = static_cast<Look*>(look_.get());
  auto& r = mark.addComponent<MeshRenderer>();
  r.mesh = look->strip;
  r.material = look->rubber;
}

void SkidMarks::add(Vec3 from, Vec3 to, Vec3 up) {
  Vec3 d = to - from;
  float len = d.length();
  if (len < 0.01f) return;
  GameObject* mark = nullptr;
  if (marks_.size() < kMaxMarks) {
    mark = &scene().createObject("Skidmark", &gameObject());
    dress(*mark);
    marks_.emplace_back(mark);
  } else {
    mark = marks_[next_].get();
    if (!mark) {
      mark = &scene().createObject("Skidmark", &gameObject());
      dress(*mark);
      marks_[next_] = Ref<GameObject>(mark);
    }
    next_ = (next_ + 1) % kMaxMarks;
  }
  // Lifted a hair off the ground so it never fights with it for depth.
  mark->setPose((from + to) * 0.5f + up.normalized() * 0.015f, Quat::lookRotation(d, up));
  mark->setLocalScale({1, 1, len});
}

}  // namespace eng
