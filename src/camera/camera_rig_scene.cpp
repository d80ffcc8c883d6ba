#include "camera/camera_rig_scene.h"

#include <string>

#include "camera/kx_simpleCamFollow.h"
#include "camera/simpleFollow_cubeMovement.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"

namespace camera_rig {
namespace {

// Q saves the picture, as in the game: "RigShot1", "RigShot2", ...
class RigScreenshot : public eng::Component {
 public:
  void Update() override {
    const auto* in = scene().service<eng::Input>();
    auto* cap = scene().service<eng::ScreenCapture>();
    if (in && cap && in->keyDown("Q")) cap->capture("RigShot" + std::to_string(++shots_));
  }

 private:
  int shots_ = 0;
};

eng::GameObject& box(eng::Scene& s, const char* name, eng::Vec3 pos, eng::Vec3 size,
                     eng::Color color) {
  auto& o = s.createObject(name);
  o.setPosition(pos);
  auto& r = o.addComponent<eng::MeshRenderer>();
  r.mesh = eng::meshes::box(size);
  r.material = eng::makeMaterial("Diffuse", color);
  o.addComponent<eng::BoxCollider>().size = size;
  return o;
}

}  // namespace

void buildCameraRigScene(eng::Scene& s) {
  eng::Scene::BuildScope build(s);

  auto& sun = s.createObject("Directional Light");
  sun.setRotation(eng::Quat::euler(50, -30, 0));
  sun.addComponent<eng::DirectionalLight>();

  // Deep and wide, so no preset looks past its edges.
  box(s, "Floor", {0, -5, 10}, {160, 10, 40}, {0.45f, 0.6f, 0.4f});
  // Markers every 5 m, so the lazy catch-up is visible against the floor.
  for (int i = -7; i <= 7; ++i) {
    const float h = i % 2 == 0 ? 2.0f : 1.0f;
    box(s, "Marker", {5.0f * static_cast<float>(i), h / 2, 2.5f}, {0.4f, h, 0.4f},
        i == 0 ? eng::Color{0.9f, 0.3f, 0.2f} : eng::Color{0.8f, 0.8f, 0.85f});
  }

  auto& cube = box(s, "Cube", {0, 0.5f, 0}, {1, 1, 1}, {0.95f, 0.75f, 0.2f});
  auto& body = cube.addComponent<eng::RigidBody>();
  body.setMass(1);
  // Keep the rig in the side-view plane: no drift in z, no tumbling.
  body.setConstraints(eng::kFreezePositionZ | eng::kFreezeRotationX | eng::kFreezeRotationY |
                      eng::kFreezeRotationZ);
  body.setNeverSleep(true);
  cube.addComponent<simpleFollow_cubeMovement>();

  auto& camObj = s.createObject("Main Camera");
  camObj.setPosition({0, 0.7f, -10});
  auto& cam = camObj.addComponent<eng::Camera>();
  cam.isMain = true;
  auto& follow = camObj.addComponent<kx_simpleCamFollow>();
  follow.target = cube.ref();
  // The rig starts from preset 1 rather than from the camera's placement.
  follow.takeOffsetFromInitialPos = false;
  camObj.addComponent<RigScreenshot>();
}

}  // namespace camera_rig
