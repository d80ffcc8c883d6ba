#version 300 es
precision highp float;
// Procedural sprites as signed distances in pixels, so every size stays sharp;
// glyphs from the font atlas; the rear-view mirror from its own target.
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_params;

uniform sampler2D u_font;
uniform sampler2D u_mirror;

layout(location = 0) out vec4 o_color;

float sdBox(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float sdCircle(vec2 p, float r) { return length(p) - r; }
float sdStar5(vec2 p, float r, float rf) {
  const vec2 k1 = vec2(0.809016994375, -0.587785252292);
  const vec2 k2 = vec2(-k1.x, k1.y);
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float sdTriangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
  vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
  vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                   vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
               vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}

void main() {
  // The renderer builds this shader once per shape with SHAPE defined, so
  // only that shape's branch is left; the general build reads it per quad.
#ifdef SHAPE
  const int shape = SHAPE;
#else
  int shape = int(v_params.x + 0.5);
#endif
  vec2 size = v_params.yz;
  // Local pixels from the centre, y up.
  vec2 p = (v_uv - 0.5) * size * vec2(1.0, -1.0);
  vec2 hs = size * 0.5;
  float m = min(hs.x, hs.y);
  vec4 c = v_color;
  float d = -1.0;   // signed distance, pixels; inside < 0
  float shade = 1.0;
  if (shape == 0) {
    d = sdBox(p, hs, 0.0);
  } else if (shape == 1) {
    d = sdBox(p, hs, min(m * 0.35, 24.0));
  } else if (shape == 2) {
    d = sdCircle(p, m);
  } else if (shape == 3) {
    d = sdStar5(p - vec2(0.0, -m * 0.06), m * 0.98, 0.45);
  } else if (shape == 4) {
    // Lock: a body and its shackle.
    float body = sdBox(p - vec2(0.0, -m * 0.3), vec2(m * 0.72, m * 0.55), m * 0.12);
    float ring = abs(sdCircle(p - vec2(0.0, m * 0.28), m * 0.42)) - m * 0.12;
    ring = max(ring, -(p.y - m * 0.2));
    d = min(body, ring);
    if (abs(p.x) < m * 0.1 && p.y < -m * 0.15 && p.y > -m * 0.55) shade = 0.55;
  } else if (shape == 5) {
    // Pedal: a rounded plate with grooves across it.
    d = sdBox(p, hs, m * 0.25);
    float g = fract((p.y + hs.y) / (size.y / 6.0));
    if (abs(p.x) < hs.x * 0.7 && abs(p.y) < hs.y * 0.8 && g > 0.4 && g < 0.6) shade = 0.72;
    shade *= 0.85 + 0.15 * (p.y / hs.y);
  } else if (shape == 6) {
    vec2 q = vec2(abs(p.x) - m * 0.32, p.y);
    d = sdBox(q, vec2(m * 0.17, m * 0.62), m * 0.06);
  } else if (shape == 7) {
    // Restart: an open ring with an arrowhead at its end.
    float ang = atan(p.y, p.x);
    float ring = abs(sdCircle(p, m * 0.62)) - m * 0.13;
    ring = (ang > 0.35 && ang < 1.35) ? 1e3 : ring;
    float head = sdTriangle(p, vec2(m * 0.28, m * 0.62), vec2(m * 0.96, m * 0.62), vec2(m * 0.62, m * 0.15));
    d = min(ring, head);
  } else if (shape == 8) {
    d = sdTriangle(p, vec2(-m * 0.55, m * 0.75), vec2(-m * 0.55, -m * 0.75), vec2(m * 0.8, 0.0));
  } else if (shape == 9) {
    d = abs(sdBox(p, hs - 2.0, min(m * 0.35, 24.0))) - max(2.0, m * 0.06);
  } else if (shape == 10) {
    // Cardboard box icon: a square with a tape band.
    d = sdBox(p, vec2(m * 0.85), m * 0.08);
    if (abs(p.x) < m * 0.15) shade = 0.75;
  } else if (shape == 11) {
    // Handbrake: a circle with a bold "P" cut out.
    d = sdCircle(p, m);
    float stem = sdBox(p - vec2(-m * 0.22, 0.0), vec2(m * 0.1, m * 0.55), 0.0);
    float bowl = abs(sdCircle(p - vec2(0.0, m * 0.2), m * 0.28)) - m * 0.1;
    bowl = max(bowl, -(p.x + m * 0.22));
    if (min(stem, bowl) < 0.0) shade = 0.3;
  } else if (shape == 12) {
    vec2 q = vec2(p.x, mod(p.y + m * 0.35, m * 0.7) - m * 0.35);
    d = max(sdBox(q, vec2(m * 0.75, m * 0.11), m * 0.05), abs(p.y) - m * 0.7);
  } else if (shape == 13) {
    float a = texture(u_font, v_uv).r;
    o_color = vec4(c.rgb, c.a * a);
    if (o_color.a <= 0.0) discard;
    return;
  } else if (shape == 14) {
    vec2 uv = vec2(v_uv.x, 1.0 - v_uv.y);
    vec4 t = texture(u_mirror, uv);
    float edge = sdBox(p, hs, min(m * 0.2, 14.0));
    o_color = vec4(t.rgb * c.rgb, c.a * clamp(0.5 - edge, 0.0, 1.0));
    return;
  } else if (shape == 15) {
    // Flare glow: soft radial falloff, added to the frame.
    float r = length(p) / m;
    float g = exp(-r * r * 4.0) + 0.25 * exp(-r * 12.0);
    o_color = vec4(c.rgb * g * c.a, 1.0);
    return;
  } else if (shape == 16) {
    float r = length(p) / m;
    float g = smoothstep(0.6, 0.85, r) * (1.0 - smoothstep(0.85, 1.0, r)) + 0.25 * (1.0 - smoothstep(0.0, 0.9, r));
    o_color = vec4(c.rgb * g * c.a, 1.0);
    return;
  } else if (shape == 17) {
    // A locked level: a dimmed plate with a small lock under its number.
    d = sdBox(p, hs, min(m * 0.35, 24.0));
    shade = 0.55;
    vec2 q = (p - vec2(0.0, -hs.y * 0.62)) / (m * 0.3);
    float body = sdBox(q - vec2(0.0, -0.3), vec2(0.72, 0.55), 0.12);
    float ring = max(abs(sdCircle(q - vec2(0.0, 0.28), 0.42)) - 0.12, -(q.y - 0.2));
    if (min(body, ring) < 0.0) shade = 1.1;
  } else if (shape == 18) {
    // An opened level: a small landscape of its season behind the number.
    d = sdBox(p, hs, min(m * 0.35, 24.0));
    int season = int(v_params.w + 0.5);
    vec3 sky = season == 1 ? vec3(0.72, 0.8, 0.92) : season == 2 ? vec3(0.95, 0.72, 0.5) : vec3(0.5, 0.75, 0.95);
    vec3 hill = season == 1 ? vec3(0.95, 0.97, 1.0) : season == 2 ? vec3(0.8, 0.42, 0.15) : vec3(0.3, 0.65, 0.25);
    vec2 uv = p / hs;  // -1..1, y up
    float ridge = -0.25 + 0.18 * sin(uv.x * 3.1 + 0.6) + 0.08 * sin(uv.x * 7.3);
    vec3 col = mix(sky * 0.85, sky, clamp(uv.y, 0.0, 1.0));
    if (uv.y < ridge) col = hill * (0.8 + 0.2 * (uv.y - ridge + 1.0));
    if (season != 1 && length(uv - vec2(0.55, 0.55)) < 0.2) col = vec3(1.0, 0.9, 0.45);
    if (season == 1 && fract(sin(dot(floor(p / 6.0), vec2(12.9898, 78.233))) * 43758.5453) > 0.93) col = vec3(1.0);
    // The entry's own colour tints the picture a little so rows stay apart.
    c.rgb = mix(col, c.rgb, 0.2);
  } else if (shape == 19) {
    // The level map's backdrop: the colour deepening downwards, a faint grid of paths.
    d = -1.0;
    vec2 uv = v_uv;
    shade = 1.15 - 0.35 * uv.y;
    vec2 g = abs(fract(p / 64.0) - 0.5);
    if (min(g.x, g.y) < 0.02) shade *= 1.12;
  }
  float cover = clamp(0.5 - d, 0.0, 1.0);
  if (cover <= 0.0) discard;
  o_color = vec4(c.rgb * shade, c.a * cover);
}
