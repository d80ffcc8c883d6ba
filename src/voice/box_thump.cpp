/*
 * Turns a box's first qualifying collision into a sound on an object of its own.
 */
#include "voice/box_thump.h"

#include "platform/core/scene.h"
#include "platform/physics/collision.h"

void BoxThump::OnCollisionEnter(const eng::Collision& c) {
  if (thumped_ || !c.other) return;
  if (c.other->compareTag("Player") || c.other->compareTag("Box")) return;
  // Set before the clip check, so a box without a clip also uses up its one thump.
  thumped_ = true;
  if (!clip) return;
  eng::Scene& s = scene();
  eng::Scene::BuildScope build(s);
  eng::GameObject& o = s.createObject("Thump");
  o.setPosition(gameObject().position());
  o.setTag("audio");
  auto& src = o.addComponent<eng::AudioSource>();
  src.clip = clip;
  src.volume = volume;
  sound_ = o.ref();
  s.destroy(o, eng::clipLength(clip) + 0.1f);
}
