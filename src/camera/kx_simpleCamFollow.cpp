/*
 * Eases the camera towards a point at a fixed offset from its target, and replaces the ambient
 * sound object when the game controller asks for it. Start prepares the offset and finds the
 * controller by tag; each tick then moves the camera and checks for a sound request. The halves
 * are independent: without a target the sound still changes.
 */
#include "camera/kx_simpleCamFollow.h"

#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

void kx_simpleCamFollow::Start() {
  if (takeOffsetFromInitialPos && target)
    generalOffset = gameObject().position() - target->position();
  gc = scene().findWithTag("GameController");
  if (gc) Gamecon = gc->getComponent<GameController>();
}

void kx_simpleCamFollow::Update() {
  FollowStep();
  AmbienceStep();
}

void kx_simpleCamFollow::FollowStep() {
  eng::GameObject* t = target.get();
  if (!t) {
    if (!warningAlreadyShown) {
      eng::devlog::write("Warning: You should specify a target in the simpleCamFollow script. (" +
                         gameObject().name() + ")");
      warningAlreadyShown = true;
    }
    return;
  }
  const eng::Vec3 targetPos = t->position();
  whereCameraShouldBe = targetPos + generalOffset;
  // 1/laziness, clamped: laziness <= 1 snaps, a negative one (-> 0) holds still.
  const float step = eng::clamp01(1.0f / laziness);
  const eng::Vec3 here = gameObject().position();
  // With laziness 10 and a gap of 5, this tick moves 0.5 and the next 0.45.
  gameObject().setPosition(here + (whereCameraShouldBe - here) * step);
  if (lookAtTarget) gameObject().lookAt(targetPos, {0, 1, 0});
}

const eng::TemplateRef& kx_simpleCamFollow::SeasonTemplate(int level) const {
  if (level <= 10) return summer;
  if (level <= 20) return winter;
  return autumn;
}

void kx_simpleCamFollow::AmbienceStep() {
  GameController* c = Gamecon.get();
  if (!c || !c->createAmbSound) return;
  const eng::TemplateRef& tpl = SeasonTemplate(c->lvl);
  if (eng::GameObject* old = go.get()) scene().destroy(*old);
  go.reset();
  if (tpl) {
    eng::GameObject& copy = scene().spawn(*tpl);
    copy.setTag("audio");
    go = copy.ref();
  }
  // Cleared even when the template is empty, so one request is served once.
  c->createAmbSound = false;
}
