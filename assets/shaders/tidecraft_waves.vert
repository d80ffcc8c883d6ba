#version 300 es
// Waved water surface. The height is the same function of the same eight
// material parameters that the game uses to float props and to test the eye
// against the surface (water/wave_params.cpp), so what floats rides what is
// drawn. Keep the two in step: a test compares them vertex by vertex.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;

uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform vec3 u_cameraPos;
uniform float u_time;

uniform float _Amp;
uniform float _Freq;
uniform float _Steepness;
uniform float _Dirx;
uniform float _Dirz;
uniform float _DirectionType;
uniform float _Velocity;
uniform float _WaveFadeout;

out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
// 0 in a trough .. 1 on the highest crest, for foam.
out float v_crest;

const vec4 kAmpFactor = vec4(1.0, 0.5, 0.3, 0.2);
const vec4 kSteepFactor = vec4(1.0, 0.4, 0.6, 0.4);
const vec4 kFreqFactor = vec4(1.0, 0.5, 2.0, 2.5);
const vec4 kSpeedFactor = vec4(1.0, 0.5, 1.2, 1.2);
const vec2 kBase[4] = vec2[4](vec2(0.0), vec2(1.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 1.0));
const vec2 kCentre[4] = vec2[4](vec2(0.0, 0.0), vec2(1.0, -1.0), vec2(2.0, -2.0), vec2(3.0, -3.0));

// Height above the body's origin at p = world xz - origin xz.
float waveHeight(vec2 p, float amp) {
  if (!(amp > 0.0)) return 0.0;
  float t = clamp(_DirectionType, 0.0, 1.0);
  vec2 dir = vec2(_Dirx, _Dirz);
  float sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 b = i == 0 ? dir : kBase[i];
    vec2 c = dir + kCentre[i];
    vec2 q = p + ((p - c) - p) * t;
    float len = length(q);
    vec2 n = len > 0.00001 ? q / len : vec2(0.0);
    vec2 w = b + (n - b) * t;
    float s = w.x * q.x + w.y * q.y;
    float phase = (_Freq * kFreqFactor[i]) * s + (_Velocity * (u_time / 20.0)) * kSpeedFactor[i];
    sum += (amp * kAmpFactor[i]) * pow((sin(phase) + 1.0) * 0.5, _Steepness * kSteepFactor[i] + 1.0);
  }
  return sum;
}

// The waves fall off linearly to nothing at _WaveFadeout from the camera.
// An amplitude not above 0 stays flat at any distance (the formula would
// turn it positive beyond the fade distance), as does a fade of 0.
float fadedAmp(vec3 atWaterHeight) {
  if (!(_Amp > 0.0) || _WaveFadeout == 0.0) return 0.0;
  float d = distance(atWaterHeight, u_cameraPos);
  return max(0.0, _Amp - (_Amp * d) / _WaveFadeout);
}

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  // Only the body's origin counts: its rotation and scale lay out the grid
  // but not the waves, and the surface sits at origin height + wave.
  vec3 origin = u_model[3].xyz;
  float amp = fadedAmp(vec3(world.x, origin.y, world.z));
  vec2 p = world.xz - origin.xz;
  float h = waveHeight(p, amp);
  world.y = origin.y + h;

  // Normal from the slope, a short step each way.
  const float e = 0.05;
  float hx = waveHeight(p + vec2(e, 0.0), amp);
  float hz = waveHeight(p + vec2(0.0, e), amp);
  v_normal = normalize(vec3(-(hx - h) / e, 1.0, -(hz - h) / e));
  v_worldPos = world.xyz;
  v_uv = a_uv;
  v_color = a_color;
  v_crest = _Amp > 0.0 ? clamp(h / (2.0 * _Amp), 0.0, 1.0) : 0.0;
  gl_Position = u_viewProj * world;
}
