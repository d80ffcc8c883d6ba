/*
 * Switches the scene's fog, skybox and lens flares when the eye crosses the water surface. Each
 * tick refreshes `waterHeight` first and then acts only on a change of side, which
 * `checkedIfAboveWater` remembers. The render settings are shared by the scene, so the above-water
 * ones are saved before a dive overwrites them and are put back on surfacing.
 */
#include "water/SubmergedEffect.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_components.h"
#include "water/TidecraftHelperFunctions.h"

bool SubmergedEffect::UpdateWaterHeight() {
  eng::GameObject* water = waterBody.get();
  const eng::MeshRenderer* renderer = water ? water->getComponent<eng::MeshRenderer>() : nullptr;
  if (!renderer || !renderer->material) {
    if (!warned_)
      eng::devlog::write("SubmergedEffect on \"" + gameObject().name() +
                         "\": no water body with a surface material; the view stays as it is");
    warned_ = true;
    return false;
  }
  const eng::ShaderRef& shader = renderer->material->shader;
  // The flat shader shows no waves, so the body's own height is the surface. The name has to match
  // the one makeWaterBody gives the material.
  if (shader && shader->name == "Tidecraft / Flat") {
    waterHeight = water->position().y;
  } else {
    eng::Vec3 eye = gameObject().position();
    waterHeight =
        TidecraftHelperFunctions::WaveFunction(eye.x, eye.z, water, false) + water->position().y;
  }
  return true;
}

void SubmergedEffect::Start() {
  if (eng::Camera* cam = eng::Camera::main(scene())) {
    cam->nearClip = 0.01f;
  } else {
    eng::devlog::write("SubmergedEffect: no main camera to set the near clip of");
  }
  bool haveWater = UpdateWaterHeight();
  // The flag starts false, so the first tick above water applies the saved settings; without this
  // save it would replace the scene's fog and sky with the field defaults.
  AssignAboveWaterSettings();
  // The flag stays false here, which keeps the dive branch in Update from saving these underwater
  // settings as the above-water ones.
  if (haveWater && gameObject().position().y < waterHeight) ApplyUnderWaterSettings();
}

void SubmergedEffect::Update() {
  if (!UpdateWaterHeight()) return;
  // An eye exactly at the surface matches neither test and keeps its current side.
  if (gameObject().position().y > waterHeight && !checkedIfAboveWater) {
    checkedIfAboveWater = true;
    ApplyAboveWaterSettings();
    ToggleFlares(true);
  }
  if (gameObject().position().y < waterHeight && checkedIfAboveWater) {
    checkedIfAboveWater = false;
    // Saved afresh at each dive, so fog or sky changes made above water survive it. This must come
    // before ApplyUnderWaterSettings, which overwrites what is read here.
    AssignAboveWaterSettings();
    ApplyUnderWaterSettings();
    ToggleFlares(false);
  }
}

void SubmergedEffect::AssignAboveWaterSettings() {
  const eng::RenderSettings& rs = eng::RenderSettings::of(scene());
  aboveWaterFogMode = rs.fog;
  aboveWaterColor = rs.fogColor;
  aboveWaterVisiblity = rs.fogDensity;
  aboveWaterSkybox = rs.skybox;
}

void SubmergedEffect::ApplyUnderWaterSettings() {
  eng::RenderSettings& rs = eng::RenderSettings::of(scene());
  rs.fog = true;
  rs.fogColor = underWaterColor;
  rs.fogDensity = underWaterVisiblity;
  // A plain background in the water's colour, so nothing of the sky shows through.
  rs.skybox = eng::makeMaterial("Diffuse", underWaterColor);
}

void SubmergedEffect::ApplyAboveWaterSettings() {
  eng::RenderSettings& rs = eng::RenderSettings::of(scene());
  rs.fog = aboveWaterFogMode;
  rs.fogColor = aboveWaterColor;
  rs.fogDensity = aboveWaterVisiblity;
  rs.skybox = aboveWaterSkybox;
}

void SubmergedEffect::ToggleFlares(bool state) {
  // Active objects only; a disabled flare on one is still found.
  for (eng::LensFlare* flare : scene().findComponents<eng::LensFlare>()) flare->setEnabled(state);
}
