/*
 * Builds a level's water from plain descriptions: a grid surface, props that float on it, an
 * underwater effect for the eye, and a shore. buildCourseWater joins the first three: it takes a
 * style preset, lays the course's extent and wave overrides over it, makes the body, and passes
 * that body to each prop and to the eye. The body has to come first because the props and the
 * effect keep references to it. makeShore works separately, from its own description.
 */
#include "water/water_body.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/material.h"
#include "platform/render/render_components.h"
#include "platform/render/terrain.h"
#include "water/Float.h"

namespace water {

// What a style does not set keeps the WaterBodyDesc default; Lake, for one, leaves the underwater
// colour and visibility alone.
WaterBodyDesc preset(WaterStyle s) {
  WaterBodyDesc d;
  switch (s) {
    case WaterStyle::River:
      d.name = "River";
      // Straight waves running down the river (towards -x), quick and low.
      d.waves = {0.18f, 0.9f, 1.5f, 1.0f, 0.15f, 0.0f, 14.0f, 50.0f};
      d.color = {0.16f, 0.36f, 0.40f, 0.85f};
      d.underWaterColor = {0.30f, 0.45f, 0.40f, 1.0f};
      d.underWaterVisiblity = 0.35f;
      break;
    case WaterStyle::Lake:
      d.name = "Lake";
      // Slow rings spreading from a point off the shore.
      d.waves = {0.22f, 0.55f, 1.0f, 6.0f, 9.0f, 0.7f, 6.0f, 70.0f};
      d.color = {0.12f, 0.40f, 0.55f, 0.78f};
      break;
    case WaterStyle::Sea:
      d.name = "Sea";
      // Winter: dark, cold, tall and steep.
      d.waves = {0.6f, 0.35f, 2.5f, 0.8f, 0.6f, 0.1f, 9.0f, 90.0f};
      d.color = {0.07f, 0.15f, 0.22f, 0.92f};
      d.underWaterColor = {0.10f, 0.18f, 0.24f, 1.0f};
      d.underWaterVisiblity = 0.45f;
      break;
  }
  return d;
}

// The match is exact and case-sensitive. On any other word `*out` is left untouched.
bool parseStyle(const std::string& text, WaterStyle* out) {
  if (text == "river")
    *out = WaterStyle::River;
  else if (text == "lake")
    *out = WaterStyle::Lake;
  else if (text == "sea")
    *out = WaterStyle::Sea;
  else
    return false;
  return true;
}

eng::GameObject& makeWaterBody(eng::Scene& scene, const WaterBodyDesc& d, eng::GameObject* parent) {
  eng::Scene::BuildScope build(scene);
  eng::GameObject& o = scene.createObject(d.name, parent);
  o.setPosition(d.position);
  // Zero, negative and tiny cell sizes become 0.5, which keeps the divisions below usable.
  float cell = d.cellSize > 0.01f ? d.cellSize : 0.5f;
  // Rounded up, so a size of 10 with cells of 0.3 gives 34 cells. The cap makes cells of a large
  // body coarser: 200 at 0.5 asks for 400, gets 256, and each is about 0.78 wide. `size.y` is the
  // extent along z.
  int nx = std::clamp(static_cast<int>(std::ceil(d.size.x / cell)), 1, 256);
  int nz = std::clamp(static_cast<int>(std::ceil(d.size.y / cell)), 1, 256);
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.mesh = eng::meshes::grid(nx, nz, d.size);
  mr.material = eng::makeMaterial(d.flat ? "Tidecraft / Flat" : "Tidecraft / Waves", d.color);
  // The flat surface carries the wave parameters too, so switching the shader back brings the
  // waves.
  writeWaveParams(*mr.material, d.waves);
  return o;
}

// Keep this in step with the branches in makeFloatingProp, where the last one builds a log for
// whatever is neither crate nor buoy.
bool knownPropKind(const std::string& kind) {
  return kind == "crate" || kind == "buoy" || kind == "log";
}

eng::GameObject& makeFloatingProp(eng::Scene& scene, eng::GameObject& water,
                                  const FloatingPropDesc& d, eng::GameObject* parent) {
  eng::Scene::BuildScope build(scene);
  std::string kind = d.kind;
  if (!knownPropKind(kind)) {
    eng::devlog::write("water: unknown floating prop kind \"" + kind + "\", making a crate");
    kind = "crate";
  }
  eng::GameObject& o = scene.createObject("Floating " + kind, parent);
  // A starting pose only: Float sets the height again every frame, keeps x and z, and rocks onward
  // from this rotation.
  o.setPose({d.position.x, water.position().y + d.offset, d.position.z},
            eng::Quat::euler(d.startEuler));
  // The mesh sits on a child, so the buoy's cylinder can be stood up without turning the root that
  // Float rocks.
  eng::GameObject& look = scene.createObject("Visual", &o);
  auto& mr = look.addComponent<eng::MeshRenderer>();
  if (kind == "crate") {
    mr.mesh = eng::meshes::box({0.9f, 0.9f, 0.9f});
    mr.material = eng::makeMaterial("Diffuse", eng::Color::rgba8(150, 104, 60));
  } else if (kind == "buoy") {
    // Upright: the cylinder runs along local x, so stand it up.
    mr.mesh = eng::meshes::cylinder(0.35f, 1.1f, 16);
    mr.material = eng::makeMaterial("Diffuse", eng::Color::rgba8(222, 60, 40));
    look.setLocalRotation(eng::Quat::euler(0, 0, 90));
    eng::GameObject& band = scene.createObject("Band", &o);
    auto& bmr = band.addComponent<eng::MeshRenderer>();
    // 0.37 against the buoy's 0.35, so the band stands out instead of vanishing inside it.
    bmr.mesh = eng::meshes::cylinder(0.37f, 0.25f, 16);
    bmr.material = eng::makeMaterial("Diffuse", eng::Color::rgba8(240, 240, 235));
    band.setLocalPosition({0, 0.2f, 0});
    band.setLocalRotation(eng::Quat::euler(0, 0, 90));
  } else {
    mr.mesh = eng::meshes::cylinder(0.22f, 2.2f, 12);
    mr.material = eng::makeMaterial("Diffuse", eng::Color::rgba8(110, 78, 48));
  }
  auto& f = o.addComponent<Float>();
  f.waterBody = water.ref();
  f.offset = d.offset;
  f.randomRotationFactor = d.randomRotationFactor;
  return o;
}

SubmergedEffect& addSubmergedEffect(eng::GameObject& eye, eng::GameObject& water,
                                    eng::Color underWaterColor, float underWaterVisiblity) {
  auto& s = eye.addComponent<SubmergedEffect>();
  s.waterBody = water.ref();
  s.underWaterColor = underWaterColor;
  s.underWaterVisiblity = underWaterVisiblity;
  return s;
}

eng::GameObject& makeShore(eng::Scene& scene, const ShoreDesc& d, eng::GameObject* parent) {
  eng::Scene::BuildScope build(scene);
  eng::GameObject& land = scene.createObject("Shore", parent);
  // Half the size is taken off because the position is the terrain's corner, not its centre.
  // Height 0 of the terrain lies `bedDepth` below the water.
  land.setPosition(
      {d.centre.x - d.size.x * 0.5f, d.waterY - d.bedDepth, d.centre.z - d.size.y * 0.5f});
  auto& t = land.addComponent<eng::Terrain>();
  // Depth 3 and rim 5 give a range of 8; the bed, at 0.1 of it, then lies 0.8 above the base and
  // 2.2 under water.
  float range = d.bedDepth + d.rimHeight;
  t.size = {d.size.x, range > 0 ? range : 1.0f, d.size.y};
  // At least two samples a side, since u and v divide by n - 1.
  int n = std::max(2, d.samples);
  std::vector<float> h(static_cast<size_t>(n) * n);
  // The bed sits at 0.1 of the range, so a little relief shows under water too.
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // With n = 5, columns 0, 2 and 4 give u = -1, 0 and 1. `bowl` is therefore 0 at the centre,
      // 1 in the middle of an edge and about 1.41 in a corner.
      float u = static_cast<float>(c) / static_cast<float>(n - 1) * 2 - 1;
      float v = static_cast<float>(r) / static_cast<float>(n - 1) * 2 - 1;
      float bowl = std::sqrt(u * u + v * v);
      float hills = eng::perlinNoise(u * 3.1f + d.seed, v * 3.1f + d.seed);
      // A share of the range. Hills are scaled by `bowl`, so they fade out towards the centre.
      // With hills at 0.5, the middle of an edge gets 0.1 + 0.55 + 0.15 = 0.8; a corner passes 1
      // and is clamped.
      h[static_cast<size_t>(r) * n + c] =
          eng::clamp01(0.1f + 0.55f * bowl * bowl + 0.3f * hills * bowl);
    }
  }
  t.setHeights(n, n, std::move(h));
  auto& look = land.addComponent<eng::MeshRenderer>();
  look.mesh = eng::terrainMesh(t, 1);
  look.material = eng::makeMaterial("Diffuse", d.color);
  return land;
}

CourseWaterObjects buildCourseWater(eng::Scene& scene, const CourseWater& w,
                                    eng::GameObject* parent, eng::GameObject* eye) {
  WaterBodyDesc d = preset(w.style);
  // x0 and x1 may come in either order: the midpoint and the absolute width are the same.
  d.position = {(w.x0 + w.x1) * 0.5f, w.surfaceY, w.centreZ};
  d.size = {std::fabs(w.x1 - w.x0), w.depth > 0 ? w.depth : 24.0f};
  d.flat = w.flat;
  WaveParams over = w.waves;
  for (int i = 0; i < 8; ++i) {
    float* dst[8] = {&d.waves.amp,  &d.waves.freq,          &d.waves.steepness, &d.waves.dirx,
                     &d.waves.dirz, &d.waves.directionType, &d.waves.velocity,  &d.waves.fadeout};
    const float src[8] = {over.amp,  over.freq,          over.steepness, over.dirx,
                          over.dirz, over.directionType, over.velocity,  over.fadeout};
    // NaN means "keep the preset", so 0 is a real override. Values pair up by position, and both
    // lists must keep the same order.
    if (!std::isnan(src[i])) *dst[i] = src[i];
  }
  CourseWaterObjects out;
  out.water = &makeWaterBody(scene, d, parent);
  for (const FloatingPropDesc& f : w.floating)
    out.floating.push_back(&makeFloatingProp(scene, *out.water, f, parent));
  // The underwater look comes from the style's preset, and without an eye no effect is added.
  if (eye)
    out.submerged = &addSubmergedEffect(*eye, *out.water, d.underWaterColor, d.underWaterVisiblity);
  return out;
}

}  // namespace water
