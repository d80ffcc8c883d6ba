/*
 * Builds rotations from an axis, Euler degrees or a facing direction, turns vectors by them and
 * reads the angles back. euler() and eulerAngles() share one axis order, so a change to one needs
 * the same change in the other.
 */
#include "platform/core/math.h"

namespace eng {

Quat Quat::axisAngle(Vec3 axis, float radians) {
  Vec3 a = axis.normalized();
  float s = std::sin(radians * 0.5f);
  return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
}

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
  Quat qx = axisAngle({1, 0, 0}, deg2rad(xDeg));
  Quat qy = axisAngle({0, 1, 0}, deg2rad(yDeg));
  Quat qz = axisAngle({0, 0, 1}, deg2rad(zDeg));
  return qy * qx * qz;
}

Vec3 Quat::operator*(Vec3 v) const {
  Vec3 u{x, y, z};
  // Equals q * v * inverse by way of two cross products, which holds for unit quaternions only.
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l <= 0) return {};
  return {x / l, y / l, z / l, w / l};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f == Vec3{}) return {};
  Vec3 r = cross(up, f).normalized();
  // With up along forward there is no side axis: both at +y gives r = -x here. Both along z falls
  // through to +x.
  if (r == Vec3{}) r = cross(Vec3{0, 0, 1}, f).normalized();
  if (r == Vec3{}) r = {1, 0, 0};
  Vec3 u = cross(f, r);
  // Columns r, u, f form the rotation matrix; convert to a quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by a component large enough to keep s well away from zero.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Vec3 Quat::eulerAngles() const {
  // Inverse of euler(): R = Ry * Rx * Rz.
  Vec3 f = *this * Vec3{0, 0, 1};
  Vec3 u = *this * Vec3{0, 1, 0};
  Vec3 r = *this * Vec3{1, 0, 0};
  float sx = -f.y;
  // Rounding can carry the sine just past 1, where asin gives NaN.
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.9999f) {
    ay = std::atan2(f.x, f.z);
    az = std::atan2(r.y, u.y);
  } else {
    // Near 90 degrees about x the y and z turns share one axis, so y takes it all.
    ay = std::atan2(-r.z, r.x);
    az = 0;
  }
  auto wrap = [](float d) {
    // fmod keeps the sign, so -90 becomes 270.
    d = std::fmod(d, 360.0f);
    return d < 0 ? d + 360.0f : d;
  };
  return {wrap(rad2deg(ax)), wrap(rad2deg(ay)), wrap(rad2deg(az))};
}

}  // namespace eng
