#pragma once
// A cargo box: lost for good on lasting contact with anything but the
// vehicle ("Player") or another box ("Box").
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

namespace eng {
class RigidBody;
}

class BoxStuff : public eng::Component {
 public:
  bool exploded = false;
  eng::Ref<eng::RigidBody> rbody;
  // The controller's object, found by name.
  eng::Ref<eng::GameObject> GC;

 private:
  bool bc = false;

 public:
  // Caches the body and the controller; the engine runs it before the box's
  // first contact event even when that comes before its first tick.
  void Start() override;
  void OnCollisionStay(const eng::Collision& c) override;
};
