#version 300 es
// Shared vertex stage of the plain surfaces: world position and normal out.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;

uniform mat4 u_model;
uniform mat4 u_viewProj;

out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;

// Built with FLAT_LIGHT 1 for meshes whose faces are flat (every triangle's
// normals alike): their light is the same all over a face, so it is worked
// out once per vertex instead of once per pixel.
#ifndef FLAT_LIGHT
#define FLAT_LIGHT 0
#endif
#if FLAT_LIGHT
uniform vec3 u_lightDir;  // direction the light travels
uniform vec4 u_lightColor;
uniform vec4 u_ambient;
uniform vec3 u_cameraPos;
flat out vec3 v_light;
#endif

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_worldPos = world.xyz;
  // Scale is per axis; the inverse-transpose keeps normals square to surfaces.
  v_normal = normalize(transpose(inverse(mat3(u_model))) * a_normal);
#if FLAT_LIGHT
  // As the fragment stage lights it: the side that faces the camera.
  vec3 n = v_normal;
  if (dot(n, u_cameraPos - world.xyz) < 0.0) n = -n;
  float lambert = max(dot(n, -normalize(u_lightDir)), 0.0);
  v_light = u_ambient.rgb + u_lightColor.rgb * lambert;
#endif
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_viewProj * world;
}
