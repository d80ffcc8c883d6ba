#include "scene/levels/course_builder.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "water/water_body.h"

namespace levels {
namespace {

using eng::Color;
using eng::GameObject;
using eng::Vec2;
using eng::Vec3;

Color surfaceColor(Surface s) {
  switch (s) {
    case Surface::Grass:
      return {0.36f, 0.62f, 0.26f, 1};
    case Surface::Snow:
      return {0.93f, 0.95f, 0.98f, 1};
    case Surface::Ice:
      return {0.74f, 0.87f, 0.96f, 1};
    case Surface::Leaves:
      return {0.78f, 0.46f, 0.18f, 1};
    case Surface::Mud:
      return {0.42f, 0.31f, 0.2f, 1};
  }
  return {0.5f, 0.5f, 0.5f, 1};
}

Color earthColor(Theme t) {
  switch (t) {
    case Theme::Summer:
      return {0.45f, 0.32f, 0.2f, 1};
    case Theme::Winter:
      return {0.55f, 0.58f, 0.64f, 1};
    case Theme::Autumn:
      return {0.38f, 0.25f, 0.15f, 1};
  }
  return {0.4f, 0.3f, 0.2f, 1};
}

void addQuad(eng::Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Color col) {
  auto base = static_cast<uint32_t>(m.positions.size());
  for (Vec3 p : {a, b, c, d}) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back({p.x * 0.25f, p.z * 0.25f});
    m.colors.push_back(col);
  }
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// The road surface, the land behind it and the earth face the camera sees,
// for one continuous run of the profile.
eng::MeshRef groundMesh(const std::vector<Vec2>& run, Color top, Color earth, float depth) {
  auto m = std::make_shared<eng::Mesh>();
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    Vec2 a = run[i], b = run[i + 1];
    Vec3 n = Vec3{-(b.y - a.y), b.x - a.x, 0}.normalized();
    addQuad(*m, {a.x, a.y, kRoadNear}, {a.x, a.y, kLandFar}, {b.x, b.y, kLandFar},
            {b.x, b.y, kRoadNear}, n, top);
    addQuad(*m, {a.x, a.y - depth, kRoadNear}, {a.x, a.y, kRoadNear}, {b.x, b.y, kRoadNear},
            {b.x, b.y - depth, kRoadNear}, {0, 0, -1}, earth);
  }
  // Cliff faces where the run ends (seen across a gap).
  for (auto [p, dir] : {std::pair{run.front(), -1.0f}, std::pair{run.back(), 1.0f}})
    addQuad(*m, {p.x, p.y - depth, kRoadNear}, {p.x, p.y - depth, kLandFar}, {p.x, p.y, kLandFar},
            {p.x, p.y, kRoadNear}, {dir, 0, 0}, earth);
  return m;
}

eng::MaterialRef diffuse(Color c) { return eng::makeMaterial("Diffuse", c); }

GameObject& boxObject(eng::Scene& s, GameObject& parent, const std::string& name, Vec3 localPos,
                      Vec3 size, Color c, bool collider) {
  GameObject& o = s.createObject(name, &parent);
  o.setLocalPosition(localPos);
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.mesh = eng::meshes::box(size);
  mr.material = diffuse(c);
  if (collider) o.addComponent<eng::BoxCollider>().size = size;
  return o;
}

// Below a gap's lower rim, course units: deep enough to read as a drop from the
// follow camera, shallow enough that its floor is in the picture.
constexpr float kChasmDepth = 4.5f;

bool waterUnder(const Level& lv, Vec2 gap) {
  return std::any_of(lv.water.begin(), lv.water.end(),
                     [&](const Water& w) { return w.x0 <= gap.x && w.x1 >= gap.y; });
}

// A gap with no water in it gets a chasm: a rocky floor (solid, so whatever
// falls in lands and counts as fallen), the far wall and the earth face below
// the floor, so the camera sees a drop and not the backdrop through the cut.
void buildChasm(eng::Scene& s, const Level& lv, Vec2 gap, GameObject& root, int index) {
  const float rimLow = std::min(lv.groundAt(gap.x), lv.groundAt(gap.y));
  const float rimHigh = std::max(lv.groundAt(gap.x), lv.groundAt(gap.y));
  const float floorY = rimLow - kChasmDepth;
  const float bottom = rimLow - kEarthDepth;
  const Color earth = earthColor(lv.theme);
  const Color shade{earth.r * 0.7f, earth.g * 0.7f, earth.b * 0.7f, 1};
  const Color floorCol{earth.r * 0.85f, earth.g * 0.8f, earth.b * 0.75f, 1};
  const float x0 = gap.x, x1 = gap.y;
  GameObject& g = s.createObject("Chasm" + std::to_string(index), &root);
  auto m = std::make_shared<eng::Mesh>();
  addQuad(*m, {x0, floorY, kRoadNear}, {x0, floorY, kLandFar}, {x1, floorY, kLandFar},
          {x1, floorY, kRoadNear}, {0, 1, 0}, floorCol);
  addQuad(*m, {x0, bottom, kRoadNear}, {x0, floorY, kRoadNear}, {x1, floorY, kRoadNear},
          {x1, bottom, kRoadNear}, {0, 0, -1}, earth);
  addQuad(*m, {x0, floorY, kLandFar}, {x0, rimHigh, kLandFar}, {x1, rimHigh, kLandFar},
          {x1, floorY, kLandFar}, {0, 0, -1}, shade);
  auto& mr = g.addComponent<eng::MeshRenderer>();
  mr.mesh = m;
  mr.material = diffuse({1, 1, 1, 1});
  auto& col = g.addComponent<eng::GroundProfileCollider>();
  col.profile = {{x0, floorY}, {x1, floorY}};
  col.zMin = kRoadNear - 3;
  col.zMax = kLandFar;
  col.depth = 6;
  col.friction = surfaceFriction(lv.surface);
  // Fallen rocks on the floor, placed from the gap's own numbers so every
  // build of the course looks the same.
  const float w = x1 - x0;
  const struct {
    float u, z, size;
  } rocks[] = {{0.22f, 1.5f, 0.9f}, {0.63f, -1.2f, 0.6f}, {0.8f, 6.5f, 1.3f}, {0.4f, 9.0f, 0.8f}};
  for (const auto& r : rocks) {
    float half = std::min(r.size, w * 0.4f) * 0.5f;
    float x = std::clamp(x0 + w * r.u, x0 + half, x1 - half);
    boxObject(s, g, "rock", {x, floorY + half * 0.8f, r.z}, {half * 2, half * 1.6f, half * 2.2f},
              {0.45f, 0.44f, 0.42f, 1}, false);
  }
}

// A loose log or plank goes back where the course put it each time the
// course is shown again, so a replay does not find it where the last drive
// pushed it.
class PropReset : public eng::Component {
 public:
  void OnEnable() override {
    if (!placed_) {
      placed_ = true;
      pos_ = gameObject().position();
      rot_ = gameObject().rotation();
      return;
    }
    gameObject().setPose(pos_, rot_);
    if (auto* rb = gameObject().getComponent<eng::RigidBody>()) {
      rb->setVelocity({});
      rb->setAngularVelocity({});
    }
  }

 private:
  bool placed_ = false;
  Vec3 pos_;
  eng::Quat rot_;
};

struct PropLook {
  Color color;
  Vec3 size;
};

PropLook lookOf(const std::string& kind) {
  if (kind == "rock") return {{0.52f, 0.52f, 0.5f, 1}, {1.2f, 0.9f, 1.2f}};
  if (kind == "crate") return {{0.6f, 0.42f, 0.22f, 1}, {1, 1, 1}};
  if (kind == "sign") return {{0.95f, 0.8f, 0.1f, 1}, {0.15f, 2.2f, 0.9f}};
  if (kind == "barrier") return {{0.85f, 0.15f, 0.12f, 1}, {2.0f, 0.9f, 0.3f}};
  if (kind == "log") return {{0.45f, 0.3f, 0.16f, 1}, {0.35f, 0.35f, 3.0f}};
  if (kind == "plank") return {{0.7f, 0.55f, 0.33f, 1}, {1.6f, 0.08f, 3.0f}};
  if (kind == "bridge") return {{0.55f, 0.4f, 0.25f, 1}, {6, 0.3f, 3.4f}};
  return {{0.9f, 0.3f, 0.1f, 1}, {0.8f, 0.8f, 0.8f}};  // buoy
}

void buildProp(eng::Scene& s, const Level& lv, const Prop& p, GameObject& root,
               CourseObjects& out) {
  PropLook look = lookOf(p.kind);
  Vec3 size = p.size;
  bool inLane = std::fabs(p.z) < kRoadFar + 0.5f;
  float baseY = p.y ? *p.y : lv.groundAt(p.x);
  GameObject& o = s.createObject(p.kind, &root);
  o.setTag(p.tag);
  if (p.kind == "sign") {
    // A post and a board; only a sign in the lane is solid.
    o.setLocalPosition({p.x, baseY, p.z});
    boxObject(s, o, "post", {0, size.y * 0.5f, 0}, {0.12f, size.y, 0.12f}, {0.4f, 0.4f, 0.42f, 1},
              inLane)
        .setTag(p.tag);
    boxObject(s, o, "board", {0, size.y - 0.3f, 0}, {0.08f, 0.7f, size.z}, look.color, inLane)
        .setTag(p.tag);
    if (!out.roadSign) out.roadSign = &o;
    return;
  }
  float lift = p.kind == "bridge" ? 0 : size.y * 0.5f;
  o.setLocalPosition({p.x, baseY + lift, p.z});
  o.setLocalRotation(eng::Quat::euler(0, 0, p.angle));
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.material = diffuse(look.color);
  if (p.kind == "log") {
    mr.mesh = eng::meshes::cylinder(size.y * 0.5f, size.z);
    // The cylinder mesh runs along local x; a log lies across the road.
    o.setLocalRotation(eng::Quat::euler(0, 90, p.angle));
    auto& hull = o.addComponent<eng::ConvexHullCollider>();
    const int seg = 12;
    for (int i = 0; i < seg; ++i) {
      float a = 2 * eng::kPi * static_cast<float>(i) / seg;
      float r = size.y * 0.5f;
      for (float e : {-size.z * 0.5f, size.z * 0.5f})
        hull.points.push_back({e, r * std::cos(a), r * std::sin(a)});
    }
  } else {
    mr.mesh = eng::meshes::box(size);
    o.addComponent<eng::BoxCollider>().size = size;
  }
  if (p.dynamic) {
    auto& rb = o.addComponent<eng::RigidBody>();
    rb.setMass(p.mass);
    rb.setFriction(0.7f);
    o.addComponent<PropReset>();
  }
}

// A windmill's sails turn on scaled time: they stand still while paused.
class TurningSails : public eng::Component {
 public:
  float degreesPerSecond = 40;
  void Update() override {
    angle_ = std::fmod(angle_ + degreesPerSecond * time().deltaTime, 360.0f);
    gameObject().setLocalRotation(eng::Quat::euler(0, 0, angle_));
  }

 private:
  float angle_ = 0;
};

// Scenery has meshes only: no collider, no body, so no drive depends on it.
GameObject& look(eng::Scene& s, GameObject& parent, const char* name, Vec3 at, eng::MeshRef mesh,
                 Color c, Vec3 euler = {}) {
  GameObject& o = s.createObject(name, &parent);
  o.setLocalPosition(at);
  o.setLocalRotation(eng::Quat::euler(euler.x, euler.y, euler.z));
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.mesh = std::move(mesh);
  mr.material = diffuse(c);
  return o;
}

// Seen from the side, a cylinder along the view (local x turned onto z) is a disc.
eng::MeshRef disc(float r, float depth) { return eng::meshes::cylinder(r, depth, 20); }
constexpr Vec3 kFacing{0, 90, 0};

void buildScenery(eng::Scene& s, const Level& lv, const Scenery& sc, GameObject& root) {
  const float k = sc.scale;
  GameObject& o = s.createObject("scenery_" + sc.kind, &root);
  o.setLocalPosition({sc.x, lv.groundAt(sc.x), sc.z});
  o.setLocalScale({k, k, k});
  const bool winter = lv.theme == Theme::Winter, autumn = lv.theme == Theme::Autumn;
  const Color roof = winter ? Color{0.93f, 0.95f, 0.98f, 1} : Color{0.45f, 0.22f, 0.16f, 1};
  const Color crown = autumn   ? Color{0.86f, 0.42f, 0.1f, 1}
                      : winter ? Color{0.16f, 0.34f, 0.26f, 1}
                               : Color{0.22f, 0.52f, 0.2f, 1};
  const Color trunk{0.4f, 0.27f, 0.15f, 1}, white{0.95f, 0.95f, 0.93f, 1};
  using eng::meshes::box;
  if (sc.kind == "windmill") {
    look(s, o, "tower", {0, 4, 0}, box({2.2f, 8, 2.2f}), {0.9f, 0.86f, 0.76f, 1});
    look(s, o, "cap", {0, 8.4f, 0}, box({2.8f, 1.2f, 2.6f}), roof);
    GameObject& hub = look(s, o, "sails", {0, 8.2f, -1.5f}, box({0.5f, 0.5f, 0.3f}), trunk);
    hub.addComponent<TurningSails>();
    for (int i = 0; i < 4; ++i)
      look(s, hub, "sail", {0, 0, 0}, box({0.7f, 9, 0.1f}), white, {0, 0, 45.0f + 90.0f * i});
  } else if (sc.kind == "barn" || sc.kind == "house") {
    const bool barn = sc.kind == "barn";
    const float w = barn ? 7 : 4.5f, h = barn ? 4.5f : 3.2f;
    const Color wall = barn ? Color{0.66f, 0.16f, 0.12f, 1} : Color{0.93f, 0.85f, 0.62f, 1};
    look(s, o, "walls", {0, h * 0.5f, 0}, box({w, h, 4}), wall);
    // Two slabs leaning on each other make the gable.
    const float slab = w * 0.62f;
    look(s, o, "roof", {-w * 0.22f, h + w * 0.2f, 0}, box({slab, 0.3f, 4.4f}), roof, {0, 0, 35});
    look(s, o, "roof", {w * 0.22f, h + w * 0.2f, 0}, box({slab, 0.3f, 4.4f}), roof, {0, 0, -35});
    if (barn) {
      look(s, o, "door", {0, 1.4f, -2.02f}, box({2.2f, 2.8f, 0.05f}), white);
    } else {
      look(s, o, "door", {-1, 0.9f, -2.02f}, box({0.9f, 1.8f, 0.05f}), trunk);
      look(s, o, "window", {1, 1.8f, -2.02f}, box({1, 0.9f, 0.05f}), {0.55f, 0.75f, 0.9f, 1});
    }
  } else if (sc.kind == "haystack") {
    look(s, o, "bale", {0, 0.75f, 0}, disc(0.75f, 1.3f), {0.9f, 0.76f, 0.32f, 1}, kFacing);
    look(s, o, "bale", {1.45f, 0.75f, 0.4f}, disc(0.75f, 1.3f), {0.86f, 0.72f, 0.3f, 1}, kFacing);
  } else if (sc.kind == "fence") {
    const Color wood = winter ? Color{0.5f, 0.4f, 0.32f, 1} : Color{0.72f, 0.56f, 0.36f, 1};
    for (int i = 0; i <= 6; ++i)
      look(s, o, "post", {-4.5f + 1.5f * i, 0.6f, 0}, box({0.14f, 1.2f, 0.14f}), wood);
    for (float y : {0.45f, 0.95f})
      look(s, o, "rail", {0, y, -0.09f}, box({9.2f, 0.12f, 0.05f}), wood);
  } else if (sc.kind == "tree") {
    look(s, o, "trunk", {0, 1.5f, 0}, box({0.5f, 3, 0.5f}), trunk);
    look(s, o, "crown", {0, 4, 0}, disc(1.9f, 1.2f), crown, kFacing);
  } else if (sc.kind == "pine") {
    // Three-sided "cylinders" seen end on: triangles, apex up.
    look(s, o, "trunk", {0, 0.8f, 0}, box({0.4f, 1.6f, 0.4f}), trunk);
    for (int t = 0; t < 3; ++t)
      look(s, o, "tier", {0, 2.2f + 1.1f * t, 0},
           eng::meshes::cylinder(1.8f - 0.4f * t, 1.4f - 0.3f * t, 3), crown, kFacing);
    if (winter)
      look(s, o, "snow", {0, 5.0f, -0.05f}, eng::meshes::cylinder(0.45f, 0.9f, 3), white, kFacing);
  } else {  // snowman
    look(s, o, "base", {0, 0.9f, 0}, disc(0.9f, 1.2f), white, kFacing);
    look(s, o, "middle", {0, 2.2f, 0}, disc(0.62f, 1.0f), white, kFacing);
    look(s, o, "head", {0, 3.15f, 0}, disc(0.42f, 0.8f), white, kFacing);
    look(s, o, "nose", {-0.45f, 3.15f, -0.3f}, box({0.5f, 0.12f, 0.12f}), {0.95f, 0.5f, 0.1f, 1});
  }
}

GameObject& finishGate(eng::Scene& s, const Level& lv, GameObject& root) {
  float y = lv.groundAt(lv.finish);
  GameObject& gate = s.createObject("FinishGate", &root);
  gate.setLocalPosition({lv.finish, y, 0});
  const float width = kRoadFar - kRoadNear + 1.0f;
  for (float z : {kRoadNear - 0.4f, kRoadFar + 0.4f})
    boxObject(s, gate, "pole", {0, 2.4f, z}, {0.2f, 4.8f, 0.2f}, {0.9f, 0.9f, 0.92f, 1}, false);
  // A chequered banner between the poles.
  const int cols = 10, rows = 2;
  float cell = width / cols;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      bool dark = (r + c) % 2 == 0;
      boxObject(s, gate, "flag", {0, 4.1f + r * cell, kRoadNear - 0.5f + (c + 0.5f) * cell},
                {0.06f, cell, cell},
                dark ? Color{0.08f, 0.08f, 0.08f, 1} : Color{0.97f, 0.97f, 0.97f, 1}, false);
    }
  // The solid line the truck touches: a thin slab across the road.
  GameObject& line = s.createObject("FinishLine", &gate);
  line.setLocalPosition({0, 1.6f, 0});
  line.addComponent<eng::BoxCollider>().size = {0.3f, 3.2f, kRoadFar - kRoadNear};
  auto& mr = line.addComponent<eng::MeshRenderer>();
  mr.mesh = eng::meshes::box({0.05f, 0.02f, kRoadFar - kRoadNear});
  mr.material = diffuse({1, 1, 1, 1});
  return line;
}

// Carries a course's underwater effect at the main camera's place. It lives in
// the course, so it only looks while its course is the one being driven, and
// it gives the scene its above-water look back when the course goes away.
// The wave height is defined everywhere, but the sea is drawn only over its
// own rectangle: beyond it the effect rests, so no crest fogs a dry view.
class CourseEye : public eng::Component {
 public:
  eng::Ref<GameObject> camera;
  eng::Ref<SubmergedEffect> effect;
  // The water's extent, world x and z.
  float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  void Update() override {
    GameObject* c = camera.get();
    if (!c) return;
    const eng::Vec3 p = c->position();
    gameObject().setPosition(p);
    SubmergedEffect* e = effect.get();
    if (!e) return;
    const bool over = p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1;
    if (!over) surface(*e);
    if (e->enabled() != over) e->setEnabled(over);
  }
  void OnDisable() override {
    if (SubmergedEffect* e = effect.get()) surface(*e);
  }

 private:
  // What the effect does when the eye rises through the surface.
  static void surface(SubmergedEffect& e) {
    if (!e.started() || e.checkedIfAboveWater) return;
    e.checkedIfAboveWater = true;
    e.ApplyAboveWaterSettings();
    e.ToggleFlares(true);
  }
};

constexpr float kCourseEyeUnderwaterFog = 0.018f;

// Water in front of the road would hide the truck behind its crests: it tells
// the water's shader where the truck is, and the water between the eye and
// the truck turns nearly clear.
class SeeThroughWater : public eng::Component {
 public:
  eng::Ref<GameObject> water;
  void Update() override {
    GameObject* w = water.get();
    auto* mr = w ? w->getComponent<eng::MeshRenderer>() : nullptr;
    if (!mr || !mr->material) return;
    eng::Material& m = *mr->material;
    const eng::VehicleController* truck = liveTruck();
    m.setFloat("_ClearOn", truck ? 1.0f : 0.0f);
    if (!truck) return;
    const eng::Vec3 p = truck->gameObject().position();
    // The truck and its load: 5 m long, 3.5 m from its wheels to its top.
    m.setFloat("_ClearX", p.x);
    m.setFloat("_ClearY", p.y + 0.6f);
    m.setFloat("_ClearZ", p.z + kRoadNear * 0.5f);
    m.setFloat("_ClearW", 3.0f);
    m.setFloat("_ClearH", 2.2f);
  }
  void OnDisable() override {
    GameObject* w = water.get();
    auto* mr = w ? w->getComponent<eng::MeshRenderer>() : nullptr;
    if (mr && mr->material) mr->material->setFloat("_ClearOn", 0);
  }

 private:
  // The last live truck in the scene. A scan of every component each frame
  // was a third of a drive on a course with water, so it runs again only
  // when objects come, go or change activity, or the one found is going away.
  const eng::VehicleController* liveTruck() {
    eng::Scene& s = scene();
    eng::VehicleController* t = truck_.get();
    if (s.structureVersion() == structure_ && s.liveEpoch() == epoch_ &&
        !(t && t->gameObject().destroyRequested()))
      return t;
    t = nullptr;
    for (auto* v : s.findComponents<eng::VehicleController>())
      if (!v->gameObject().destroyRequested()) t = v;
    truck_ = t;
    structure_ = s.structureVersion();
    epoch_ = s.liveEpoch();
    return t;
  }
  eng::Ref<eng::VehicleController> truck_;
  uint64_t structure_ = ~uint64_t(0), epoch_ = 0;  // none scanned yet
};

void buildWater(eng::Scene& s, const Level& lv, GameObject& root, GameObject* mainCamera) {
  for (size_t i = 0; i < lv.water.size(); ++i) {
    const Water& w = lv.water[i];
    water::CourseWater cw;
    cw.x0 = kCourseOrigin.x + w.x0;
    cw.x1 = kCourseOrigin.x + w.x1;
    cw.surfaceY = kCourseOrigin.y + w.level;
    cw.centreZ = kCourseOrigin.z + (w.z0 + w.z1) * 0.5f;
    cw.depth = w.z1 - w.z0;
    water::parseStyle(w.style, &cw.style);
    cw.flat = w.flat;
    if (w.amp) cw.waves.amp = *w.amp;
    if (w.freq) cw.waves.freq = *w.freq;
    if (w.steepness) cw.waves.steepness = *w.steepness;
    if (w.velocity) cw.waves.velocity = *w.velocity;
    for (const FloatingProp& f : w.floating) {
      water::FloatingPropDesc d;
      d.kind = f.kind;
      d.position = {kCourseOrigin.x + f.x, 0, kCourseOrigin.z + f.z};
      d.startEuler = {0, static_cast<float>(i * 37 % 90), 0};
      cw.floating.push_back(d);
    }
    GameObject* eye = nullptr;
    if (w.underwaterView && mainCamera) {
      eye = &s.createObject("CourseEye", &root);
      eye->setWorldSpace(true);
      eye->setPosition(mainCamera->position());
    }
    // The builders take world positions.
    auto made = water::buildCourseWater(s, cw, &root, eye);
    if (made.water && w.z1 <= kRoadNear)
      s.createObject("SeeThroughWater", &root).addComponent<SeeThroughWater>().water =
          made.water->ref();
    if (eye) {
      // The eye is the follow camera, about 37 units from the truck: a thin
      // fog keeps the truck in sight (exp(-(37 * 0.018)^2) = 0.64 of its
      // colour) and still swallows the far shore.
      if (made.submerged) made.submerged->underWaterVisiblity = kCourseEyeUnderwaterFog;
      auto& ce = eye->addComponent<CourseEye>();
      ce.camera = mainCamera->ref();
      ce.effect = made.submerged;
      ce.x0 = cw.x0;
      ce.x1 = cw.x1;
      ce.z0 = cw.centreZ - cw.depth * 0.5f;
      ce.z1 = cw.centreZ + cw.depth * 0.5f;
    }
  }
}

}  // namespace

eng::Vec3 courseToWorld(const Level& level, float x) {
  return kCourseOrigin + Vec3{x, level.groundAt(x), 0};
}

CourseObjects buildCourse(eng::Scene& s, const Level& lv, GameObject& parent,
                          GameObject* mainCamera) {
  CourseObjects out;
  GameObject& root = s.createObject("Course", &parent);
  root.setPosition(kCourseOrigin);
  out.root = &root;

  // Split the profile into runs at the gaps; each run is one static collider.
  std::vector<std::vector<Vec2>> runs(1);
  for (size_t i = 0; i < lv.ground.size(); ++i) {
    Vec2 p = lv.ground[i];
    if (i > 0) {
      Vec2 prev = lv.ground[i - 1];
      float mid = (prev.x + p.x) * 0.5f;
      if (lv.inGap(mid)) {
        runs.emplace_back();
      }
    }
    runs.back().push_back(p);
  }
  runs.front().insert(runs.front().begin(), {lv.ground.front().x - kRunOut, lv.ground.front().y});
  runs.back().push_back({lv.ground.back().x + kRunOut, lv.ground.back().y});
  Color top = surfaceColor(lv.surface), earth = earthColor(lv.theme);
  int n = 0;
  for (auto& run : runs) {
    if (run.size() < 2) continue;
    GameObject& g = s.createObject("Ground" + std::to_string(n++), &root);
    auto& col = g.addComponent<eng::GroundProfileCollider>();
    col.profile = run;
    col.zMin = kRoadNear - 3;
    col.zMax = kLandFar;
    col.depth = 6;
    col.friction = surfaceFriction(lv.surface);
    auto& mr = g.addComponent<eng::MeshRenderer>();
    mr.mesh = groundMesh(run, top, earth, kEarthDepth);
    mr.material = diffuse({1, 1, 1, 1});
  }
  for (size_t i = 0; i < lv.gaps.size(); ++i)
    if (!waterUnder(lv, lv.gaps[i])) buildChasm(s, lv, lv.gaps[i], root, static_cast<int>(i));
  for (const Prop& p : lv.props) buildProp(s, lv, p, root, out);
  for (const Scenery& sc : lv.scenery) buildScenery(s, lv, sc, root);
  buildWater(s, lv, root, mainCamera);
  out.finishLine = &finishGate(s, lv, root);
  return out;
}

}  // namespace levels
