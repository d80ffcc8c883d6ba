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

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_worldPos = world.xyz;
  // Scale is per axis; the inverse-transpose keeps normals square to surfaces.
  v_normal = normalize(transpose(inverse(mat3(u_model))) * a_normal);
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_viewProj * world;
}
