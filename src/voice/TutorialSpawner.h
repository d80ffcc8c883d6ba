#pragma once
// On level 1's course: every start of level 1 gets a fresh tutorial (a new
// copy of the template, so a new timeline and a new voice-over), and the end
// of the drive (a finish, or a skip for a video) or leaving the level (course
// deactivated, or the vehicle gone without a replacement) ends the running one
// together with its voice-over.
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

class GameController;
class Tutorial;

class TutorialSpawner : public eng::Component {
 public:
  // A template whose root carries the Tutorial component.
  eng::TemplateRef tutorialPrefab;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  Tutorial* current() const;

 private:
  void endTutorial();
  eng::Ref<GameController> gc_;
  eng::Ref<eng::GameObject> copy_;
  bool armed_ = false;  // the course was activated; spawn once the level has its vehicle
};
