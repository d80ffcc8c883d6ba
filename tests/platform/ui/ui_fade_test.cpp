#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace eng;
using uitest::UiScene;

namespace {

struct Popup : UiScene {
  GameObject& popup = box("systemMesage", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 100});
  Image& image = *popup.getComponent<Image>();
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
};

}  // namespace

TEST(UiFade, LinearInScaledTimeAndFinishesExactlyOnTime) {
  Popup p;
  p.image.fadeAlpha(0, 1.0f);
  EXPECT_TRUE(p.image.fading());
  p.frames(30);
  EXPECT_NEAR(p.image.color.a, 0.5f, 1e-4f);
  p.frames(30);
  EXPECT_EQ(p.image.color.a, 0.0f);
  EXPECT_FALSE(p.image.fading());
  p.frames(5);
  EXPECT_EQ(p.image.color.a, 0.0f);

  // Upwards from the current alpha, at half speed under a 0.5 time scale.
  p.image.color.a = 0.2f;
  p.scene.setTimeScale(0.5f);
  p.image.fadeAlpha(1.0f, 1.0f);
  p.frames(60);
  EXPECT_NEAR(p.image.color.a, 0.6f, 1e-4f);
  p.frames(60);
  EXPECT_EQ(p.image.color.a, 1.0f);
}

TEST(UiFade, StandsStillAtTimeScaleZeroAndGoesOnAfter) {
  Popup p;
  p.image.fadeAlpha(0, 1.0f);
  p.frames(15);
  float at = p.image.color.a;
  EXPECT_NEAR(at, 0.75f, 1e-4f);
  p.scene.setTimeScale(0);
  p.frames(600);
  EXPECT_EQ(p.image.color.a, at);
  EXPECT_TRUE(p.image.fading());
  p.scene.setTimeScale(1);
  p.frames(45);
  EXPECT_EQ(p.image.color.a, 0.0f);
}

TEST(UiFade, ANewColourOrFadeMidwayStillEndsOnSchedule) {
  Popup p;
  p.image.fadeAlpha(0, 1.0f);
  p.frames(30);
  // A fresh showing sets the colour opaque while the fade runs: the rest of
  // the fade starts from there and still ends at its time.
  p.image.color = Color::rgba8(255, 255, 255, 255);
  p.frames(15);
  EXPECT_NEAR(p.image.color.a, 0.5f, 1e-4f);
  p.frames(15);
  EXPECT_EQ(p.image.color.a, 0.0f);

  // A new fade replaces a running one.
  p.image.color.a = 1;
  p.image.fadeAlpha(0, 1.0f);
  p.frames(30);
  p.image.fadeAlpha(1, 0.5f);
  p.frames(30);
  EXPECT_EQ(p.image.color.a, 1.0f);
  // Zero seconds sets it at once.
  p.image.fadeAlpha(0.25f, 0);
  EXPECT_EQ(p.image.color.a, 0.25f);
  EXPECT_FALSE(p.image.fading());
}

TEST(UiFade, GoesOnWhileHiddenAndForgetsDestroyedGraphics) {
  Popup p;
  GameObject& label = p.box("label", &p.popup, {0.5f, 0.5f}, {0, 0}, {300, 40});
  Image& labelImage = *label.getComponent<Image>();
  p.image.fadeAlpha(0, 1.0f);
  labelImage.fadeAlpha(0, 1.0f);
  p.frames(30);
  p.popup.setActive(false);
  p.scene.destroy(label);
  p.frames(30);
  EXPECT_EQ(p.image.color.a, 0.0f);
  // Shown again with an opaque colour, it stays opaque.
  p.image.color.a = 1;
  p.popup.setActive(true);
  p.frames(30);
  EXPECT_EQ(p.image.color.a, 1.0f);
}
