#pragma once
// A small scene for the water tests: a main camera and one water body whose
// surface material carries the eight wave parameters.
#include "platform/core/scene.h"
#include "platform/render/material.h"
#include "platform/render/render_components.h"
#include "support/source_assets.h"
#include "water/wave_params.h"

struct WaterScene {
  eng::Scene scene;
  eng::GameObject* camera = nullptr;
  eng::GameObject* water = nullptr;
  eng::Material* material = nullptr;

  explicit WaterScene(const water::WaveParams& p, const char* shader = "Tidecraft / Waves") {
    support::useSourceAssets();
    camera = &scene.createObject("Main Camera");
    camera->addComponent<eng::Camera>();
    water = &scene.createObject("Water");
    auto& mr = water->addComponent<eng::MeshRenderer>();
    mr.mesh = eng::meshes::grid(4, 4, {10, 10});
    mr.material = eng::makeMaterial(shader, {0.1f, 0.3f, 0.5f, 0.8f});
    water::writeWaveParams(*mr.material, p);
    material = mr.material.get();
  }
  // Runs frames until the game time reads t (one frame when t is ahead).
  void setTime(double t) {
    double now = scene.time().time;
    if (t > now) scene.frame(static_cast<float>(t - now));
  }
};
