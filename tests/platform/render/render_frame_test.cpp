// Frames drawn in a real window (SDL's offscreen driver unless a display is
// set) and checked for what must be where: not pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/device/file_screen_capture.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/render/texture.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"
#include "support/files.h"
#include "support/gl.h"
#include "support/source_assets.h"

using namespace eng;
using support::Px;

namespace {

constexpr int kW = 640, kH = 360;

class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    support::useSourceAssets();
    std::string err;
    window_ = support::openTestWindow(kW, kH, &err).release();
    ASSERT_NE(window_, nullptr) << err;
    support::GlDriverScope driver;
    renderer_ = new std::shared_ptr<GlRenderer>(GlRenderer::create({}, &err));
    ASSERT_NE(*renderer_, nullptr) << err;
  }
  static void TearDownTestSuite() {
    delete renderer_;
    delete window_;
  }

  void SetUp() override {
    ASSERT_NE(window_, nullptr);
    ui = &UiSystem::install(scene);
    scene.addSystem(*renderer_);
    ui->setScreenSize(window_->width(), window_->height());
    (*renderer_)->setViewport(window_->width(), window_->height());
    GameObject& cam = scene.createObject("Main Camera");
    cam.setPosition({0, 0, -10});
    camera = &cam.addComponent<Camera>();
    camera->clearColor = {0, 0, 0, 1};
    GameObject& sun = scene.createObject("Sun");
    sun.setRotation(Quat::lookRotation({0, 0, 1}));
    sun.addComponent<DirectionalLight>().color = {1, 1, 1, 1};
    RenderSettings::of(scene).ambient = {0.3f, 0.3f, 0.3f, 1};
  }

  GameObject& box(const char* name, Vec3 at, Vec3 size, Color c) {
    GameObject& o = scene.createObject(name);
    o.setPosition(at);
    auto& mr = o.addComponent<MeshRenderer>();
    mr.mesh = meshes::box(size);
    mr.material = makeMaterial("Diffuse", c);
    return o;
  }
  GameObject& image(const char* name, Vec2 anchor, Vec2 pos, Vec2 size, Color c,
                    const char* sprite = "") {
    GameObject& o = scene.createObject(name);
    o.addComponent<RectTransform>().place(anchor, pos, size);
    auto& im = o.addComponent<Image>();
    im.color = c;
    im.sprite = sprite;
    return o;
  }

  void draw() {
    scene.frame(1.0f / 60);
    shot =
        support::grab(**renderer_, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    w = shot.w;
    h = shot.h;
  }
  Px at(float fx, float fy) const { return shot.atFraction(fx, fy); }
  Px atPx(Vec2 p) const { return at(p.x / static_cast<float>(w), p.y / static_cast<float>(h)); }
  static bool reddish(Px p) { return p.r > 60 && p.g < 40 && p.b < 40; }
  static bool dark(Px p) { return p.r < 20 && p.g < 20 && p.b < 20; }

  static Window* window_;
  static std::shared_ptr<GlRenderer>* renderer_;
  Scene scene;
  UiSystem* ui = nullptr;
  Camera* camera = nullptr;
  support::Shot shot;
  int w = 0, h = 0;
};
Window* Frame::window_ = nullptr;
std::shared_ptr<GlRenderer>* Frame::renderer_ = nullptr;

TEST_F(Frame, BoxLandsWhereTheCameraProjectsIt) {
  struct Case {
    const char* what;
    bool ortho;
    Vec3 at;
    float expectX;  // fraction of the width where the box centre lands
    float fitAspect = 0;
  } cases[] = {
      {"perspective, centre", false, {0, 0, 0}, 0.5f},
      // tan(25 deg) * 10 m = 4.663 m half height; aspect 16:9.
      {"perspective, right", false, {4, 0, 0}, 0.5f + 0.5f * 4 / (4.663f * 16 / 9)},
      {"orthographic, left", true, {-3, 0, 0}, 0.5f - 0.5f * 3 / (5.0f * 16 / 9)},
      // Kept to the width of a 32:9 picture, the 16:9 window sees twice as far sideways.
      {"perspective, fitted to a wider shape",
       false,
       {4, 0, 0},
       0.5f + 0.5f * 4 / (4.663f * 32 / 9),
       32.0f / 9},
      {"perspective, wider than its fitted shape",
       false,
       {4, 0, 0},
       0.5f + 0.5f * 4 / (4.663f * 16 / 9),
       4.0f / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera->fitAspect = c.fitAspect;
    camera->orthographic = c.ortho;
    camera->orthographicSize = 5;
    GameObject& b = box("Box", c.at, {1, 1, 1}, {1, 0, 0, 1});
    draw();
    EXPECT_TRUE(reddish(at(c.expectX, 0.5f))) << "box centre";
    // The projection the tests and tools use agrees with what was drawn.
    Vec2 s;
    ASSERT_TRUE(camera->worldToScreen(c.at, w, h, &s));
    EXPECT_NEAR(s.x / static_cast<float>(w), c.expectX, 0.002f);
    EXPECT_NEAR(s.y / static_cast<float>(h), 0.5f, 0.002f);
    EXPECT_TRUE(dark(at(c.expectX, 0.1f))) << "above the box is the clear colour";
    // Left-handed: +x is to the right on screen.
    EXPECT_TRUE(dark(at(1 - c.expectX, 0.5f)) || std::abs(c.expectX - 0.5f) < 0.01f)
        << "mirror side empty";
    scene.destroy(b);
    scene.flushDestroyed();
  }
}

TEST_F(Frame, NearClipFogSkyAndTheSideFacingTheLight) {
  box("Near", {0, 0, -9.4f}, {0.4f, 0.4f, 0.4f}, {1, 0, 0, 1});
  camera->nearClip = 1;
  draw();
  EXPECT_TRUE(dark(at(0.5f, 0.5f))) << "a box 0.6 m in front of a 1 m near plane is clipped";
  camera->nearClip = 0.1f;
  draw();
  EXPECT_TRUE(reddish(at(0.5f, 0.5f))) << "and shows with a shorter near plane";

  RenderSettings& rs = RenderSettings::of(scene);
  rs.fog = true;
  rs.fogColor = {0, 1, 0, 1};
  rs.fogDensity = 5;
  draw();
  Px fogged = at(0.5f, 0.5f);
  EXPECT_GT(fogged.g, 200) << "dense fog takes the fog colour";
  EXPECT_LT(fogged.r, 60);
  rs.fog = false;

  rs.skybox = makeMaterial("Skybox / Gradient", {0.1f, 0.2f, 0.9f, 1});
  rs.skybox->setFloat("_HorizonR", 0.9f);
  rs.skybox->setFloat("_HorizonG", 0.9f);
  rs.skybox->setFloat("_HorizonB", 0.9f);
  draw();
  Px top = at(0.05f, 0.02f), bottom = at(0.05f, 0.98f);
  EXPECT_GT(top.b, top.r + 100) << "zenith colour at the top";
  EXPECT_GT(bottom.r, 190) << "horizon colour at the bottom";
  rs.skybox = makeMaterial("Diffuse", {0.5f, 0, 0.5f, 1});
  draw();
  Px flat = at(0.05f, 0.5f);
  EXPECT_NEAR(flat.r, 128, 3);
  EXPECT_NEAR(flat.b, 128, 3);
  EXPECT_LT(flat.g, 5) << "a plain sky material is a flat background";
}

// Flat faces take their light from their vertices, round ones per pixel:
// both light the side that faces the camera, also from inside a box.
TEST_F(Frame, FlatAndRoundShapesAreLitOnTheSideTheCameraSees) {
  // The light travels along +z, away from the camera: a face turned to the
  // camera takes all of it (ambient 0.3 + 1), one turned away only ambient.
  GameObject& room = box("Room", {0, 0, -10}, {30, 30, 30}, {1, 0, 0, 1});
  draw();
  EXPECT_GT(at(0.5f, 0.5f).r, 240) << "the far wall seen from inside, lit on its inner side";
  scene.destroy(room);
  scene.flushDestroyed();

  GameObject& log = scene.createObject("Log");
  log.setRotation(Quat::euler(0, 90, 0));  // its length along the view: an end-on disc
  auto& mr = log.addComponent<MeshRenderer>();
  mr.mesh = meshes::cylinder(1.5f, 2, 16);
  mr.material = makeMaterial("Diffuse", {1, 0, 0, 1});
  box("Wall", {0, 0, 3}, {30, 30, 0.1f}, {0, 1, 0, 1});
  draw();
  EXPECT_GT(at(0.5f, 0.5f).r, 240) << "the log's end cap faces the camera";
  const Px wall = at(0.05f, 0.5f);
  EXPECT_GT(wall.g, 240) << "so does the wall behind it";
  EXPECT_LT(wall.r, 10);
}

// At a render scale below one the world is drawn into a smaller picture and
// stretched over the window, its edges soft; the UI on top stays sharp.
TEST_F(Frame, ARenderScaleDrawsTheWorldSmallerAndTheUiAtFullSize) {
  camera->orthographic = true;
  camera->orthographicSize = 5;
  box("Box", {0, 0, 0}, {4, 4, 1}, {1, 0, 0, 1}).setRotation(Quat::euler(0, 0, 30));
  GameObject& blue = image("Blue", {0, 0}, {100, 100}, {101, 61}, {0, 0, 1, 1});
  // Pixels at the box's slanted edges that are neither the clear colour nor
  // the box's own: the blur of scaling up.
  auto blurred = [&] {
    const Px face = at(0.5f, 0.5f);
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x) {
        Px p = shot.at({x + 0.5f, y + 0.5f});
        if (!dark(p) && std::abs(p.r - face.r) > 12) ++n;
      }
    return n;
  };
  struct Case {
    float scale;
    int sceneW, sceneH;
  } cases[] = {{1.0f, kW, kH}, {0.5f, kW / 2, kH / 2}, {0.7f, 448, 252}, {0.2f, kW / 2, kH / 2}};
  int sharpEdges = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    (*renderer_)->setRenderScale(c.scale);
    draw();
    (*renderer_)->setRenderScale(1);
    EXPECT_EQ((*renderer_)->lastFrame().sceneWidth, c.sceneW) << "below the least, the least";
    EXPECT_EQ((*renderer_)->lastFrame().sceneHeight, c.sceneH);
    EXPECT_EQ(w, kW) << "the frame still fills the window";
    EXPECT_TRUE(reddish(at(0.5f, 0.5f)));
    if (c.scale == 1.0f)
      sharpEdges = blurred();
    else
      EXPECT_GT(blurred(), sharpEdges + 100);
    // The UI's rectangle ends on its own pixels, scaled or not.
    Rect r = ui->rectOf(blue);
    for (Vec2 inside : {Vec2{r.x + 0.5f, r.y + 0.5f}, Vec2{r.x + r.w - 0.5f, r.y + r.h - 0.5f}})
      EXPECT_EQ(shot.at(inside).b, 255);
    for (Vec2 outside : {Vec2{r.x - 0.5f, r.y + 0.5f}, Vec2{r.x + r.w + 0.5f, r.y + r.h - 0.5f}})
      EXPECT_TRUE(dark(shot.at(outside)));
  }
}

TEST_F(Frame, UiImagesTextsAndDisabledButtonsOnTop) {
  box("Box", {0, 0, 0}, {3, 3, 1}, {1, 0, 0, 1});
  // Over the box: a blue plain image at the centre.
  GameObject& blue = image("Blue", {0.5f, 0.5f}, {0, 0}, {200, 200}, {0, 0, 1, 1});
  GameObject& gas = image("b_gas", {1, 0}, {-150, 150}, {200, 200}, {0.2f, 0.8f, 0.2f, 1}, "pedal");
  GameObject& off = image("Off", {0, 0}, {150, 150}, {200, 200}, {0.2f, 0.8f, 0.2f, 1}, "panel");
  off.addComponent<Button>().interactable = false;
  GameObject& label = image("Label", {0, 1}, {200, -100}, {360, 120}, {0, 0, 0, 1}, "panel");
  GameObject& txt = scene.createObject("Text", &label);
  txt.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
  auto& t = txt.addComponent<Text>();
  t.text = "Уровень 5";
  t.fontSize = 60;
  t.color = {1, 1, 1, 1};
  draw();

  EXPECT_EQ(atPx(ui->rectOf(blue).center()).b, 255);
  EXPECT_LT(atPx(ui->rectOf(blue).center()).r, 5) << "the UI covers the scene";
  Rect g = ui->rectOf(gas);
  Px pedal = atPx(g.center());
  EXPECT_GT(pedal.g, 100);
  EXPECT_TRUE(dark(atPx({g.x - 3, g.center().y}))) << "nothing outside the pedal's rectangle";
  Px grey = atPx(ui->rectOf(off).center());
  EXPECT_LT(std::abs(grey.r - grey.g), 30) << "a disabled button is drawn grey";

  // The text is there: bright pixels inside the label, none in its corners.
  Rect lr = ui->rectOf(label);
  int bright = 0;
  for (float y = lr.y; y < lr.y + lr.h; y += 1)
    for (float x = lr.x; x < lr.x + lr.w; x += 1)
      if (atPx({x, y}).r > 200) ++bright;
  EXPECT_GT(bright, 100);
  EXPECT_LT(atPx({lr.x + 3, lr.y + lr.h * 0.5f}).r, 40) << "left margin of a centred label";
}

// A yellow text on a white plate (a notice) is readable by its dark rim; with
// the rim off the plate shows no dark pixel at all.
TEST_F(Frame, TextsWearADarkRimUnlessTheirOutlineIsOff) {
  GameObject& rimmed = image("Rimmed", {0.5f, 1}, {0, -150}, {600, 160}, {1, 1, 1, 1});
  GameObject& bare = image("Bare", {0.5f, 0}, {0, 150}, {600, 160}, {1, 1, 1, 1});
  for (GameObject* plate : {&rimmed, &bare}) {
    GameObject& txt = scene.createObject("Text", plate);
    txt.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
    auto& t = txt.addComponent<Text>();
    t.text = "Turn On Yhe INTERNET!";
    t.fontSize = 48;
    t.color = Color::rgba8(241, 255, 0);
    if (plate == &bare) t.outline.a = 0;
  }
  draw();
  auto darkIn = [&](GameObject& plate) {
    Rect r = ui->rectOf(plate);
    int n = 0;
    for (float y = r.y + 2; y < r.y + r.h - 2; y += 1)
      for (float x = r.x + 2; x < r.x + r.w - 2; x += 1) {
        Px p = atPx({x, y});
        if (p.r < 90 && p.g < 90 && p.b < 90) ++n;
      }
    return n;
  };
  EXPECT_GT(darkIn(rimmed), 300);
  EXPECT_EQ(darkIn(bare), 0);
}

TEST_F(Frame, MirrorCameraDrawsIntoItsWidget) {
  box("Box", {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
  GameObject& frameObj =
      image("Mirror", {0.5f, 1}, {0, -45}, {240, 90}, {0.3f, 0.3f, 0.3f, 1}, "frame");
  GameObject& m = scene.createObject("Mirror Camera");
  // From above, looking down at the box: it fills the centre of the widget.
  m.setPosition({0, 1.6f, 0});
  m.setRotation(Quat::lookRotation({0, -1, 0}, {0, 0, 1}));
  auto& mc = m.addComponent<Camera>();
  mc.isMain = false;
  mc.clearColor = {0, 0, 1, 1};
  mc.viewportWidget = frameObj.ref();
  draw();
  Rect r = ui->rectOf(frameObj);
  EXPECT_TRUE((*renderer_)->lastFrame().mirror);
  EXPECT_TRUE(reddish(atPx(r.center()))) << "the box seen from above";
  Px side = atPx({r.x + r.w * 0.1f, r.center().y});
  EXPECT_GT(side.b, 200) << "the mirror's own clear colour around it";
  EXPECT_TRUE(reddish(at(0.5f, 0.5f))) << "the main view is still drawn";
}

// A mesh whose box lies wholly outside the view is not sent at all; one that
// reaches into it from outside is, and so is one edited into the view.
TEST_F(Frame, OnlyMeshesThatCanShowAreDrawn) {
  // The camera at z -10 sees about 8.3 x 4.7 m at z 0.
  struct Case {
    const char* what;
    Vec3 at, size;
    bool drawn;
    Vec2 probe = {-1, -1};  // a fraction of the screen it must colour, if any
  } cases[] = {
      {"in the middle", {0, 0, 0}, {1, 1, 1}, true, {0.5f, 0.5f}},
      {"far to the left", {-20, 0, 0}, {1, 1, 1}, false},
      {"above", {0, 12, 0}, {1, 1, 1}, false},
      {"behind the eye", {0, 0, -14}, {1, 1, 1}, false},
      {"past the far plane", {0, 0, 2500}, {1, 1, 1}, false},
      {"centred off screen, reaching in", {-14, 0, 0}, {22, 1, 1}, true, {0.1f, 0.5f}},
      {"round the eye", {0, 0, -10}, {30, 30, 30}, true, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& b = box("Box", c.at, c.size, {1, 0, 0, 1});
    draw();
    EXPECT_EQ((*renderer_)->lastFrame().meshDraws, c.drawn ? 1 : 0);
    if (c.probe.x >= 0) {
      EXPECT_TRUE(reddish(at(c.probe.x, c.probe.y)));
    }
    scene.destroy(b);
    scene.flushDestroyed();
  }

  // Turned and stretched by its object, the box counts as placed.
  GameObject& turned = box("Turned", {6, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
  turned.setLocalScale({1, 1, 8});
  turned.setRotation(Quat::euler(0, 90, 0));
  draw();
  EXPECT_EQ((*renderer_)->lastFrame().meshDraws, 1) << "its long side reaches into the view";
  scene.destroy(turned);
  scene.flushDestroyed();

  // Waves lift a sheet out of its own box: it is drawn wherever it lies.
  GameObject& sea = box("Sea", {0, -8, 0}, {4, 0.1f, 4}, {0, 0, 1, 0.5f});
  sea.getComponent<MeshRenderer>()->material = makeMaterial("Tidecraft / Waves", {0, 0, 1, 0.5f});
  draw();
  EXPECT_EQ((*renderer_)->lastFrame().meshDraws, 1) << "a waved sheet below the view";
  scene.destroy(sea);
  scene.flushDestroyed();

  GameObject& edited = box("Edited", {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
  auto& mesh = *edited.getComponent<MeshRenderer>()->mesh;
  for (Vec3& p : mesh.positions) p.x += 30;
  ++mesh.revision;
  draw();
  EXPECT_EQ((*renderer_)->lastFrame().meshDraws, 0) << "moved out of the view";
  for (Vec3& p : mesh.positions) p.x -= 30;
  ++mesh.revision;
  draw();
  EXPECT_EQ((*renderer_)->lastFrame().meshDraws, 1) << "and back into it";
  EXPECT_TRUE(reddish(at(0.5f, 0.5f)));
}

TEST_F(Frame, TexturesTransparencyAndEditedMeshesShowAsTheyAre) {
  // A texture built pixel by pixel: left half green, right half blue.
  auto tex = std::make_shared<Texture2D>(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tex->SetPixel(x, y, x < 4 ? Color{0, 1, 0, 1} : Color{0, 0, 1, 1});
  tex->Apply();
  registerTextureResource("test_halves", tex);
  GameObject& q = scene.createObject("Quad");
  q.setPosition({0, 0, 0});
  auto& mr = q.addComponent<MeshRenderer>();
  mr.mesh = meshes::quad({6, 3});
  mr.material = makeMaterial("Unlit", {1, 1, 1, 1});
  mr.material->texture = "test_halves";
  draw();
  Px left = at(0.42f, 0.5f), right = at(0.58f, 0.5f);
  EXPECT_GT(left.g, 200);
  EXPECT_LT(left.b, 40);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.g, 40);

  // A pixel edit shows once applied (a new revision uploads again).
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, {1, 0, 0, 1});
  tex->Apply();
  draw();
  EXPECT_TRUE(reddish(at(0.42f, 0.5f)));

  // A half-transparent material over it blends, drawn after the opaque ones.
  GameObject& glass = box("Glass", {0, 0, -2}, {4, 1, 0.1f}, {1, 1, 1, 0.5f});
  glass.getComponent<MeshRenderer>()->material = makeMaterial("Unlit", {1, 1, 1, 0.5f});
  draw();
  Px blended = at(0.42f, 0.5f);
  EXPECT_GT(blended.r, 220);
  EXPECT_NEAR(blended.g, 128, 12) << "half white over red";
  scene.destroy(glass);
  scene.flushDestroyed();

  // A mesh edited in place (water, skid marks) shows its new shape after a revision bump.
  MeshRef m = mr.mesh;
  for (Vec3& p : m->positions) p.x += 2.5f;
  ++m->revision;
  draw();
  EXPECT_TRUE(dark(at(0.3f, 0.5f))) << "moved away from the left";
  EXPECT_FALSE(dark(at(0.75f, 0.5f))) << "and arrived on the right";
  forgetTextureResources();
}

// Materials with and without a texture, in a scene with and without fog,
// take their own builds of a shader: one material switching between them
// shows each time as it should, with both shaders and side by side.
TEST_F(Frame, AMaterialShowsItsTextureOrItsColourAsItHasOneOrNot) {
  auto tex = std::make_shared<Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, {0, 0, 1, 1});
  tex->Apply();
  registerTextureResource("test_blue", tex);
  for (const char* shader : {"Unlit", "Diffuse"}) {
    SCOPED_TRACE(shader);
    GameObject& q = scene.createObject("Quad");
    auto& mr = q.addComponent<MeshRenderer>();
    mr.mesh = meshes::quad({3, 3});
    mr.material = makeMaterial(shader, {1, 0, 0, 1});
    GameObject& other = box("Beside", {3, 0, 0}, {2, 2, 0.1f}, {1, 0, 0, 1});
    other.getComponent<MeshRenderer>()->material = makeMaterial(shader, {1, 1, 1, 1});
    other.getComponent<MeshRenderer>()->material->texture = "test_blue";
    draw();
    EXPECT_TRUE(reddish(at(0.5f, 0.5f))) << "no texture: its colour";
    EXPECT_GT(at(0.72f, 0.5f).b, 60) << "the textured one beside it";
    mr.material->color = {1, 1, 1, 1};
    mr.material->texture = "test_blue";
    draw();
    EXPECT_GT(at(0.5f, 0.5f).b, 60);
    EXPECT_LT(at(0.5f, 0.5f).r, 40) << "its texture now";
    mr.material->texture.clear();
    mr.material->color = {1, 0, 0, 1};
    draw();
    EXPECT_TRUE(reddish(at(0.5f, 0.5f))) << "and its colour again";
    RenderSettings& rs = RenderSettings::of(scene);
    rs.fog = true;
    rs.fogColor = {0, 1, 0, 1};
    rs.fogDensity = 5;
    draw();
    EXPECT_GT(at(0.5f, 0.5f).g, 200) << "fog over the plain one";
    EXPECT_GT(at(0.72f, 0.5f).g, 200) << "and over the textured one";
    rs.fog = false;
    draw();
    EXPECT_TRUE(reddish(at(0.5f, 0.5f))) << "no fog once the scene has none";
    EXPECT_GT(at(0.72f, 0.5f).b, 60);
    scene.destroy(q);
    scene.destroy(other);
    scene.flushDestroyed();
  }
  forgetTextureResources();

  // Water takes the fog the same way.
  GameObject& sea = box("Sea", {0, 0, 0}, {4, 4, 0.1f}, {1, 0, 0, 1});
  sea.getComponent<MeshRenderer>()->material = makeMaterial("Tidecraft / Flat", {1, 0, 0, 1});
  RenderSettings& rs = RenderSettings::of(scene);
  rs.fog = true;
  rs.fogColor = {0, 0, 1, 1};
  rs.fogDensity = 5;
  draw();
  EXPECT_LT(at(0.5f, 0.5f).r, 60) << "fogged water";
  rs.fog = false;
  draw();
  EXPECT_GT(at(0.5f, 0.5f).r, 200) << "water without fog";
}

TEST_F(Frame, LensFlaresFollowTheirSwitch) {
  GameObject& sun = scene.createObject("FlareSun");
  sun.setPosition({-3, 2, 40});
  auto& flare = sun.addComponent<LensFlare>();
  flare.color = {1, 0.9f, 0.6f, 1};
  draw();
  Vec2 s;
  ASSERT_TRUE(camera->worldToScreen(sun.position(), w, h, &s));
  EXPECT_EQ((*renderer_)->lastFrame().flares, 1);
  Px glow = atPx(s);
  EXPECT_GT(glow.r, 80) << "a glow where the sun is";
  // Ghosts along the line through the centre of the frame.
  Vec2 centre{static_cast<float>(w) / 2, static_cast<float>(h) / 2};
  Px ghost = atPx(s + (centre - s) * 1.7f);
  EXPECT_GT(ghost.r + ghost.g + ghost.b, 30);

  // Behind a hill it fades away; out again it comes back.
  GameObject& hill = box("Hill", {-3, 2, 20}, {4, 4, 1}, {0.2f, 0.5f, 0.2f, 1});
  for (int i = 0; i < 30; ++i) draw();
  EXPECT_EQ((*renderer_)->lastFrame().flares, 0) << "covered sun, no flare";
  Vec2 hs;
  ASSERT_TRUE(camera->worldToScreen(hill.position(), w, h, &hs));
  Px cover = atPx(hs);
  EXPECT_LT(cover.r, cover.g) << "the hill shows plain, no glow over it";
  scene.destroy(hill);
  scene.flushDestroyed();
  for (int i = 0; i < 30; ++i) draw();
  EXPECT_EQ((*renderer_)->lastFrame().flares, 1);

  flare.setEnabled(false);
  draw();
  EXPECT_EQ((*renderer_)->lastFrame().flares, 0);
  EXPECT_TRUE(dark(atPx(s))) << "switched off: nothing drawn";
}

// Frames sent back to back, never read back: each waits for the one before
// the last, so the driver's queue (and the memory it holds) stays bounded.
TEST_F(Frame, NoMoreThanTwoFramesAreEverInFlight) {
  for (int i = 0; i < 20; ++i)
    box("Box", {static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 0}, {1, 1, 1},
        {1, 0, 0, 1});
  int most = 0;
  for (int i = 0; i < 40; ++i) {
    scene.frame(1.0f / 60);
    most = std::max(most, (*renderer_)->lastFrame().framesInFlight);
  }
  EXPECT_GE(most, 1);
  EXPECT_LE(most, kFramesInFlight);
  EXPECT_EQ(kFramesInFlight, 2);
}

// A UI that covers the screen with opaque bands (the map above the banner
// strip) hides the world: it is not drawn, and a covered frame that would
// come out as the last one is not drawn at all, until something changes.
TEST_F(Frame, ACoveredScreenDrawsOnlyWhatShowsAndOnlyWhenItChanges) {
  box("World", {0, 0, 0}, {2, 2, 2}, {1, 0, 0, 1});
  GameObject& map = image("Map", {0.5f, 0.5f}, {0, 0}, {0, 0}, {0.1f, 0.2f, 0.6f, 1});
  map.getComponent<RectTransform>()->stretch({0, 0.2f}, {1, 1});
  GameObject& strip = image("Strip", {0.5f, 0.5f}, {0, 0}, {0, 0}, {0.9f, 0.9f, 0.9f, 1});
  strip.getComponent<RectTransform>()->stretch({0, 0}, {1, 0.2f});
  auto& stats = (*renderer_)->lastFrame();
  draw();
  EXPECT_TRUE(stats.covered);
  EXPECT_EQ(stats.meshDraws, 0);
  EXPECT_TRUE(stats.drawn);
  EXPECT_GT(at(0.5f, 0.4f).b, 120) << "the map, not the red box under it";
  EXPECT_GT(at(0.5f, 0.9f).g, 200) << "the strip";

  struct Step {
    const char* what;
    std::function<void()> change;
    bool drawn;
  };
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"still nothing", [] {}, false},
      {"the map's colour", [&] { map.getComponent<Image>()->color.g = 0.3f; }, true},
      {"unchanged again", [] {}, false},
      {"a text over it",
       [&] {
         image("Label", {0.5f, 0.5f}, {0, 0}, {100, 40}, {1, 1, 0, 1}, "panel");
       },
       true},
      {"the window lost its content", [&] { (*renderer_)->redrawNextFrame(); }, true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    scene.frame(1.0f / 60);
    EXPECT_EQ(stats.drawn, st.drawn);
  }
  // A capture is always of a drawn frame.
  const support::TempDir dir("render-covered-capture");
  auto cap = std::make_shared<FileScreenCapture>(dir.path(), true);
  scene.setService<ScreenCapture>(cap);
  cap->capture("Covered");
  scene.frame(1.0f / 60);
  EXPECT_TRUE(stats.drawn);
  EXPECT_FALSE((*renderer_)->written().empty());

  // A gap between the bands, or a see-through band, shows the world again.
  strip.getComponent<RectTransform>()->stretch({0, 0}, {1, 0.1f});
  draw();
  EXPECT_FALSE(stats.covered);
  EXPECT_GT(stats.meshDraws, 0);
  strip.getComponent<RectTransform>()->stretch({0, 0}, {1, 0.2f});
  map.getComponent<Image>()->color.a = 0.9f;
  draw();
  EXPECT_FALSE(stats.covered);
  EXPECT_TRUE(stats.drawn);
}

TEST_F(Frame, ScreenCaptureWritesThePngItWasAsked) {
  const support::TempDir dir("render-capture");
  auto cap = std::make_shared<FileScreenCapture>(dir.path(), true);
  scene.setService<ScreenCapture>(cap);
  box("Box", {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
  scene.service<ScreenCapture>()->capture("ScreenShot1");
  draw();
  ASSERT_FALSE((*renderer_)->written().empty());
  std::filesystem::path file = (*renderer_)->written().back();
  EXPECT_EQ(file, dir / "screenshots" / "ScreenShot1");
  std::ifstream in(file, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

}  // namespace
