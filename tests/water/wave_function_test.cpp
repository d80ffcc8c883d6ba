// WaveFunction: the table of edge cases, and agreement with a plain
// double-precision evaluation written from the formula's description.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/log.h"
#include "water/TidecraftHelperFunctions.h"
#include "water_fixture.h"

using water::WaveParams;

namespace {

// Straightforward evaluation: component by component, in double.
double referenceHeight(const WaveParams& w, double x, double z, double wx, double wy, double wz,
                       bool fadeout, eng::Vec3 cam, double time) {
  double amp = w.amp;
  if (fadeout) {
    double dx = x - cam.x, dy = wy - cam.y, dz = z - cam.z;
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    amp = amp - amp * d / w.fadeout;
    if (std::isnan(amp) || amp < 0) amp = 0;
  }
  if (!(amp > 0)) return 0;
  const double ampF[4] = {1.0, 0.5, 0.3, 0.2}, steepF[4] = {1.0, 0.4, 0.6, 0.4};
  const double freqF[4] = {1.0, 0.5, 2.0, 2.5}, speedF[4] = {1.0, 0.5, 1.2, 1.2};
  const double base[4][2] = {{w.dirx, w.dirz}, {1, 1}, {1, 0}, {0, 1}};
  double t = std::min(1.0, std::max(0.0, static_cast<double>(w.directionType)));
  double px = x - wx, pz = z - wz, sum = 0;
  for (int i = 0; i < 4; ++i) {
    double cx = w.dirx + i, cz = w.dirz - i;
    // Point: p for straight waves, p - c for circular, blended by t.
    double qx = px - t * cx, qz = pz - t * cz;
    double len = std::sqrt(qx * qx + qz * qz);
    double nx = len > 1e-5 ? qx / len : 0, nz = len > 1e-5 ? qz / len : 0;
    double dirx = (1 - t) * base[i][0] + t * nx, dirz = (1 - t) * base[i][1] + t * nz;
    double phase = w.freq * freqF[i] * (dirx * qx + dirz * qz) + w.velocity * time / 20 * speedF[i];
    sum += amp * ampF[i] * std::pow((std::sin(phase) + 1) / 2, w.steepness * steepF[i] + 1);
  }
  return sum;
}

}  // namespace

TEST(WaveFunction, AgreesWithAStraightforwardEvaluation) {
  struct Case {
    const char* name;
    WaveParams w;
    bool fadeout;
  };
  //          amp   freq steep dirx  dirz  type  vel   fade
  const Case cases[] = {
      {"straight", {0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 3.0f, 40.0f}, false},
      {"circular", {0.4f, 1.3f, 2.0f, 2.0f, -1.0f, 1.0f, 5.0f, 40.0f}, false},
      {"blend", {1.2f, 0.5f, 0.5f, -0.7f, 0.9f, 0.35f, -4.0f, 40.0f}, false},
      {"type below 0", {0.3f, 1.0f, 1.0f, 1.0f, 1.0f, -2.0f, 2.0f, 40.0f}, false},
      {"type above 1", {0.3f, 1.0f, 1.0f, 1.0f, 1.0f, 9.0f, 2.0f, 40.0f}, false},
      {"direction zero", {0.6f, 0.9f, 1.5f, 0.0f, 0.0f, 0.0f, 7.0f, 40.0f}, false},
      {"faded", {0.8f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 25.0f}, true},
      {"steep", {0.25f, 2.0f, 6.0f, 1.0f, 0.0f, 0.0f, 10.0f, 40.0f}, false},
  };
  for (const Case& c : cases) {
    WaterScene s(c.w);
    s.water->setPosition({3.5f, -2.0f, 1.25f});
    s.camera->setPosition({0, 4, -12});
    for (double time : {0.0, 1.7, 33.25}) {
      s.setTime(time);
      float tf = s.scene.time().timef();
      for (float x = -12; x <= 12; x += 2.75f) {
        for (float z = -8; z <= 8; z += 1.9f) {
          float got = TidecraftHelperFunctions::WaveFunction(x, z, s.water, c.fadeout);
          double want =
              referenceHeight(c.w, x, z, 3.5, -2.0, 1.25, c.fadeout, s.camera->position(), tf);
          ASSERT_NEAR(got, want, 2e-4 * (1 + std::fabs(want)))
              << c.name << " at (" << x << ", " << z << ") t=" << tf;
          ASSERT_GE(got, 0) << c.name;
          ASSERT_LE(got, 2 * c.w.amp * 1.000001f) << c.name;
        }
      }
    }
  }
}

TEST(WaveFunction, NoAmplitudeGivesFlatWater) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float amp, fade;
    eng::Vec3 camera;
  };
  const Case cases[] = {
      {"amp 0", 0.0f, 30, {0, 1, 0}},
      {"amp negative", -0.5f, 30, {0, 1, 0}},
      {"amp NaN", nan, 30, {0, 1, 0}},
      {"amp negative, camera beyond fade distance", -1.0f, 10, {0, 20, 0}},
      {"amp negative, fade 0", -0.5f, 0, {0, 1, 0}},
      {"amp NaN, fade 0", nan, 0, {0, 1, 0}},
      {"camera at fade distance", 0.7f, 10, {0, 10, 0}},
      {"camera beyond fade distance", 0.7f, 10, {0, 30, 0}},
      {"fade 0", 0.7f, 0, {0, 1, 0}},
      {"fade 0, camera on the water", 0.7f, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    WaterScene s({c.amp, 0.8f, 1, 1, 0.3f, 0.2f, 4, c.fade});
    s.camera->setPosition(c.camera);
    s.setTime(2.5);
    for (bool fadeout : {true, false}) {
      // The fade cases flatten only with fade-out; without it they wave.
      bool expectFlat = !(c.amp > 0) || fadeout;
      // Query the point right under the camera so the distance is exact.
      float got = TidecraftHelperFunctions::WaveFunction(c.camera.x, c.camera.z, s.water, fadeout);
      if (expectFlat) {
        EXPECT_EQ(got, 0.0f) << c.name << (fadeout ? " with" : " without") << " fade-out";
      } else {
        EXPECT_GT(got, 0.0f) << c.name;
      }
    }
  }
}

TEST(WaveFunction, HalfwayToTheFadeDistanceHalvesTheHeight) {
  WaterScene s({0.9f, 0.7f, 1.3f, 1, 0.4f, 0.3f, 2, 24});
  s.setTime(5);
  for (float x : {-3.0f, 0.5f, 7.0f}) {
    for (float z : {-2.0f, 4.0f}) {
      s.camera->setPosition({x, 12, z});  // 12 = fade / 2 above the water
      float full = TidecraftHelperFunctions::WaveFunction(x, z, s.water, false);
      float faded = TidecraftHelperFunctions::WaveFunction(x, z, s.water, true);
      EXPECT_NEAR(faded, full / 2, 1e-6f * (1 + full)) << x << ", " << z;
    }
  }
}

TEST(WaveFunction, OriginHeightEqualsAmplitude) {
  // Type 0, steepness 0, velocity 0: every phase is 0 and every power 0.5.
  for (float amp : {1.0f, 0.25f, 3.0f}) {
    WaterScene s({amp, 1.7f, 0, 0.8f, -0.4f, 0, 0, 50});
    s.water->setPosition({10, 2, -4});
    s.setTime(12);
    EXPECT_FLOAT_EQ(TidecraftHelperFunctions::WaveFunction(10, -4, s.water, false), amp);
  }
  WaterScene one({1.0f, 1.7f, 0, 0.8f, -0.4f, 0, 0, 50});
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(0, 0, one.water, false), 1.0f);
}

TEST(WaveFunction, AllCrestsTogetherGiveTwiceTheAmplitude) {
  // Straight waves, freq 1, V = vel * time / 20: the phases are
  // s0 + V, (px + pz + V) / 2, 2 px + 1.2 V and 2.5 pz + 1.2 V.
  // px = 4.375 pi, pz = 3.5 pi, V = -6.875 pi put the last three at pi / 2;
  // direction (1, 2 / 7) gives s0 = 5.375 pi and component 0 -1.5 pi: a crest too.
  const float pi = 3.14159265358979f;
  for (float steep : {0.0f, 1.0f, 4.0f, 25.0f}) {
    WaterScene s({0.75f, 1.0f, steep, 1.0f, 2.0f / 7.0f, 0.0f, -6.875f * pi * 20.0f, 50});
    s.setTime(1.0);
    float h = TidecraftHelperFunctions::WaveFunction(4.375f * pi, 3.5f * pi, s.water, false);
    EXPECT_NEAR(h, 1.5f, 1e-5f) << "steepness " << steep;
  }
}

TEST(WaveFunction, DirectionTypeIsClampedToZeroAndOne) {
  WaveParams base{0.5f, 0.9f, 1.2f, 1.5f, -0.5f, 0, 3, 40};
  struct Case {
    float type, same;
  };
  for (Case c : {Case{-0.5f, 0.0f}, Case{-100.0f, 0.0f}, Case{1.5f, 1.0f}, Case{40.0f, 1.0f}}) {
    WaveParams a = base, b = base;
    a.directionType = c.type;
    b.directionType = c.same;
    WaterScene sa(a), sb(b);
    sa.setTime(3);
    sb.setTime(3);
    for (float x = -5; x <= 5; x += 1.25f)
      EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(x, 0.7f * x, sa.water, false),
                TidecraftHelperFunctions::WaveFunction(x, 0.7f * x, sb.water, false))
          << "type " << c.type << " at x " << x;
  }
}

TEST(WaveFunction, CircularCentreAndZeroDirectionStayFinite) {
  // At component 0's centre (dirx, dirz) that component's direction is (0, 0)
  // and it only rises and falls with time; at time 0 its phase is 0.
  WaveParams w{1.0f, 1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 6.0f, 40};
  WaterScene s(w);
  s.water->setPosition({1, 0, 1});
  float atCentre = TidecraftHelperFunctions::WaveFunction(3, 2, s.water, false);
  ASSERT_TRUE(std::isfinite(atCentre));
  EXPECT_NEAR(atCentre, referenceHeight(w, 3, 2, 1, 0, 1, false, {}, 0), 1e-5);
  s.setTime(4);
  float later = TidecraftHelperFunctions::WaveFunction(3, 2, s.water, false);
  EXPECT_NEAR(later, referenceHeight(w, 3, 2, 1, 0, 1, false, {}, 4), 1e-5);
  EXPECT_NE(atCentre, later);

  // Straight waves with direction (0, 0): component 0 is uniform in space.
  // A shift of (0, 4 pi) is a whole period of components 1 to 3 (freq 1), so
  // the height repeats; with direction (0, 0.3) component 0 moves and it does not.
  const float pi = 3.14159265358979f;
  WaterScene zero({0.8f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 5.0f, 40});
  WaterScene tilted({0.8f, 1.0f, 1.0f, 0.0f, 0.3f, 0.0f, 5.0f, 40});
  zero.setTime(2);
  tilted.setTime(2);
  for (float x : {0.5f, 1.5f, -2.0f}) {
    EXPECT_NEAR(TidecraftHelperFunctions::WaveFunction(x, 0.25f, zero.water, false),
                TidecraftHelperFunctions::WaveFunction(x, 0.25f + 4 * pi, zero.water, false),
                1e-5f);
    EXPECT_GT(
        std::fabs(TidecraftHelperFunctions::WaveFunction(x, 0.25f, tilted.water, false) -
                  TidecraftHelperFunctions::WaveFunction(x, 0.25f + 4 * pi, tilted.water, false)),
        1e-3f);
  }
}

TEST(WaveFunction, OnlyTheBodysOriginCounts) {
  WaveParams w{0.6f, 0.8f, 1.0f, 1.0f, 0.5f, 0.4f, 3, 30};
  WaterScene plain(w), turned(w), moved(w);
  plain.water->setPosition({2, 1, 3});
  turned.water->setPosition({2, 1, 3});
  turned.water->setRotation(eng::Quat::euler(20, 75, -10));
  turned.water->setLocalScale({3, 0.5f, 7});
  moved.water->setPosition({2 + 8, 1, 3 - 4});
  for (WaterScene* s : {&plain, &turned, &moved}) {
    s->camera->setPosition({0, 5, -10});
    s->setTime(6);
  }
  for (float x = -4; x <= 4; x += 1) {
    for (float z = -4; z <= 4; z += 2) {
      for (bool fade : {false, true}) {
        float h = TidecraftHelperFunctions::WaveFunction(x, z, plain.water, fade);
        EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(x, z, turned.water, fade), h);
        // The pattern moves with the body (the fade stays with the camera).
        if (!fade) {
          EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(x + 8, z - 4, moved.water, false), h);
        }
      }
    }
  }
  // Raising the body changes only the distance to the camera.
  float flatBefore = TidecraftHelperFunctions::WaveFunction(1, 1, plain.water, false);
  float fadedBefore = TidecraftHelperFunctions::WaveFunction(1, 1, plain.water, true);
  plain.water->setPosition({2, 4, 3});
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(1, 1, plain.water, false), flatBefore);
  EXPECT_NE(TidecraftHelperFunctions::WaveFunction(1, 1, plain.water, true), fadedBefore);
}

TEST(WaveFunction, ReadsTheMaterialAtEveryCallAndStandsStillAtTimeScaleZero) {
  WaterScene s({0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 6, 40});
  s.setTime(1);
  float before = TidecraftHelperFunctions::WaveFunction(2, 3, s.water, false);
  s.material->setFloat("_Amp", 1.0f);
  EXPECT_NEAR(TidecraftHelperFunctions::WaveFunction(2, 3, s.water, false), 2 * before, 1e-6f);

  s.scene.setTimeScale(0);
  float frozen = TidecraftHelperFunctions::WaveFunction(2, 3, s.water, true);
  for (int i = 0; i < 30; ++i) {
    s.scene.frame(1 / 60.0f);
    EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(2, 3, s.water, true), frozen);
  }
  s.scene.setTimeScale(1);
  s.scene.frame(0.25f);
  EXPECT_NE(TidecraftHelperFunctions::WaveFunction(2, 3, s.water, true), frozen);
}

TEST(WaveFunction, MissingPiecesReadAsFlatOrFull) {
  eng::devlog::Capture captured;
  // No body at all.
  EXPECT_EQ(
      TidecraftHelperFunctions::WaveFunction(1, 1, static_cast<eng::GameObject*>(nullptr), true),
      0.0f);
  // A body with no renderer.
  eng::Scene bare;
  auto& lonely = bare.createObject("Pond");
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(1, 1, &lonely, false), 0.0f);
  // A parameter the material lacks reads as 0: no "_Amp", no waves.
  WaterScene s({0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 6, 40});
  s.material->floats.erase("_Amp");
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(1, 1, s.water, false), 0.0f);
  EXPECT_TRUE(captured.contains("_Amp"));
  // No main camera: fade-out cannot measure, the waves keep their height.
  WaterScene nocam({0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 6, 0.001f});
  nocam.camera->getComponent<eng::Camera>()->setEnabled(false);
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(1, 1, nocam.water, true),
            TidecraftHelperFunctions::WaveFunction(1, 1, nocam.water, false));
  EXPECT_TRUE(captured.contains("no main camera"));
}

TEST(WaveFunction, FadesFromWhicheverCameraIsMainNow) {
  // Waves gone at 10 from the camera.
  WaterScene s({0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 6, 10});
  s.setTime(1);
  s.camera->setPosition({0, 0, 0});
  auto& far = s.scene.createObject("Far Camera");
  far.setPosition({0, 50, 0});
  far.addComponent<eng::Camera>().isMain = false;
  float near = TidecraftHelperFunctions::WaveFunction(0.5f, 0.5f, s.water, true);
  EXPECT_GT(near, 0.0f);
  // The near camera stops being main: the far one takes over and the waves are gone.
  s.camera->getComponent<eng::Camera>()->isMain = false;
  far.getComponent<eng::Camera>()->isMain = true;
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(0.5f, 0.5f, s.water, true), 0.0f);
  // The far one is switched off, the near one is main again.
  far.setActive(false);
  s.camera->getComponent<eng::Camera>()->isMain = true;
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(0.5f, 0.5f, s.water, true), near);
  // Destroyed: no camera, full waves (no fade to measure).
  s.scene.destroy(*s.camera);
  s.scene.flushDestroyed();
  EXPECT_EQ(TidecraftHelperFunctions::WaveFunction(0.5f, 0.5f, s.water, true),
            TidecraftHelperFunctions::WaveFunction(0.5f, 0.5f, s.water, false));
}
