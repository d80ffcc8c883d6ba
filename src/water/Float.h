#pragma once
// Rides a water body's waves: every frame the object's height is put on the
// surface under it plus `offset`, and it rocks by a small noise-driven turn.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

class Float : public eng::Component {
 public:
  eng::Ref<eng::GameObject> waterBody;
  // Height of the object's origin above the surface, world units.
  float offset = 0;
  // Degrees of turn per unit change of the noise vector.
  float randomRotationFactor = 4;

  void Update() override;

 private:
  bool warned_ = false;
};
