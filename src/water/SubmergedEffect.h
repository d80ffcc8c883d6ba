#pragma once
// The underwater look: while the eye (this object) is below the water body's
// surface the scene gets a coloured fog and a plain sky, and lens flares go
// off; above it the scene's own fog and sky come back and the flares go on.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/render/material.h"

class SubmergedEffect : public eng::Component {
 public:
  eng::Ref<eng::GameObject> waterBody;
  eng::Color underWaterColor{0.53f, 0.66f, 0.69f, 1.0f};
  float underWaterVisiblity = 0.3f;

  // Saved above-water settings and the state.
  bool aboveWaterFogMode = false;
  eng::Color aboveWaterColor{0, 0, 0, 0};
  float aboveWaterVisiblity = 0;
  eng::MaterialRef aboveWaterSkybox;
  bool checkedIfAboveWater = false;
  float waterHeight = 0;

  void Start() override;
  void Update() override;

  void AssignAboveWaterSettings();
  void ApplyUnderWaterSettings();
  void ApplyAboveWaterSettings();
  void ToggleFlares(bool state);

 private:
  // World height of the surface under the eye; false (nothing changed) without a water body.
  bool UpdateWaterHeight();
  bool warned_ = false;
};
