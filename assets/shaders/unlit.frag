#version 300 es
precision highp float;
// Flat colour (and texture), no light; far backdrops still take the fog.
in vec3 v_worldPos;
in vec2 v_uv;
in vec4 v_color;

uniform vec4 u_color;
uniform vec3 u_cameraPos;
uniform int u_fog;
uniform vec4 u_fogColor;
uniform float u_fogDensity;
uniform sampler2D u_tex;
uniform int u_hasTex;

layout(location = 0) out vec4 o_color;

// The renderer builds this shader again with TEXTURED 0 for materials
// without a texture, and with FOG 0 while the scene has no fog.
#ifndef TEXTURED
#define TEXTURED 1
#endif
#ifndef FOG
#define FOG 1
#endif

void main() {
  vec4 base = u_color * v_color;
#if TEXTURED
  if (u_hasTex != 0) base *= texture(u_tex, v_uv);
#endif
  vec3 c = base.rgb;
#if FOG
  if (u_fog != 0) {
    float d = length(u_cameraPos - v_worldPos) * u_fogDensity;
    c = mix(u_fogColor.rgb, c, clamp(exp2(-d * d * 1.442695), 0.0, 1.0));
  }
#endif
  o_color = vec4(c, base.a);
}
