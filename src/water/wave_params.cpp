#include "water/wave_params.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/core/log.h"
#include "platform/render/material.h"

namespace water {

namespace {

struct Component4 {
  float ampFactor, steepFactor, freqFactor, speedFactor;
  float bx, bz;  // base direction; component 0 takes (dirx, dirz) instead
  float cx, cz;  // centre offset from (dirx, dirz)
};

constexpr Component4 kComponents[4] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0},
    {0.5f, 0.4f, 0.5f, 0.5f, 1, 1, 1, -1},
    {0.3f, 0.6f, 2.0f, 1.2f, 1, 0, 2, -2},
    {0.2f, 0.4f, 2.5f, 1.2f, 0, 1, 3, -3},
};

float readOne(const eng::Material& m, std::string_view name) {
  auto it = m.floats.find(name);
  if (it != m.floats.end()) return it->second;
  // Once per name for the whole run: a material without its wave parameters
  // would otherwise flood the log every frame.
  static std::set<std::string, std::less<>> warned;
  if (warned.insert(std::string(name)).second)
    eng::devlog::write("water: material lacks " + std::string(name) + ", reading it as 0");
  return 0;
}

}  // namespace

WaveParams readWaveParams(const eng::Material& m) {
  // One pass over the material's floats: cheaper than eight lookups, and a
  // material usually holds just these eight.
  WaveParams p;
  float* slots[8] = {&p.amp,  &p.freq,          &p.steepness, &p.dirx,
                     &p.dirz, &p.directionType, &p.velocity,  &p.fadeout};
  unsigned found = 0;
  for (const auto& [name, value] : m.floats) {
    for (int i = 0; i < 8; ++i) {
      if (name == kParamNames[i]) {
        *slots[i] = value;
        found |= 1u << i;
        break;
      }
    }
  }
  if (found != 0xffu)
    for (int i = 0; i < 8; ++i)
      if (!(found & (1u << i))) *slots[i] = readOne(m, kParamNames[i]);
  return p;
}

void writeWaveParams(eng::Material& m, const WaveParams& p) {
  m.setFloat("_Amp", p.amp);
  m.setFloat("_Freq", p.freq);
  m.setFloat("_Steepness", p.steepness);
  m.setFloat("_Dirx", p.dirx);
  m.setFloat("_Dirz", p.dirz);
  m.setFloat("_DirectionType", p.directionType);
  m.setFloat("_Velocity", p.velocity);
  m.setFloat("_WaveFadeout", p.fadeout);
}

float fadeAmplitude(float amp, float distance, float fade) {
  // No waves to fade: the fade formula would turn a negative amplitude
  // positive (or +inf at fade 0) beyond the fade distance.
  if (!(amp > 0)) return 0;
  float product = amp * distance;
  float quotient = product / fade;
  float difference = amp - quotient;
  return std::max(0.0f, difference);
}

float waveHeight(const WaveParams& w, float amp, eng::Vec2 p, float time) {
  // Also catches NaN.
  if (!(amp > 0)) return 0;
  float t = eng::clamp01(w.directionType);
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    const Component4& k = kComponents[i];
    eng::Vec2 b = i == 0 ? eng::Vec2{w.dirx, w.dirz} : eng::Vec2{k.bx, k.bz};
    eng::Vec2 c{w.dirx + k.cx, w.dirz + k.cz};
    eng::Vec2 q = p + ((p - c) - p) * t;
    eng::Vec2 n = q.normalized();
    eng::Vec2 dir = b + (n - b) * t;
    float s = dir.x * q.x + dir.y * q.y;
    float phase = (w.freq * k.freqFactor) * s + (w.velocity * (time / 20.0f)) * k.speedFactor;
    float term = (amp * k.ampFactor) *
                 std::pow((std::sin(phase) + 1.0f) * 0.5f, w.steepness * k.steepFactor + 1.0f);
    sum = sum + term;
  }
  return sum;
}

}  // namespace water
