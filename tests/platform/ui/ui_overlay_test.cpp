// The renderer sees the UI only as the scene's Overlay: the draw list in the
// renderer's own terms. What it is handed must be what the UI shows.
#include <gtest/gtest.h>

#include "platform/render/overlay.h"
#include "ui_fixture.h"

using namespace eng;
using uitest::UiScene;

namespace {

// Builds a small UI tree, reads it back through the scene's Overlay service and checks the draw
// items against the components they came from. A disabled button with a sprite comes first, its
// three text children follow in creation order, and a bare Graphic created later comes last as a
// blank item. No frame runs between building and reading, so the list has to reflect the
// components as they stand at the call.
TEST(UiOverlay, HandsTheRendererEveryShownGraphicInDrawOrder) {
  UiScene u;
  u.ui.setScreenSize(2400, 1080);
  const Overlay* overlay = u.scene.service<Overlay>();
  ASSERT_NE(overlay, nullptr) << "installing the UI makes it the scene's overlay";
  EXPECT_FLOAT_EQ(overlay->overlayScale(), u.ui.scale());

  Button& gas = u.button("b_gas", nullptr, {1, 0}, {-120, 120}, {200, 200});
  Image& pedal = *gas.gameObject().getComponent<Image>();
  pedal.sprite = "pedal_gas";
  pedal.color = {0.2f, 0.8f, 0.3f, 0.9f};
  struct Label {
    const char* name;
    Text::Align align;
    TextAlign drawn;
  };
  const Label labels[] = {{"left", Text::Align::Left, TextAlign::Left},
                          {"centre", Text::Align::Center, TextAlign::Center},
                          {"right", Text::Align::Right, TextAlign::Right}};
  for (const Label& l : labels) {
    GameObject& o = u.scene.createObject(l.name, &gas.gameObject());
    o.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
    Text& t = o.addComponent<Text>();
    t.text = std::string("Газ ") + l.name;
    t.fontSize = 40;
    t.align = l.align;
  }
  // A frame that only holds a camera's view: nothing of its own to draw.
  GameObject& mirror = u.scene.createObject("mirror");
  mirror.addComponent<RectTransform>().place({0.5f, 1}, {0, -80}, {300, 100});
  mirror.addComponent<Graphic>();
  u.box("hidden", nullptr, {0.5f, 0.5f}, {0, 0}, {50, 50}).setActive(false);
  // Set on the button alone, after its labels exist. The labels have no Button of their own, yet
  // their items must come out disabled too.
  gas.interactable = false;

  std::vector<OverlayItem> items = overlay->overlayItems();
  // One button sprite, three labels and the bare Graphic make 5; the inactive box adds nothing.
  // The assert ends the test on a different count, because the checks below index up to items[4].
  ASSERT_EQ(items.size(), 5u);
  const OverlayItem& p = items[0];
  EXPECT_EQ(p.object, &gas.gameObject());
  EXPECT_EQ(p.kind, OverlayItem::Kind::Sprite);
  EXPECT_EQ(p.sprite, "pedal_gas");
  EXPECT_EQ(p.color, pedal.color);
  EXPECT_EQ(p.rect, u.ui.rectOf(gas.gameObject()));
  EXPECT_TRUE(p.disabled);
  EXPECT_FALSE(p.pressed);
  for (size_t i = 0; i < std::size(labels); ++i) {
    const OverlayItem& t = items[1 + i];
    SCOPED_TRACE(labels[i].name);
    EXPECT_EQ(t.object->name(), labels[i].name);
    EXPECT_EQ(t.kind, OverlayItem::Kind::Text);
    EXPECT_EQ(t.text, std::string("Газ ") + labels[i].name);
    EXPECT_FLOAT_EQ(t.fontSize, 40) << "reference pixels: the renderer scales them";
    EXPECT_EQ(t.align, labels[i].drawn);
    EXPECT_TRUE(t.disabled) << "a label looks like its button";
  }
  EXPECT_EQ(items[4].kind, OverlayItem::Kind::Blank);
  EXPECT_EQ(items[4].object, &mirror);
  EXPECT_EQ(overlay->overlayRect(mirror), u.ui.rectOf(mirror));
}

}  // namespace
