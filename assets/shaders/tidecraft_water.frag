#version 300 es
precision highp float;
// Water: body colour, sun glint, brighter grazing view, foam on high
// crests, exp2 fog.
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in float v_crest;

uniform vec4 u_color;
uniform vec3 u_lightDir;  // direction the light travels
uniform vec4 u_lightColor;
uniform vec4 u_ambient;
uniform vec3 u_cameraPos;
uniform int u_fog;
uniform vec4 u_fogColor;
uniform float u_fogDensity;
// A box around the truck (centre, half length and half height, world units):
// water lying between the eye and it thins out, so a wave never hides it.
uniform float _ClearOn;
uniform float _ClearX;
uniform float _ClearY;
uniform float _ClearZ;
uniform float _ClearW;
uniform float _ClearH;

layout(location = 0) out vec4 o_color;

// The renderer builds this shader again with FOG 0 while the scene has no fog.
#ifndef FOG
#define FOG 1
#endif

void main() {
  vec3 n = normalize(v_normal);
  vec3 toEye = normalize(u_cameraPos - v_worldPos);
  // Seen from below, the underside faces the eye and glows with the daylight
  // coming through it.
  bool below = dot(n, toEye) < 0.0;
  if (below) n = -n;
  vec3 toLight = -normalize(u_lightDir);
  float lambert = max(dot(n, toLight), 0.0);
  float shine = pow(max(dot(n, normalize(toLight + toEye)), 0.0), 80.0);
  float fresnel = pow(1.0 - max(dot(n, toEye), 0.0), 4.0);
  vec3 body = u_color.rgb * (u_ambient.rgb + u_lightColor.rgb * (0.35 + 0.65 * lambert));
  vec3 sky = vec3(0.75, 0.85, 0.95) * u_lightColor.rgb;
  vec3 lit = mix(body, sky, fresnel * 0.6) + u_lightColor.rgb * shine * 0.8;
  float foam = smoothstep(0.82, 0.97, v_crest);
  lit = mix(lit, vec3(0.92, 0.96, 1.0), foam * 0.7);
  float alpha = clamp(u_color.a + fresnel * 0.3 + foam * 0.3, 0.0, 1.0);
  if (_ClearOn > 0.5 && !below && v_worldPos.z < _ClearZ && v_worldPos.z > u_cameraPos.z) {
    // Where the ray from the eye through this point meets the truck's plane.
    float s = (_ClearZ - u_cameraPos.z) / (v_worldPos.z - u_cameraPos.z);
    vec2 q = u_cameraPos.xy + (v_worldPos.xy - u_cameraPos.xy) * s;
    vec2 off = abs(q - vec2(_ClearX, _ClearY)) - vec2(_ClearW, _ClearH);
    float inside = 1.0 - smoothstep(0.0, 2.5, max(off.x, off.y));
    alpha = mix(alpha, 0.12, inside);
  }
  if (below) {
    lit = mix(u_color.rgb, vec3(0.85, 0.95, 1.0), 0.55) * u_lightColor.rgb;
    alpha = 0.9;
  }
#if FOG
  if (u_fog != 0) {
    float d = length(u_cameraPos - v_worldPos) * u_fogDensity;
    float f = clamp(exp2(-d * d * 1.442695), 0.0, 1.0);
    lit = mix(u_fogColor.rgb, lit, f);
  }
#endif
  o_color = vec4(lit, alpha);
}
