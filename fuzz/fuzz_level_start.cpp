// Any bytes as a course file, through a whole level start: the loader with
// its limits, the course built into a scene with physics, a truck-sized body
// dropped at the spawn point, and 60 frames. Nothing may crash, and a course
// the loader takes has its ground in the world under the spawn point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "scene/levels/course_builder.h"
#include "scene/levels/level_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::devlog::setStderr(false);
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = levels::parseLevel(text, "fuzz.json");
  if (!r.level) return 0;
  const levels::Level& lv = *r.level;
  if (lv.ground.size() > levels::kMaxGroundPoints || lv.props.size() > levels::kMaxProps ||
      lv.water.size() > levels::kMaxWaterBodies || lv.gaps.size() > levels::kMaxGaps ||
      lv.scenery.size() > levels::kMaxScenery)
    std::abort();

  eng::Scene scene;
  eng::PhysicsWorld& world = eng::PhysicsWorld::install(scene);
  {
    // As the game builds: fields wired before anything wakes.
    eng::Scene::BuildScope scope(scene);
    eng::GameObject& course = scene.createObject("Level");
    levels::buildCourse(scene, lv, course);
    eng::GameObject& truck = scene.createObject("Truck");
    truck.setPosition(levels::kSpawnPoint);
    truck.addComponent<eng::BoxCollider>().size = {4, 1.5f, 2};
    truck.addComponent<eng::RigidBody>().setMass(1500);
  }
  for (int i = 0; i < 60; ++i) scene.frame(1.0f / 60);

  // The spawn ground (x 0) is never in a gap, so a ray down finds it.
  eng::PhysicsWorld::RayHit hit;
  const eng::Vec3 ground = levels::courseToWorld(lv, 0);
  if (!world.raycast(ground + eng::Vec3{0, 20, 0}, ground - eng::Vec3{0, 20, 0}, hit)) std::abort();
  return 0;
}
