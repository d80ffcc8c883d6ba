/*
 * Lays each mark as a flat quad in one shared mesh, used as a ring of slots. Slot n owns vertices
 * 4n to 4n+3 and entry n of the centre list, so the two must grow together. Slots are appended
 * until the cap; after that only vertices and centres are rewritten, and the indices stay as they
 * are.
 */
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

size_t SkidMarks::count() const { return centres_.size(); }

std::vector<Vec3> SkidMarks::markCentres() const {
  std::vector<Vec3> out;
  out.reserve(centres_.size());
  for (Vec3 c : centres_) out.push_back(gameObject().transformPoint(c));
  return out;
}

MeshRenderer& SkidMarks::strip() {
  if (auto* r = gameObject().getComponent<MeshRenderer>()) return *r;
  auto& r = gameObject().addComponent<MeshRenderer>();
  r.mesh = std::make_shared<Mesh>();
  r.material = makeMaterial("Diffuse", Color{0.08f, 0.08f, 0.08f, 0.85f});
  return r;
}

void SkidMarks::add(Vec3 from, Vec3 to, Vec3 up) {
  Vec3 d = to - from;
  float len = d.length();
  // A zero length would leave the rotation below without a direction. Leaving before strip() also
  // means a too short first mark creates no renderer.
  if (len < 0.01f) return;
  Mesh& m = *strip().mesh;
  // Past the cap the oldest mark is the one laid anew.
  const size_t slot = next_;
  next_ = (next_ + 1) % kMaxMarks;
  // True only while the ring still grows: the 241st mark gets slot 0 with 240 centres stored, so
  // it overwrites in place.
  if (slot == centres_.size()) {
    centres_.emplace_back();
    const auto base = static_cast<uint32_t>(slot * 4);
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
    m.positions.resize(m.positions.size() + 4);
    m.normals.resize(m.normals.size() + 4);
    m.uvs.insert(m.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  }
  // Lifted a hair off the ground so it never fights with it for depth; laid
  // out in the holder's own frame, since the mesh moves with it.
  const Vec3 centre = (from + to) * 0.5f + up.normalized() * 0.015f;
  const Quat world = Quat::lookRotation(d, up);
  const GameObject& holder = gameObject();
  const Quat toLocal = holder.rotation().inverse();
  const float w = kWidth * 0.5f, h = len * 0.5f;
  // x runs across the mark, z along it: a 1 m mark spans ±0.11 by ±0.5.
  const Vec3 corners[4] = {{-w, 0, -h}, {w, 0, -h}, {w, 0, h}, {-w, 0, h}};
  for (size_t i = 0; i < 4; ++i) {
    m.positions[slot * 4 + i] = holder.inverseTransformPoint(centre + world * corners[i]);
    m.normals[slot * 4 + i] = toLocal * (world * Vec3{0, 1, 0});
  }
  centres_[slot] = holder.inverseTransformPoint(centre);
  ++m.revision;
}

}  // namespace eng
