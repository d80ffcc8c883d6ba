#include "scene/vehicle_template.h"

#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/BoxStuff.h"
#include "vehicle/Player.h"
#include "vehicle/PlayerPedals.h"
#if __has_include("voice/truck_sounds.h")
#include "voice/truck_sounds.h"
#define CARGORUN_SCENE_HAS_ENGINE_SOUND 1
#endif
#include "voice/box_thump.h"

namespace game {
namespace {

using eng::GameObject;
using eng::Vec3;

// Local frame of the truck: z forward, y up, x across (towards the camera).
constexpr float kBedTop = 0.2f;                  // chassis top
constexpr float kBedBack = -2.3f, kBedFront = 1.15f;
constexpr Vec3 kBoxSize{0.8f, 0.4f, 0.45f};
constexpr float kBoxStepZ = 0.48f;
constexpr int kAcross = 2, kAlong = 7;

GameObject& part(eng::Scene& s, GameObject& root, const std::string& name, Vec3 size, Vec3 at,
                 eng::Color color, bool collider = true) {
  GameObject& o = s.createObject(name, &root);
  o.setLocalPosition(at);
  if (collider) {
    o.setTag("Player");
    o.addComponent<eng::BoxCollider>().size = size;
  }
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.mesh = eng::meshes::box(size);
  mr.material = eng::makeMaterial("Diffuse", color);
  return o;
}

void cargoSet(eng::Scene& s, GameObject& set, int count, const eng::MaterialRef& look,
              const eng::MeshRef& mesh) {
  for (int i = 0; i < count; ++i) {
    const int layer = i / (kAcross * kAlong);
    const int inLayer = i % (kAcross * kAlong);
    const int along = inLayer / kAcross, across = inLayer % kAcross;
    GameObject& box = s.createObject("Box" + std::to_string(i), &set);
    box.setTag("Box");
    box.setLocalPosition({(across - 0.5f) * (kBoxSize.x + 0.04f),
                          kBedTop + kBoxSize.y * (layer + 0.5f) + 0.01f + layer * 0.01f,
                          kBedBack + kBoxSize.z * 0.5f + 0.03f + along * kBoxStepZ});
    auto& rb = box.addComponent<eng::RigidBody>();
    rb.setMass(kBoxMass);
    rb.setFriction(kBoxFriction);
    rb.setDamping(0.05f, 0.4f);
    rb.setNeverSleep(true);
    box.addComponent<eng::BoxCollider>().size = kBoxSize;
    box.addComponent<BoxStuff>();
    // The thump a lost box makes on the ground (voice/box_thump.h).
    box.addComponent<BoxThump>().clip = eng::loadClip("sfx/thump.ogg");
    auto& mr = box.addComponent<eng::MeshRenderer>();
    mr.mesh = mesh;
    mr.material = look;
  }
}

}  // namespace

eng::TemplateRef vehicleTemplate(eng::Ref<GameObject> mirror) {
  // Spawned at the spawn point; forward (+z) runs along world +x.
  return eng::makeTemplate("Truck", {}, eng::Quat::euler(0, 90, 0), [mirror](GameObject& root) {
    eng::Scene& s = root.scene();
    auto& body = root.addComponent<eng::RigidBody>();
    body.setMass(kTruckMass);
    body.setNeverSleep(true);
    body.setDamping(0.05f, 0.3f);
    // A side view: the truck stays in its lane and only pitches.
    body.setConstraints(eng::kFreezePositionZ | eng::kFreezeRotationY | eng::kFreezeRotationZ);

    const eng::Color paint{0.85f, 0.22f, 0.16f, 1}, dark{0.2f, 0.2f, 0.22f, 1},
        wood{0.55f, 0.38f, 0.22f, 1}, glass{0.55f, 0.75f, 0.9f, 1};
    part(s, root, "Chassis", {2.0f, 0.4f, 4.8f}, {0, 0, 0}, dark);
    part(s, root, "Cab", {2.0f, 1.5f, 1.2f}, {0, 0.95f, 1.8f}, paint);
    part(s, root, "Windscreen", {1.8f, 0.6f, 0.05f}, {0, 1.3f, 2.42f}, glass, false);
    // Low side boards: the camera looks at the load over them.
    part(s, root, "BoardL", {0.1f, 0.2f, kBedFront - kBedBack}, {-0.95f, 0.3f, (kBedFront + kBedBack) / 2},
         wood);
    part(s, root, "BoardR", {0.1f, 0.2f, kBedFront - kBedBack}, {0.95f, 0.3f, (kBedFront + kBedBack) / 2},
         wood);
    // The tailgate stands taller than the side boards: the back is where a
    // creeping load leaves first.
    part(s, root, "BoardT", {2.0f, 0.75f, 0.1f}, {0, 0.575f, kBedBack - 0.05f}, wood);

    auto& vc = root.addComponent<eng::VehicleController>();
    vc.pedals = std::make_shared<PlayerPedals>();
    vc.wheels.clear();
    const auto wheelMesh = eng::meshes::cylinder(vc.wheelRadius, 0.3f);
    const auto tyre = eng::makeMaterial("Diffuse", {0.1f, 0.1f, 0.1f, 1});
    int n = 0;
    for (float z : {1.6f, -1.5f})
      for (float x : {-0.9f, 0.9f}) {
        GameObject& w = s.createObject("Wheel" + std::to_string(n++), &root);
        w.setLocalPosition({x, -0.6f, z});
        auto& mr = w.addComponent<eng::MeshRenderer>();
        mr.mesh = wheelMesh;
        mr.material = tyre;
        eng::VehicleController::Wheel wh;
        wh.connection = {x, -0.2f, z};
        wh.front = z > 0;
        wh.visual = w.ref();
        vc.wheels.push_back(wh);
      }

    auto& engineSrc = root.addComponent<eng::AudioSource>();
    engineSrc.clip = eng::loadClip("sfx/engine.ogg");
    engineSrc.loop = true;
    engineSrc.volume = 0.3f;
#ifdef CARGORUN_SCENE_HAS_ENGINE_SOUND
    root.addComponent<EngineSound>();
#endif

    auto& player = root.addComponent<Player>();
    player.RealCar = &vc;
    const auto boxMesh = eng::meshes::box(kBoxSize);
    const auto cardboard = eng::makeMaterial("Diffuse", {0.76f, 0.6f, 0.4f, 1});
    for (int i = 0; i < 7; ++i) {
      GameObject& set = s.createObject("Cargo" + std::to_string(i), &root);
      cargoSet(s, set, kCargoSetSizes[i], cardboard, boxMesh);
      set.setActive(false);
      player.cargos.push_back(set.ref());
    }

    // The rear-view mirror: a camera looking back over the load.
    if (mirror) {
      GameObject& cam = s.createObject("MirrorCamera", &root);
      cam.setLocalPosition({0, 2.1f, 1.2f});
      cam.setLocalRotation(eng::Quat::euler(12, 180, 0));
      auto& c = cam.addComponent<eng::Camera>();
      c.isMain = false;
      c.fieldOfView = 45;
      c.viewportWidget = mirror;
    }
  });
}

}  // namespace game
