#pragma once
// The main camera's lazy follow of the vehicle, and the owner of the level's
// ambient sound (respawned from the season's template at each level start).
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

class GameController;

class kx_simpleCamFollow : public eng::Component {
 public:
  // Ambient-sound templates by season: lvl <= 10, 11..20, >= 21.
  eng::TemplateRef summer;
  eng::TemplateRef winter;
  eng::TemplateRef autumn;

 private:
  eng::Ref<eng::GameObject> gc;
  eng::Ref<GameController> Gamecon;

 public:
  // The live ambient copy; only this camera destroys it.
  eng::Ref<eng::GameObject> go;
  // The followed object (the vehicle the level start spawned).
  eng::Ref<eng::GameObject> target;
  // Per tick the camera covers 1/laziness of the remaining gap (not dt-scaled).
  float laziness = 10;
  bool lookAtTarget = true;
  bool takeOffsetFromInitialPos = true;
  // Camera position relative to the target, in world axes.
  eng::Vec3 generalOffset;

 private:
  eng::Vec3 whereCameraShouldBe;
  bool warningAlreadyShown = false;

 public:
  void Start() override;
  void Update() override;

  // The two halves of the tick, in this order.
  void FollowStep();
  void AmbienceStep();
  // Template for a level number: summer up to 10, winter 11..20, autumn 21+.
  const eng::TemplateRef& SeasonTemplate(int lvl) const;
};
