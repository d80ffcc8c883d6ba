/*
 * Builds a lake scene and tunes its waves by key. buildWaterDemoScene makes the land, the water,
 * the props that ride it and the camera, then puts a tuner on the camera and joins it to the
 * surface and the read-out. The surface's material holds the current values: a nudge reads all
 * eight, alters one and writes all eight back, and the read-out is then rebuilt from the material.
 * Start keeps a copy of the first values for reset.
 */
#include "water/water_demo_scene.h"

#include <cmath>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "water/water_body.h"

namespace water {
namespace {

// Increment per key press, by parameter (same order as kParamNames).
constexpr float kSteps[8] = {0.05f, 0.05f, 0.25f, 0.1f, 0.1f, 0.1f, 0.5f, 5.0f};

// Maps an index to its member in the order of kParamNames and kSteps, so the three must change
// together. The index is not checked here: select() keeps selected_ in 0..7. The pointer leads
// into the caller's struct, so a change reaches the water only through writeWaveParams.
float* field(WaveParams& p, int i) {
  float* f[8] = {&p.amp,  &p.freq,          &p.steepness, &p.dirx,
                 &p.dirz, &p.directionType, &p.velocity,  &p.fadeout};
  return f[i];
}

// Gives nullptr when the object, its renderer or its material is absent; each caller tests for
// that.
eng::Material* materialOf(eng::GameObject* o) {
  auto* mr = o ? o->getComponent<eng::MeshRenderer>() : nullptr;
  return mr && mr->material ? mr->material.get() : nullptr;
}

}  // namespace

WaterDemoObjects buildWaterDemoScene(eng::Scene& scene) {
  eng::Input::install(scene);
  eng::UiSystem::install(scene);
  WaterDemoObjects out;
  eng::Scene::BuildScope build(scene);

  auto& sun = scene.createObject("Directional Light");
  sun.setRotation(eng::Quat::euler(40, -35, 0));
  sun.addComponent<eng::DirectionalLight>();
  auto& flare = scene.createObject("Sun Flare");
  flare.setPosition({-60, 50, 80});
  flare.addComponent<eng::LensFlare>();

  eng::RenderSettings& rs = eng::RenderSettings::of(scene);
  rs.fog = false;
  rs.skybox = eng::makeMaterial("Skybox / Gradient", {0.32f, 0.55f, 0.85f, 1});

  // Land: 120 x 120, from 6 below the water to 8 above it; the camera
  // starts over the deep middle so it can dive without meeting the bed.
  ShoreDesc shore;
  // The same centre as the lake below, so bowl and surface line up; waterY stays 0 to match the
  // lake's y.
  shore.centre = {0, 0, 10};
  out.terrain = &makeShore(scene, shore);

  WaterBodyDesc lake = preset(WaterStyle::Lake);
  lake.position = {0, 0, 10};
  lake.size = {90, 80};
  // 90 / 0.75 = 120 cells by about 107, within the limit of 256 a side.
  lake.cellSize = 0.75f;
  auto& water = makeWaterBody(scene, lake);
  out.water = &water;

  // Twenty props: a row of buoys marking a channel, crates and logs adrift.
  const char* kinds[3] = {"crate", "buoy", "log"};
  for (int i = 0; i < 20; ++i) {
    FloatingPropDesc p;
    p.kind = kinds[i % 3];
    // A spiral: 2.4 radians is about 137.5 degrees, so successive props land well apart while the
    // radius grows from 4 to 21.1, inside the 90 x 80 surface.
    float a = static_cast<float>(i) * 2.4f;
    float r = 4.0f + static_cast<float>(i) * 0.9f;
    p.position = {std::cos(a) * r, 0, 10 + std::sin(a) * r * 0.7f};
    p.offset =
        p.kind == std::string("buoy") ? 0.2f : (p.kind == std::string("log") ? 0.05f : 0.15f);
    p.startEuler = {0, static_cast<float>(i) * 37.0f, 0};
    makeFloatingProp(scene, water, p);
  }

  auto& cam = scene.createObject("Main Camera");
  cam.setPosition({0, 2.5f, -4});
  cam.lookAt({0, 0, 16});
  auto& camera = cam.addComponent<eng::Camera>();
  camera.isMain = true;
  addSubmergedEffect(cam, water, lake.underWaterColor, lake.underWaterVisiblity);
  out.camera = &cam;

  auto& hud = scene.createObject("Water Tuning");
  hud.addComponent<eng::RectTransform>().place({0, 1}, {24, -24}, {1100, 40}, {0, 1});
  auto& text = hud.addComponent<eng::Text>();
  text.fontSize = 24;
  text.align = eng::Text::Align::Left;
  out.hud = &hud;

  auto& tuner = cam.addComponent<WaterTuner>();
  tuner.waterBody = water.ref();
  tuner.readout = hud.ref();
  return out;
}

void WaterTuner::Start() {
  if (eng::Material* m = materialOf(waterBody.get())) start_ = readWaveParams(*m);
  refresh();
}

void WaterTuner::select(int index) {
  // A bad index keeps the old choice, so selected_ stays valid for kSteps and field().
  if (index < 0 || index > 7) return;
  selected_ = index;
  refresh();
}

void WaterTuner::nudge(int steps) {
  eng::Material* m = materialOf(waterBody.get());
  if (!m) return;
  WaveParams p = readWaveParams(*m);
  float& v = *field(p, selected_);
  v += kSteps[selected_] * static_cast<float>(steps);
  // Amplitude and fade distance below zero only flatten the water; keep them tidy.
  if ((selected_ == 0 || selected_ == 7) && v < 0) v = 0;
  // Steps such as 0.1 are not exact in binary, so stepping back to zero can leave a tiny rest that
  // would print as -0.00.
  if (std::fabs(v) < 1e-4f) v = 0;
  writeWaveParams(*m, p);
  eng::devlog::write("water demo: " + describe());
  refresh();
}

void WaterTuner::toggleFlat() {
  eng::Material* m = materialOf(waterBody.get());
  if (!m) return;
  // The shader's name is the only record of the mode. Swapping the shader leaves the eight floats
  // alone, so the tuned waves come back with it.
  bool flat = m->shader && m->shader->name == "Tidecraft / Flat";
  m->shader = eng::findShader(flat ? "Tidecraft / Waves" : "Tidecraft / Flat");
  refresh();
}

void WaterTuner::reset() {
  if (eng::Material* m = materialOf(waterBody.get())) writeWaveParams(*m, start_);
  refresh();
}

std::string WaterTuner::describe() const {
  eng::Material* m = materialOf(waterBody.get());
  if (!m) return "no water";
  WaveParams p = readWaveParams(*m);
  std::string s;
  for (int i = 0; i < 8; ++i) {
    char buf[48];
    // The selected one in brackets.
    const bool sel = i == selected_;
    // Gives for example "[1 Amp 0.25]". The std::string makes the view null-terminated and lives
    // until the call ends; + 1 skips the underscore.
    std::snprintf(buf, sizeof buf, "%s%d %s %.2f%s", sel ? "[" : "", i + 1,
                  std::string(kParamNames[i]).c_str() + 1, static_cast<double>(*field(p, i)),
                  sel ? "]" : "");
    s += buf;
    s += i < 7 ? "   " : "";
  }
  if (m->shader && m->shader->name == "Tidecraft / Flat") s += "   (flat)";
  return s;
}

void WaterTuner::refresh() {
  if (eng::GameObject* r = readout.get())
    if (auto* t = r->getComponent<eng::Text>()) t->text = describe();
}

void WaterTuner::Update() {
  auto* in = scene().service<eng::Input>();
  if (!in) return;
  static const char* digits[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
  for (int i = 0; i < 8; ++i)
    if (in->keyDown(digits[i])) select(i);
  if (in->keyDown("]") || in->keyDown("Page Up")) nudge(1);
  if (in->keyDown("[") || in->keyDown("Page Down")) nudge(-1);
  if (in->keyDown("F")) toggleFlat();
  if (in->keyDown("R")) reset();
  // Unscaled: the camera moves even if someone pauses the waves.
  float dt = time().unscaledDeltaTime;
  eng::Vec3 p = gameObject().position();
  p.y += in->axis("Vertical") * cameraSpeed * dt;
  p.x += in->axis("Horizontal") * cameraSpeed * dt;
  gameObject().setPosition(p);
}

}  // namespace water
