#version 300 es
// A full-screen triangle behind everything; v_screen.y runs 0 (bottom) to 1 (top).
out vec2 v_screen;

void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  v_screen = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.999999, 1.0);
}
