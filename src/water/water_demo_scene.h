#pragma once
// The water tuning scene (--water-demo): a lake in low hills with twenty
// floating crates, buoys and logs, a camera that can dive, and keys that tune
// the waves live.
//
// Keys: 1..8 pick a parameter (_Amp, _Freq, _Steepness, _Dirx, _Dirz,
// _DirectionType, _Velocity, _WaveFadeout); ] and [ (or Page Up / Page Down)
// raise and lower it; F switches flat and waved water; R restores the start
// values; W/S or Up/Down raise and lower the camera (below the surface the
// underwater look takes over); A/D or Left/Right move it along the shore.
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/scene.h"
#include "water/wave_params.h"

namespace water {

struct WaterDemoObjects {
  eng::GameObject* water = nullptr;
  eng::GameObject* camera = nullptr;
  eng::GameObject* terrain = nullptr;
  eng::GameObject* hud = nullptr;  // the tuning read-out (a UI text)
};

// Builds into an empty scene; installs Input and the UI system if missing.
WaterDemoObjects buildWaterDemoScene(eng::Scene& scene);

// Live tuning of one water body's material, and the camera's height.
class WaterTuner : public eng::Component {
 public:
  eng::Ref<eng::GameObject> waterBody;
  eng::Ref<eng::GameObject> readout;  // object with an eng::Text, may be absent
  float cameraSpeed = 3;              // world units per second

  void Start() override;
  void Update() override;

  int selected() const { return selected_; }
  // Steps the selected parameter by `steps` increments (also from a script).
  void nudge(int steps);
  void select(int index);
  void toggleFlat();
  void reset();
  std::string describe() const;

 private:
  void refresh();
  int selected_ = 0;
  WaveParams start_;
};

}  // namespace water
