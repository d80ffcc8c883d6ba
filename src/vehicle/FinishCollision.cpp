/*
 * Raises the controller's finish flag when something tagged "Player" touches this object; Start
 * must have found the controller by tag, or the contact does nothing.
 */
#include "vehicle/FinishCollision.h"

#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/collision.h"

void FinishCollision::Start() {
  GC = scene().findWithTag("GameController");
  if (eng::GameObject* g = GC.get()) gc = g->getComponent<GameController>();
}

void FinishCollision::OnCollisionEnter(const eng::Collision& c) {
  if (!c.other->compareTag("Player")) return;
  if (GameController* g = gc.get()) {
    g->finish = true;
    eng::devlog::write("Финиш");
  }
}
