#pragma once
// The monkey (--monkey SEED): random presses of whatever controls are on
// screen, random pedal holds and key holds, on every screen the game shows
// (map, drive, pause, result, notices, ads). After every frame it checks the
// game's invariants; the first break ends the run with the seed and frame.
//
// It wraps the run's backend, so the frame loop runs unchanged: beginFrame
// feeds this frame's input, endFrame checks, closeRequested stops the loop
// once something broke. The same seed replays the same run exactly headless.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace app {

// Frames seen on each screen (a notice or a video shows over another one).
struct MonkeyScreens {
  uint64_t map = 0, drive = 0, pause = 0, result = 0, notice = 0, video = 0;
};

// Invariants that must hold after every frame of the game scene. Kept apart
// from the input side so tests can check a scene they drive themselves.
class MonkeyChecks {
 public:
  // Installs a probe system on the scene (the box count the controller's tick
  // sees). Call once, after the game scene is built.
  explicit MonkeyChecks(eng::Scene& scene);
  // "" when every invariant holds, else what broke.
  std::string check(eng::Scene& scene);

  size_t peakObjects() const { return peakObjects_; }
  size_t baseObjects() const { return baseObjects_; }
  // Frames checked while a level was running (a vehicle was live).
  uint64_t drivingFrames() const { return drivingFrames_; }
  const MonkeyScreens& screens() const { return screens_; }

 private:
  struct Seen {
    double since = 0;  // scaled time when first seen
  };
  std::shared_ptr<class BoxProbe> probe_;
  std::map<uint64_t, Seen> audio_;  // by handle (slot and generation)
  size_t baseObjects_ = 0, peakObjects_ = 0, vehicleObjects_ = 0;
  uint64_t drivingFrames_ = 0;
  MonkeyScreens screens_;
};

struct MonkeyStats {
  MonkeyScreens screens;
  uint64_t frames = 0;
  uint64_t taps = 0, holds = 0, keys = 0, misses = 0;
  uint64_t drivingFrames = 0;
  size_t baseObjects = 0, peakObjects = 0;
};

class MonkeyBackend : public AppBackend {
 public:
  MonkeyBackend(eng::Scene& scene, AppBackend& inner, uint64_t seed);
  ~MonkeyBackend() override;

  float beginFrame(eng::Scene& scene) override;
  void endFrame(eng::Scene& scene) override;
  bool closeRequested() const override { return !broken_.empty() || inner_.closeRequested(); }

  // "" while every invariant held; else "monkey: seed S frame F: <what>".
  const std::string& broken() const { return broken_; }
  MonkeyStats stats() const;
  uint64_t seed() const { return seed_; }

 private:
  struct Hold {
    int pointer = -1;  // pointer id, or -1 for a key
    std::string key;
    eng::Vec2 at;
    uint64_t until = 0;  // frame of the release
  };
  uint64_t next();  // splitmix64
  uint64_t below(uint64_t n) { return n ? next() % n : 0; }
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  void act(eng::Scene& scene, uint64_t frame);
  void release(eng::Scene& scene, const Hold& h);

  AppBackend& inner_;
  uint64_t seed_, state_;
  MonkeyChecks checks_;
  std::vector<Hold> holds_;
  int nextPointer_ = 1;
  std::string broken_;
  MonkeyStats stats_;
};

// A fresh temporary data folder, every level opened, for a monkey run without
// --data-dir; the caller removes it. "" (with *error set) when none can be made.
std::string monkeyDataDir(std::string* error);

// --monkey SEED: runs the frames under the monkey. The first break goes to
// stderr as "monkey: seed S frame F: <what>" and the answer is 1; a clean run
// prints its figures there and answers 0.
int runMonkey(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
              std::optional<uint64_t> maxFrames, uint64_t seed);

}  // namespace app
