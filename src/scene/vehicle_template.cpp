#include "scene/vehicle_template.h"

#include <memory>
#include <string>
#include <vector>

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
constexpr float kBedTop = 0.2f;  // chassis top
constexpr float kBedBack = -2.3f, kBedFront = 1.15f;
constexpr float kBedHalfWidth = 0.88f;  // inside the side boards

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

// How one cargo set is stacked: layers from the bed up, each a grid of equal
// boxes centred across the bed and packed from the tailgate forward.
struct Layer {
  int across, along;
  Vec3 box;      // size: across (x), height (y), along (z)
  float offset;  // shifts the layer forward, m (a pyramid's upper rows sit inset)
};
struct Stack {
  std::vector<Layer> layers;
  float mass;  // kg per box
  eng::Color look;
};

// Sets 0, 2, 4 and 5 are the loads levels keep; 1, 3 and 6 exist for the table.
const Stack& stackOf(int set) {
  static const eng::Color kraft{0.76f, 0.6f, 0.4f, 1}, pale{0.84f, 0.72f, 0.52f, 1},
      dark{0.62f, 0.45f, 0.28f, 1}, white{0.9f, 0.88f, 0.84f, 1};
  static const Stack stacks[7] = {
      // 0: the tutorial's 28 flat parcels, two layers of fourteen.
      {{{2, 7, {0.8f, 0.4f, 0.45f}, 0}, {2, 7, {0.8f, 0.4f, 0.45f}, 0}}, kBoxMass, kraft},
      // 1: ten cubes.
      {{{2, 5, {0.7f, 0.6f, 0.6f}, 0}}, kBoxMass, pale},
      // 2: twelve big cartons, two layers of three rows of two.
      {{{2, 3, {0.82f, 0.5f, 0.75f}, 0}, {2, 3, {0.82f, 0.5f, 0.75f}, 0}}, kBoxMass * 1.4f, kraft},
      // 3: eight long crates.
      {{{2, 2, {0.8f, 0.4f, 1.5f}, 0}, {2, 2, {0.8f, 0.4f, 1.5f}, 0}}, kBoxMass * 2, dark},
      // 4: sixteen small boxes, two layers of eight with room between them.
      {{{2, 4, {0.55f, 0.42f, 0.55f}, 0.3f}, {2, 4, {0.55f, 0.42f, 0.55f}, 0.3f}},
       kBoxMass * 0.7f,
       white},
      // 5: twenty in a stepped pile: twelve below, eight set in above.
      {{{2, 6, {0.8f, 0.4f, 0.52f}, 0}, {2, 4, {0.8f, 0.4f, 0.52f}, 0.55f}}, kBoxMass, pale},
      // 6: six heavy cases.
      {{{2, 3, {0.8f, 0.5f, 0.9f}, 0}}, kBoxMass * 2.5f, dark},
  };
  return stacks[set];
}

void cargoSet(eng::Scene& s, GameObject& set, const Stack& stack) {
  const auto look = eng::makeMaterial("Diffuse", stack.look);
  float y = kBedTop + 0.01f;
  int n = 0;
  for (const Layer& l : stack.layers) {
    const auto mesh = eng::meshes::box(l.box);
    const float gapX = (2 * kBedHalfWidth - l.across * l.box.x) / (l.across + 1);
    for (int a = 0; a < l.along; ++a)
      for (int c = 0; c < l.across; ++c) {
        GameObject& box = s.createObject("Box" + std::to_string(n++), &set);
        box.setTag("Box");
        box.setLocalPosition(
            {-kBedHalfWidth + gapX * (c + 1) + l.box.x * (c + 0.5f), y + l.box.y * 0.5f,
             kBedBack + 0.04f + l.offset + l.box.z * 0.5f + a * (l.box.z + 0.03f)});
        auto& rb = box.addComponent<eng::RigidBody>();
        rb.setMass(stack.mass);
        rb.setFriction(kBoxFriction);
        rb.setDamping(0.05f, 0.4f);
        rb.setNeverSleep(true);
        // Loads live in the course plane as the truck does: a box leaves over
        // the tailgate or the cab, never sideways out of the player's sight
        // (which only numeric noise ever drove on a straight road).
        rb.setConstraints(eng::kFreezePositionZ | eng::kFreezeRotationY | eng::kFreezeRotationZ);
        box.addComponent<eng::BoxCollider>().size = l.box;
        box.addComponent<BoxStuff>();
        // The thump a lost box makes on the ground (voice/box_thump.h).
        box.addComponent<BoxThump>().clip = eng::loadClip("sfx/thump.ogg");
        auto& mr = box.addComponent<eng::MeshRenderer>();
        mr.mesh = mesh;
        mr.material = look;
      }
    y += l.box.y + 0.01f;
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
    part(s, root, "BoardL", {0.1f, 0.2f, kBedFront - kBedBack},
         {-0.95f, 0.3f, (kBedFront + kBedBack) / 2}, wood);
    part(s, root, "BoardR", {0.1f, 0.2f, kBedFront - kBedBack},
         {0.95f, 0.3f, (kBedFront + kBedBack) / 2}, wood);
    // The tailgate is where a load leaves: tall enough for the bottom layer
    // to ride out a careful drive, low enough for a second layer to be thrown
    // over it by bumps taken at speed.
    constexpr float kTailgate = 0.45f;
    part(s, root, "BoardT", {2.0f, kTailgate, 0.1f}, {0, kBedTop + kTailgate / 2, kBedBack - 0.05f},
         wood);

    auto& vc = root.addComponent<eng::VehicleController>();
    vc.pedals = std::make_shared<PlayerPedals>();
    // Enough pull to climb the winter hills at a crawl with a full load.
    vc.engineForce = kEngineForce;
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
    for (int i = 0; i < 7; ++i) {
      GameObject& set = s.createObject("Cargo" + std::to_string(i), &root);
      cargoSet(s, set, stackOf(i));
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
