#pragma once
// The Bullet world as a scene system. It steps at the scene's fixed step,
// writes the world pose of dynamic bodies after each step, and then delivers
// contact events: OnCollisionEnter on the first step of a touching pair,
// OnCollisionStay on every later step while it lasts, to the components on the
// collider's object and on its body's object. Deterministic run to run.
#include <memory>

#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace eng {

struct PhysicsWorldImpl;

class PhysicsWorld : public SceneSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  static PhysicsWorld& install(Scene& s);  // adds it as a system and service

  Vec3 gravity() const;
  void setGravity(Vec3 g);
  // Brings Bullet up to date with the components now (each step does it
  // first; queries and engine modules that need a body at once call it).
  void sync();
  void onFixedStepsBegin(Scene&) override;
  void onFixedStep(Scene&, float dt) override;
  // Dynamic bodies untouched by the game since physics placed them are shown
  // `blend` of the way from their pose one step ago to their latest one.
  void onFixedStepsEnd(Scene&, float blend) override;
  void onObjectDestroyed(GameObject& o) override;

  struct RayHit {
    GameObject* object = nullptr;
    Vec3 point, normal;
    float distance = 0;
  };
  bool raycast(Vec3 from, Vec3 to, RayHit& hit) const;

  PhysicsWorldImpl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace eng
