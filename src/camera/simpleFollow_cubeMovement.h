#pragma once
// Development rig: drive a test body left/right and jump with the keyboard or
// a gamepad, switch the follow camera among three presets, toggle look-at.
#include "camera/kx_simpleCamFollow.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace eng {
class RigidBody;
}

class simpleFollow_cubeMovement : public eng::Component {
 public:
  eng::Ref<eng::RigidBody> rb;
  // Game time of the last jump, seconds; 0 at creation.
  float lastJump = 0;
  eng::Ref<kx_simpleCamFollow> followScript;

  // Presets 1..3 (offset, look-at, laziness, projection, rotation); any other
  // value does nothing.
  void SetPreset(int i);

  void Start() override;
  void Update() override;

  static constexpr float kDriveSpeed = 7;       // m/s at full stick
  static constexpr float kJumpImpulse = 8;      // N·s, upward
  static constexpr float kJumpInterval = 1.2f;  // s between jumps
};
