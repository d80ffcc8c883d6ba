#version 300 es
// A small square at the sun's place in the frame, for the occlusion query
// that tells whether anything stands in front of the sun.
uniform vec3 u_ndc;
uniform vec2 u_half;

void main() {
  vec2 c = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  gl_Position = vec4(u_ndc.xy + c * u_half, u_ndc.z, 1.0);
}
