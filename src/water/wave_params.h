#pragma once
// The eight wave parameters of a water body's surface material and the
// height formula they drive. The waved shader (assets/shaders/
// tidecraft_waves.vert) carries the same formula in GLSL; a test keeps the
// two in step.
#include <string_view>

#include "platform/core/math.h"

namespace eng {
struct Material;
}

namespace water {

struct WaveParams {
  float amp = 0;            // "_Amp": height scale, world units
  float freq = 0;           // "_Freq": spatial frequency
  float steepness = 0;      // "_Steepness": sharpens the crests
  float dirx = 0;           // "_Dirx"
  float dirz = 0;           // "_Dirz"
  float directionType = 0;  // "_DirectionType": 0 straight .. 1 circular
  float velocity = 0;       // "_Velocity"
  float fadeout = 0;        // "_WaveFadeout": distance at which the waves are gone
};

// Material parameter names, in the order of WaveParams.
inline constexpr std::string_view kParamNames[8] = {
    "_Amp", "_Freq", "_Steepness", "_Dirx", "_Dirz", "_DirectionType", "_Velocity", "_WaveFadeout"};

// Reads the eight parameters; a missing one reads as 0 and is logged once per name.
WaveParams readWaveParams(const eng::Material& m);
// Writes all eight, for builders and the tuning scene.
void writeWaveParams(eng::Material& m, const WaveParams& p);

// amp faded linearly to 0 at `distance` = fade. An amplitude that is not
// above 0 (NaN included) gives 0 at any distance; a fade of 0 gives 0, NaN or
// -inf, which the height function turns into 0.
float fadeAmplitude(float amp, float distance, float fade);

// Height above the body's origin at p = (x - Wx, z - Wz) for the given
// (already faded) amplitude and game time in seconds. Single precision
// throughout, sine and power included.
float waveHeight(const WaveParams& p, float amp, eng::Vec2 rel, float time);

}  // namespace water
