#include "voice/box_thump.h"

#include "platform/audio/audio.h"
#include "platform/core/game_object.h"
#include "platform/physics/collision.h"

void BoxThump::OnCollisionEnter(const eng::Collision& c) {
  if (thumped_ || !c.other) return;
  if (c.other->compareTag("Player") || c.other->compareTag("Box")) return;
  thumped_ = true;
  if (auto* s = gameObject().getComponent<eng::AudioSource>()) s->play();
}
