#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ui_fixture.h"

using namespace eng;
using uitest::UiScene;

namespace {

void expectRect(const Rect& got, const Rect& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.x, want.x, 0.01f);
  EXPECT_NEAR(got.y, want.y, 0.01f);
  EXPECT_NEAR(got.w, want.w, 0.01f);
  EXPECT_NEAR(got.h, want.h, 0.01f);
}

// A HUD-like canvas: a pedal in the bottom-right corner, a label in the top
// left, a centred panel with a child inset 10 reference pixels on each side.
struct Hud : UiScene {
  GameObject& pedal = box("pedal", nullptr, {1, 0}, {-120, 120}, {200, 200});
  GameObject& label = box("label", nullptr, {0, 1}, {20, -20}, {200, 50}, {0, 1});
  GameObject& panel = box("panel", nullptr, {0.5f, 0.5f}, {0, 0}, {400, 300});
  GameObject& inner = [this]() -> GameObject& {
    GameObject& o = box("inner", &panel, {}, {}, {});
    o.getComponent<RectTransform>()->stretch({0, 0}, {1, 1}, {10, 10}, {-10, -10});
    return o;
  }();
};

}  // namespace

TEST(UiLayout, AnchorsFollowTheScreenAndSizesTheReferenceScale) {
  struct Case {
    int w, h;
    Rect pedal, label, panel, inner;
  };
  const Case cases[] = {
      // Reference screen: scale 1.
      {1280,
       720,
       {1060, 500, 200, 200},
       {20, 20, 200, 50},
       {440, 210, 400, 300},
       {450, 220, 380, 280}},
      // Phone landscape: scale min(1.875, 1.5) = 1.5, corners stay corners.
      {2400,
       1080,
       {2070, 750, 300, 300},
       {30, 30, 300, 75},
       {900, 315, 600, 450},
       {915, 330, 570, 420}},
      // 4:3: scale min(0.8, 1.067) = 0.8.
      {1024,
       768,
       {848, 592, 160, 160},
       {16, 16, 160, 40},
       {352, 264, 320, 240},
       {360, 272, 304, 224}},
  };
  for (const Case& c : cases) {
    Hud hud;
    hud.ui.setScreenSize(c.w, c.h);
    std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    expectRect(hud.ui.rectOf(hud.pedal), c.pedal, "pedal " + at);
    expectRect(hud.ui.rectOf(hud.label), c.label, "label " + at);
    expectRect(hud.ui.rectOf(hud.panel), c.panel, "panel " + at);
    expectRect(hud.ui.rectOf(hud.inner), c.inner, "inner " + at);

    // Hits land where the rectangles are: the child over its parent, the
    // parent around it, nothing just outside the pedal's corner.
    EXPECT_EQ(hud.ui.hit(hud.centre(hud.pedal)), &hud.pedal) << at;
    EXPECT_EQ(hud.ui.hit(hud.centre(hud.inner)), &hud.inner) << at;
    Rect p = hud.ui.rectOf(hud.panel);
    EXPECT_EQ(hud.ui.hit({p.x + 1, p.y + 1}), &hud.panel) << at;
    Rect pd = hud.ui.rectOf(hud.pedal);
    EXPECT_EQ(hud.ui.hit({pd.x - 1, pd.y - 1}), nullptr) << at;
    EXPECT_EQ(hud.ui.hit({pd.x + pd.w, pd.y + 1}), nullptr) << at;  // right edge is outside
  }
}

// An upright canvas lays out by the portrait reference (720x1280): objects
// with a narrow placement take it, the others keep theirs at that scale, and
// a square or wide canvas is not narrow.
TEST(UiLayout, AnUprightCanvasTakesTheNarrowPlacementsAndScale) {
  struct Case {
    int w, h;
    bool narrow;
    float scale;
    Rect pedal, label;
  };
  const Case cases[] = {
      // Landscape: the ordinary placement at the landscape scale.
      {1280, 720, false, 1, {1060, 500, 200, 200}, {20, 20, 200, 50}},
      // Square: still the landscape layout, scale min(1.0, 1.78) = 1.
      {1280, 1280, false, 1, {1060, 1060, 200, 200}, {20, 20, 200, 50}},
      // The portrait reference itself: scale 1, the pedal's narrow placement
      // (a 240 box 140 in from the corner), the label's own placement.
      {720, 1280, true, 1, {460, 1020, 240, 240}, {20, 20, 200, 50}},
      // A small phone: scale min(390 / 720, 844 / 1280) = 0.5417.
      {390,
       844,
       true,
       390.0f / 720,
       {390 - 260 * 390.0f / 720, 844 - 260 * 390.0f / 720, 240 * 390.0f / 720, 240 * 390.0f / 720},
       {20 * 390.0f / 720, 20 * 390.0f / 720, 200 * 390.0f / 720, 50 * 390.0f / 720}},
  };
  for (const Case& c : cases) {
    Hud hud;
    hud.pedal.getComponent<RectTransform>()->placeNarrow({1, 0}, {-140, 140}, {240, 240});
    hud.ui.setScreenSize(c.w, c.h);
    std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_EQ(hud.ui.narrow(), c.narrow) << at;
    EXPECT_NEAR(hud.ui.scale(), c.scale, 1e-4f) << at;
    expectRect(hud.ui.rectOf(hud.pedal), c.pedal, "pedal " + at);
    expectRect(hud.ui.rectOf(hud.label), c.label, "label " + at);
    // Hits follow the placement in force.
    EXPECT_EQ(hud.ui.hit(hud.centre(hud.pedal)), &hud.pedal) << at;
  }
}

TEST(UiLayout, BottomInsetLiftsTheHudClearOfTheBannerStrip) {
  for (auto [w, h, inset] : {std::tuple{1280, 720, 100.0f}, std::tuple{2400, 1080, 150.0f}}) {
    Hud hud;
    // A full-screen background and a banner, both drawn under the HUD.
    GameObject& bg = hud.box("bg", nullptr, {}, {}, {});
    bg.getComponent<RectTransform>()->stretch({0, 0}, {1, 1});
    bg.getComponent<RectTransform>()->order = -2;
    GameObject& banner = hud.box("banner", nullptr, {}, {}, {});
    banner.getComponent<RectTransform>()->order = -1;
    hud.ui.setScreenSize(w, h);
    Rect before = hud.ui.rectOf(hud.pedal);
    hud.ui.setBottomInset(inset);
    // The banner fills the strip below the canvas: reaching down by the
    // inset, in reference pixels.
    banner.getComponent<RectTransform>()->stretch({0, 0}, {1, 0}, {0, -inset / hud.ui.scale()},
                                                  {0, 0});
    Rect after = hud.ui.rectOf(hud.pedal);
    std::string at = std::to_string(w) + "x" + std::to_string(h);

    float canvasH = static_cast<float>(h) - inset;
    EXPECT_FLOAT_EQ(hud.ui.canvasRect().h, canvasH) << at;
    expectRect(hud.ui.rectOf(banner), {0, canvasH, static_cast<float>(w), inset}, "banner " + at);
    EXPECT_LT(after.y, before.y) << at;
    EXPECT_LE(after.y + after.h, canvasH) << at;
    // The corner keeps its margin in canvas terms: 20 reference px from the edges.
    float s = hud.ui.scale();
    EXPECT_NEAR(s, std::min(w / 1280.0f, canvasH / 720.0f), 1e-6) << at;
    EXPECT_NEAR(canvasH - (after.y + after.h), 20 * s, 0.01f) << at;
    EXPECT_NEAR(static_cast<float>(w) - (after.x + after.w), 20 * s, 0.01f) << at;
    // A stretched background fills the canvas only; the strip is the banner's.
    expectRect(hud.ui.rectOf(bg), {0, 0, static_cast<float>(w), canvasH}, "bg " + at);
    EXPECT_EQ(hud.ui.hit({after.center().x, canvasH + 1}), &banner) << at;
    EXPECT_EQ(hud.ui.hit({after.center().x, canvasH - 1}), &bg) << at;
    EXPECT_EQ(hud.ui.hit({after.center().x, static_cast<float>(h)}), nullptr) << at;
  }
}

TEST(UiLayout, DrawOrderAndHitsFollowHierarchyOrderAndRaycastTargets) {
  UiScene u;
  // Created first, but a higher order puts it on top of its sibling.
  GameObject& top = u.box("top", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100});
  top.getComponent<RectTransform>()->order = 5;
  GameObject& under = u.box("under", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 200});
  GameObject& glass = u.box("glass", &under, {0.5f, 0.5f}, {0, 0}, {300, 300});
  glass.getComponent<Image>()->raycastTarget = false;
  GameObject* lastRoot = &u.box("hiddenOver", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50});
  lastRoot->setActive(false);

  std::vector<std::string> drawn;
  for (auto& item : u.ui.drawList()) drawn.push_back(item.object->name());
  EXPECT_EQ(drawn, (std::vector<std::string>{"under", "glass", "top"}));

  Vec2 mid{640, 360};
  EXPECT_EQ(u.ui.hit(mid), &top);
  // Beside the top box the parent wins: its child does not catch the pointer.
  EXPECT_EQ(u.ui.hit({640 + 80, 360}), &under);
  // Outside the parent, only the non-catching child is there.
  EXPECT_EQ(u.ui.hit({640 + 120, 360}), nullptr);
  // Hiding the top box lets the press through to what is below.
  top.setActive(false);
  EXPECT_EQ(u.ui.hit(mid), &under);
  // A switched-off graphic neither draws nor catches.
  under.getComponent<Image>()->setEnabled(false);
  EXPECT_EQ(u.ui.hit(mid), nullptr);
  EXPECT_EQ(u.ui.drawList().size(), 1u);
}

// A world root (no RectTransform) is not UI, however deep: a widget built
// under it is neither drawn, hit nor dumped, while the canvas beside it is.
TEST(UiLayout, NothingUnderAWorldRootIsLaidOutDrawnOrHit) {
  UiScene u;
  GameObject& world = u.scene.createObject("World");
  GameObject& prop = u.scene.createObject("Prop", &world);
  GameObject& stray = u.box("stray", &prop, {0.5f, 0.5f}, {0, 0}, {400, 400});
  GameObject& hud = u.box("hud", nullptr, {0, 0}, {100, 100}, {100, 100});
  auto names = [&] {
    std::vector<std::string> v;
    for (auto& item : u.ui.drawList()) v.push_back(item.object->name());
    return v;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"hud"}));
  EXPECT_EQ(u.ui.hit({640, 360}), nullptr);
  EXPECT_EQ(u.ui.hit(u.centre(hud)), &hud);
  EXPECT_EQ(u.ui.dumpJsonLines().find("stray"), std::string::npos);
  // Given a RectTransform, the same root is UI again.
  world.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
  EXPECT_EQ(u.ui.hit({640, 360}), &stray);

  // Which roots are UI follows the roots as they change between hits: one
  // made since, one put under a world root and back, one freed.
  GameObject& late = u.box("late", nullptr, {1, 1}, {-50, -50}, {100, 100});
  const Vec2 lateAt = u.centre(late), hudAt = u.centre(hud);
  EXPECT_EQ(u.ui.hit(lateAt), &late);
  GameObject& shed = u.scene.createObject("Shed");
  hud.setParent(&shed);
  EXPECT_EQ(u.ui.hit(hudAt), nullptr);
  hud.setParent(nullptr);
  EXPECT_EQ(u.ui.hit(hudAt), &hud);
  u.scene.destroy(late);
  u.scene.flushDestroyed();
  EXPECT_EQ(u.ui.hit(lateAt), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"stray", "hud"}));
}

TEST(UiLayout, DumpListsEveryControlWithRectangleAndFlags) {
  UiScene u;
  u.button("b_gas", nullptr, {1, 0}, {-120, 120}, {200, 200});
  auto& locked = u.button("locked", nullptr, {0, 0}, {120, 120}, {200, 200});
  locked.interactable = false;
  locked.gameObject().getComponent<Image>()->sprite = "lock";
  locked.gameObject().getComponent<Image>()->color.a = 0.5f;
  GameObject& pause = u.scene.createObject("pausePanel");
  pause.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
  u.button("b_resume", &pause, {0.5f, 0.5f}, {0, 0}, {100, 100});
  pause.setActive(false);
  u.button("covered", nullptr, {0.5f, 1}, {0, -100}, {100, 100});
  GameObject& cover = u.box("cover", nullptr, {0.5f, 1}, {0, -100}, {120, 120});
  GameObject& label = u.scene.createObject("level", &cover);
  label.addComponent<RectTransform>().place({0.5f, 0.5f}, {0, 0}, {100, 30});
  label.addComponent<Text>().text = "Уровень 1";
  // A broken byte in data must not end the dump.
  u.box("bad\xC3(", nullptr, {0, 1}, {50, -50}, {10, 10});
  u.scene.createObject("not ui");

  std::map<std::string, nlohmann::json> byName;
  std::istringstream lines(u.ui.dumpJsonLines());
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    byName[j["name"]] = j;
  }
  ASSERT_EQ(byName.size(), 7u);
  auto& gas = byName["b_gas"];
  EXPECT_EQ(gas["kind"], "Button");
  EXPECT_EQ(gas["x"], 1060);
  EXPECT_EQ(gas["y"], 500);
  EXPECT_EQ(gas["w"], 200);
  EXPECT_EQ(gas["h"], 200);
  EXPECT_EQ(gas["shown"], true);
  EXPECT_EQ(gas["responding"], true);
  EXPECT_EQ(byName["locked"]["shown"], true);
  EXPECT_EQ(byName["locked"]["interactable"], false);
  EXPECT_EQ(byName["locked"]["responding"], false);
  EXPECT_EQ(byName["locked"]["sprite"], "lock");
  EXPECT_EQ(byName["locked"]["alpha"], 0.5);
  EXPECT_EQ(gas["alpha"], 1);
  EXPECT_EQ(byName["b_resume"]["shown"], false);
  EXPECT_EQ(byName["b_resume"]["responding"], false);
  EXPECT_EQ(byName["b_resume"]["path"], "pausePanel/b_resume");
  EXPECT_EQ(byName["covered"]["interactable"], true);
  EXPECT_EQ(byName["covered"]["responding"], false);
  EXPECT_EQ(byName["level"]["kind"], "Text");
  EXPECT_EQ(byName["level"]["text"], "Уровень 1");
}

TEST(UiText, DecodesUtf8LatinAndCyrillicAndMarksBrokenBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"Win!", U"Win!"},
      {"Проигрыш :(", U"Проигрыш :("},
      {"Ёж\u20ac\U0001F600", U"Ёж\u20ac\U0001F600"},
      {"a\xD0", U"a\uFFFD"},  // cut short at the end
      {"\xD0"
       "A",
       U"\uFFFDA"},                             // lead byte without its tail
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a lone surrogate
      {"\xFF", U"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.in), c.out) << c.in;
}
