#version 300 es
precision highp float;
// Zenith is the material colour; the horizon comes from _HorizonR/G/B, or is a
// paler zenith when those are unset. _Exponent shapes the blend (default 1.5).
in vec2 v_screen;

uniform vec4 u_color;
uniform float _HorizonR;
uniform float _HorizonG;
uniform float _HorizonB;
uniform float _Exponent;

layout(location = 0) out vec4 o_color;

void main() {
  vec3 horizon = vec3(_HorizonR, _HorizonG, _HorizonB);
  if (horizon == vec3(0.0)) horizon = mix(u_color.rgb, vec3(1.0), 0.55);
  float e = _Exponent > 0.0 ? _Exponent : 1.5;
  float t = pow(clamp(v_screen.y, 0.0, 1.0), e);
  o_color = vec4(mix(horizon, u_color.rgb, t), 1.0);
}
