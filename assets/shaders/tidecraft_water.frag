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

layout(location = 0) out vec4 o_color;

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
  if (below) {
    lit = mix(u_color.rgb, vec3(0.85, 0.95, 1.0), 0.55) * u_lightColor.rgb;
    alpha = 0.9;
  }
  if (u_fog != 0) {
    float d = length(u_cameraPos - v_worldPos) * u_fogDensity;
    float f = clamp(exp2(-d * d * 1.442695), 0.0, 1.0);
    lit = mix(u_fogColor.rgb, lit, f);
  }
  o_color = vec4(lit, alpha);
}
