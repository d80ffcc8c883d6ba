#version 300 es
// UI quads in screen pixels (top-left origin). a_params: shape id, the quad's
// width and height in pixels, and a shape-specific value.
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_params;

uniform vec2 u_screen;

out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_params;

void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_params = a_params;
  vec2 ndc = vec2(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0);
  gl_Position = vec4(ndc, 0.0, 1.0);
}
