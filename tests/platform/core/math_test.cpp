#include "platform/core/math.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

using namespace eng;

TEST(Math, NormalisationYieldsZeroForTinyVectorsAndBlendsClamp) {
  EXPECT_EQ((Vec2{0.000005f, 0}).normalized(), (Vec2{0, 0}));
  EXPECT_FLOAT_EQ((Vec2{3, 4}).normalized().x, 0.6f);
  EXPECT_EQ(lerp(Vec3{0, 0, 0}, Vec3{10, 0, 0}, 2.0f), (Vec3{10, 0, 0}));
  EXPECT_EQ(lerp(Vec3{0, 0, 0}, Vec3{10, 0, 0}, -1.0f), (Vec3{0, 0, 0}));
}

TEST(Math, QuaternionBlendsTakeTheShortWayRound) {
  const Quat a = Quat::axisAngle({0, 0, 1}, deg2rad(10));
  const Quat b = Quat::axisAngle({0, 0, 1}, deg2rad(50));
  const Quat minusB{-b.x, -b.y, -b.z, -b.w};  // the same turn as b
  for (Quat to : {b, minusB}) {
    EXPECT_NEAR(nlerp(a, to, 0.5f).eulerAngles().z, 30, 1e-3);
    EXPECT_NEAR(nlerp(a, to, 0).eulerAngles().z, 10, 1e-3);
    EXPECT_NEAR(nlerp(a, to, 3).eulerAngles().z, 50, 1e-3);  // clamped
  }
}

TEST(Math, LookRotationPointsForwardAndEulerRoundTrips) {
  struct Case {
    Vec3 fwd;
  };
  for (Case c :
       {Case{{1, 0, 0}}, Case{{0, 0, 1}}, Case{{0.3f, -0.5f, 0.8f}}, Case{{-1, 0.2f, -0.1f}}}) {
    Quat q = Quat::lookRotation(c.fwd);
    Vec3 f = q * Vec3{0, 0, 1};
    Vec3 n = c.fwd.normalized();
    EXPECT_NEAR(f.x, n.x, 1e-5);
    EXPECT_NEAR(f.y, n.y, 1e-5);
    EXPECT_NEAR(f.z, n.z, 1e-5);
    EXPECT_NEAR((q * Vec3{1, 0, 0}).y, 0, 1e-5);  // no roll
  }
  Quat q = Quat::euler(10, 20, 30);
  Vec3 e = q.eulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

TEST(Math, ATurnAboutXIsAxisAngleAboutXToTheBit) {
  // Wheels are shown with it every frame: any bit off, and what is drawn
  // (and every pose read from it) differs. Negative angles give the zeros
  // their sign; a whole turn and more, the wheel's range.
  auto bits = [](const Quat& q) {
    std::array<uint32_t, 4> b;
    std::memcpy(b.data(), &q, sizeof b);
    return b;
  };
  for (float a : {0.0f, -0.0f, 1e-7f, 0.5f, -0.5f, 1.0f, 3.14159265f, -3.14159265f, 4.71f, 6.2831f,
                  -6.2831f, 12.9f})
    EXPECT_EQ(bits(Quat::aboutX(a)), bits(Quat::axisAngle({1, 0, 0}, a))) << a;
  for (int i = -2000; i <= 2000; ++i) {
    const float a = static_cast<float>(i) * 0.00317f;
    ASSERT_EQ(bits(Quat::aboutX(a)), bits(Quat::axisAngle({1, 0, 0}, a))) << a;
  }
}
