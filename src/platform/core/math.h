#pragma once
// Vectors, rotations and colours in 32-bit floats. World axes: x along the
// course, y up, z away from the side-view camera (left-handed, forward = +z).
#include <cmath>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
  // Zero vector for a length not above 1e-5, as the wave maths expects.
  Vec2 normalized() const {
    float l = length();
    return l > 0.00001f ? Vec2{x / l, y / l} : Vec2{};
  }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 normalized() const {
    float l = length();
    return l > 0.00001f ? Vec3{x / l, y / l, z / l} : Vec3{};
  }
};

constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
constexpr float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
// Linear blends clamp their factor to 0..1.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * clamp01(t); }

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {}; }
  static Quat axisAngle(Vec3 axis, float radians);
  // axisAngle({1, 0, 0}, radians) to the bit, without normalising an axis
  // that is one already: a wheel's spin, set every frame.
  static Quat aboutX(float radians) {
    // The zeros are products, as in axisAngle, so they keep the sign it gives them.
    const float s = std::sin(radians * 0.5f);
    return {s, 0.0f * s, 0.0f * s, std::cos(radians * 0.5f)};
  }
  // Degrees about the object's own axes, applied z, then x, then y.
  static Quat euler(float xDeg, float yDeg, float zDeg);
  static Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
  // Rotation whose +z points along `forward` and whose +y is as close to `up` as it can be.
  static Quat lookRotation(Vec3 forward, Vec3 up = {0, 1, 0});
  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const;
  constexpr Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const;
  constexpr bool operator==(const Quat&) const = default;
  // Euler angles in degrees (z, x, y order), each in [0, 360).
  Vec3 eulerAngles() const;
};

// nlerp by a factor t already in 0..1, with r = 1 - t: many pairs blended by
// one factor work it out once.
inline Quat nlerpUnit(Quat a, Quat b, float t, float r) {
  // q and -q are one rotation: blend towards whichever is nearer a.
  const float s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -t : t;
  const Quat q{a.x * r + b.x * s, a.y * r + b.y * s, a.z * r + b.z * s, a.w * r + b.w * s};
  const float k = 1 / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x * k, q.y * k, q.z * k, q.w * k};
}

// From a to b the short way round, t clamped to 0..1; a and b unit length.
inline Quat nlerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  return nlerpUnit(a, b, t, 1 - t);
}

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  // From 0..255 channel values.
  static constexpr Color rgba8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  constexpr bool operator==(const Color&) const = default;
};

// A screen rectangle: the UI lays out in these and the renderer draws them.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // screen pixels, origin top left
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  bool operator==(const Rect&) const = default;
};

constexpr float kPi = 3.14159265358979f;
constexpr float deg2rad(float d) { return d * kPi / 180.0f; }
constexpr float rad2deg(float r) { return r * 180.0f / kPi; }

}  // namespace eng
