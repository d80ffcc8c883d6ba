#include "vehicle/BoxStuff.h"

#include "flow/GameController.h"
#include "platform/core/scene.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigid_body.h"

void BoxStuff::Start() {
  rbody = gameObject().getComponent<eng::RigidBody>();
  GC = scene().find("GameController");
  if (eng::GameObject* g = GC.get())
    if (auto* c = g->getComponent<GameController>()) bc = c->boxCrash;
}

void BoxStuff::OnCollisionStay(const eng::Collision& c) {
  // Already lost this frame (a second contact in the same step).
  if (!gameObject().compareTag("Box")) return;
  // By length first: most contacts are with other boxes and the bed.
  if (c.other->compareTag("Player") || c.other->compareTag("Box")) return;
  if (eng::RigidBody* rb = rbody.get()) {
    rb->setUseGravity(false);
    rb->setKinematic(true);
  }
  if (eng::GameObject* g = GC.get())
    if (auto* gc = g->getComponent<GameController>()) gc->boxCrash = true;
  gameObject().setTag("Untagged");
  scene().destroy(gameObject());
}
