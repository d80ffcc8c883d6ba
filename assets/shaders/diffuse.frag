#version 300 es
precision highp float;
// One directional light plus ambient, optional texture and vertex colour, exp2 fog.
// The renderer builds this shader again with TEXTURED 0 for materials
// without a texture, with FOG 0 while the scene has no fog, and with
// FLAT_LIGHT 1 for flat-faced meshes, whose light comes from the vertices.
#ifndef TEXTURED
#define TEXTURED 1
#endif
#ifndef FOG
#define FOG 1
#endif
#ifndef FLAT_LIGHT
#define FLAT_LIGHT 0
#endif

in vec3 v_worldPos;
in vec2 v_uv;
in vec4 v_color;
#if FLAT_LIGHT
flat in vec3 v_light;
#else
in vec3 v_normal;
uniform vec3 u_lightDir;  // direction the light travels
uniform vec4 u_lightColor;
uniform vec4 u_ambient;
#endif

uniform vec4 u_color;
uniform vec3 u_cameraPos;
uniform int u_fog;
uniform vec4 u_fogColor;
uniform float u_fogDensity;
uniform sampler2D u_tex;
uniform int u_hasTex;

layout(location = 0) out vec4 o_color;

void main() {
  vec4 base = u_color * v_color;
#if TEXTURED
  if (u_hasTex != 0) base *= texture(u_tex, v_uv);
#endif
#if FLAT_LIGHT
  vec3 lit = base.rgb * v_light;
#else
  vec3 n = normalize(v_normal);
  // Both sides are drawn: light the side that faces the camera.
  if (dot(n, u_cameraPos - v_worldPos) < 0.0) n = -n;
  float lambert = max(dot(n, -normalize(u_lightDir)), 0.0);
  vec3 lit = base.rgb * (u_ambient.rgb + u_lightColor.rgb * lambert);
#endif
#if FOG
  if (u_fog != 0) {
    float d = length(u_cameraPos - v_worldPos) * u_fogDensity;
    float f = clamp(exp2(-d * d * 1.442695), 0.0, 1.0);
    lit = mix(u_fogColor.rgb, lit, f);
  }
#endif
  o_color = vec4(lit, base.a);
}
