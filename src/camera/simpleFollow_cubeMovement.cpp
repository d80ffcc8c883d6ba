/*
 * Drives a physics body from the input axes and retunes the follow camera from the keyboard. Start
 * looks up the body and the main camera's follow script, and both are checked again at each use,
 * so a missing one disables only its own part.
 */
#include "camera/simpleFollow_cubeMovement.h"

#include <cmath>

#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"

namespace {

eng::GameObject* mainCameraObject(const eng::Scene& s) {
  eng::Camera* cam = eng::Camera::main(s);
  return cam ? &cam->gameObject() : nullptr;
}

}  // namespace

void simpleFollow_cubeMovement::Start() {
  rb = gameObject().getComponent<eng::RigidBody>();
  if (eng::GameObject* cam = mainCameraObject(scene()))
    followScript = cam->getComponent<kx_simpleCamFollow>();
  kx_simpleCamFollow* f = followScript.get();
  // With the flag off, the follow script's Start leaves generalOffset alone, so preset 1 holds
  // whichever Start runs first.
  if (f && !f->takeOffsetFromInitialPos) SetPreset(1);
}

void simpleFollow_cubeMovement::SetPreset(int i) {
  struct Preset {
    eng::Vec3 offset;
    bool lookAt;
    float laziness;
    bool orthographic;
    bool resetRotation;
  };
  static constexpr Preset kPresets[] = {
      {{0, 0.2f, -10}, false, 10, false, true},
      {{0, 0.8f, -6}, true, 40, false, false},
      {{0, 0, -15}, false, 20, true, true},
  };
  if (i < 1 || i > 3) return;
  const Preset& p = kPresets[i - 1];
  if (kx_simpleCamFollow* f = followScript.get()) {
    f->generalOffset = p.offset;
    f->lookAtTarget = p.lookAt;
    f->laziness = p.laziness;
  }
  if (eng::Camera* cam = eng::Camera::main(scene())) {
    cam->orthographic = p.orthographic;
    // Presets 1 and 3 do not aim the camera, so a tilt left by look-at would otherwise remain.
    if (p.resetRotation) cam->gameObject().setRotation(eng::Quat::identity());
  }
}

void simpleFollow_cubeMovement::Update() {
  const eng::Input* in = scene().service<eng::Input>();
  if (!in) return;
  eng::RigidBody* body = rb.get();

  const float h = in->axis("Horizontal");
  // Inside the 0.1 dead zone the velocity is left alone, so the body is not braked. Half stick
  // gives 3.5 m/s sideways, with y and z kept.
  if (body && std::fabs(h) > 0.1f) {
    const eng::Vec3 v = body->velocity();
    body->setVelocity({kDriveSpeed * h, v.y, v.z});
  }

  const float now = time().timef();
  // Only time limits jumps: holding Vertical repeats them, and the first must wait until game time
  // passes 1.2 s.
  if (body && now > lastJump + kJumpInterval &&
      (in->axis("Vertical") > 0.05f || in->buttonDown("Jump"))) {
    body->addImpulse({0, kJumpImpulse, 0});
    lastJump = now;
  }

  if (in->keyDown("1") || in->keyDown("Keypad 1")) SetPreset(1);
  if (in->keyDown("2") || in->keyDown("Keypad 2")) SetPreset(2);
  if (in->keyDown("3") || in->keyDown("Keypad 3")) SetPreset(3);

  if (in->keyDown("L")) {
    if (kx_simpleCamFollow* f = followScript.get()) {
      f->lookAtTarget = !f->lookAtTarget;
      // Turning look-at on needs no such step, as FollowStep aims the camera itself.
      if (!f->lookAtTarget) {
        if (eng::GameObject* cam = mainCameraObject(scene()))
          cam->setRotation(eng::Quat::identity());
      }
    }
  }
}
