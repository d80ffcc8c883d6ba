// Pixel-built textures: quantising, bounds, readability, mip baking; and
// texture resources by name.
#include "platform/render/texture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "support/source_assets.h"

TEST(Texture2D, StoresEightBitChannelsClampedAndRounded) {
  eng::Texture2D t(4, 2);
  struct Case {
    eng::Color in;
    uint8_t out[4];
  };
  // NaN fails every ordered comparison, so a clamp can let it through, and converting it to an
  // integer is undefined. It has to be stored as 0. The other values show rounding to nearest: 0.5
  // * 255 = 127.5 becomes 128, and 0.999 * 255 = 254.7 becomes 255.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{1, 1, 1, 1}, {255, 255, 255, 255}},
      {{0.5f, 0.2f, -3, 7}, {128, 51, 0, 255}},
      {{nan, 1.0f / 255, 254.4f / 255, 0.999f}, {0, 1, 254, 255}},
  };
  for (const Case& c : cases) {
    // (3, 1) is the last texel of a 4 x 2 texture, so swapping x and y would go out of bounds.
    t.SetPixel(3, 1, c.in);
    const uint8_t* px = t.texel(0, 3, 1);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(px[ch], c.out[ch]) << "channel " << ch;
  }
  // Row-major from the bottom: (3, 1) is byte (1 * 4 + 3) * 4.
  EXPECT_EQ(t.pixels()[(1 * 4 + 3) * 4 + 3], 255);
  EXPECT_THROW(t.SetPixel(4, 0, {}), std::out_of_range);
  EXPECT_THROW(t.SetPixel(0, -1, {}), std::out_of_range);
  EXPECT_THROW(t.GetPixel(0, 2), std::out_of_range);
  EXPECT_THROW(eng::Texture2D(0, 4), std::invalid_argument);
}

TEST(Texture2D, ApplyBakesMipsAndCanEndReadability) {
  eng::Texture2D t(8, 4);
  // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1: a side that has reached 1 stays there while the
  // other goes on halving.
  EXPECT_EQ(t.mipCount(), 4);
  EXPECT_EQ(t.levelWidth(3), 1);
  EXPECT_EQ(t.levelHeight(3), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      t.SetPixel(x, y, x < 4 ? eng::Color(1, 0, 0, 1) : eng::Color(0, 0, 1, 1));
  // Taken after the SetPixel calls, so that the rise checked below comes from Apply alone.
  uint64_t r0 = t.revision();
  t.Apply();
  EXPECT_GT(t.revision(), r0);
  // Level 1 is 4 x 2. Its column 0 averages two red columns and its column 3 two blue ones, so
  // neither mixes colours.
  EXPECT_EQ(t.texel(1, 0, 0)[0], 255);
  EXPECT_EQ(t.texel(1, 3, 1)[2], 255);
  // The last level is the average of everything.
  EXPECT_EQ(t.texel(3, 0, 0)[0], 128);
  EXPECT_EQ(t.texel(3, 0, 0)[2], 128);
  EXPECT_EQ(t.texel(3, 0, 0)[3], 255);

  eng::Texture2D single(8, 4, eng::TextureFormat::RGBA32, false, true);
  EXPECT_EQ(single.mipCount(), 1);
  EXPECT_TRUE(single.linear());

  // The second argument ends pixel access: GetPixel and SetPixel throw from here on, while
  // pixels() keeps working.
  t.Apply(false, true);
  EXPECT_FALSE(t.isReadable());
  EXPECT_THROW(t.GetPixel(0, 0), std::logic_error);
  EXPECT_THROW(t.SetPixel(0, 0, {}), std::logic_error);
  // What was uploaded is still there for the renderer.
  EXPECT_EQ(t.pixels()[0], 255);
}

TEST(TextureResources, LoadByNameIsSharedAndSafe) {
  support::useSourceAssets();
  // The table of named textures outlives a single test, so it is emptied here and again at the end
  // to keep tests independent.
  eng::forgetTextureResources();
  auto clear = eng::loadTextureResource("Clear Heightmap");
  ASSERT_TRUE(clear);
  ASSERT_EQ(clear->dimension(), eng::TextureDimension::Tex2D);
  // The static cast checks nothing at run time; the dimension assertion above is what makes it
  // valid.
  auto tex = std::static_pointer_cast<eng::Texture2D>(clear);
  EXPECT_EQ(tex->width(), 512);
  EXPECT_EQ(tex->height(), 512);
  EXPECT_EQ(tex->GetPixel(17, 400), eng::Color(0, 0, 0, 0));
  // Comparing the pointers proves that the second load returns the same object, not an equal copy.
  EXPECT_EQ(eng::loadTextureResource("Clear Heightmap"), clear);

  for (const char* bad :
       {"", "no such texture", "../textures/Clear Heightmap", "sub/Clear Heightmap"})
    EXPECT_EQ(eng::loadTextureResource(bad), nullptr) << bad;

  auto mine = std::make_shared<eng::Texture2D>(2, 2);
  eng::registerTextureResource("Test Pattern", mine);
  EXPECT_EQ(eng::loadTextureResource("Test Pattern"), mine);
  EXPECT_EQ(mine->name, "Test Pattern");
  // Registered textures are dropped along with loaded ones, though mine still keeps its own
  // texture alive.
  eng::forgetTextureResources();
  EXPECT_EQ(eng::loadTextureResource("Test Pattern"), nullptr);
}

TEST(TextureResources, PngRowsComeBottomUp) {
  // A 1 x 2 PNG: top row red, bottom row green.
  const std::string path = "/tmp/cargorun-texture-test-" + std::to_string(::getpid()) + ".png";
  {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x99,
        0x81, 0xb6, 0x27, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
        0xcf, 0xc0, 0x00, 0x46, 0xff, 0x01, 0x12, 0xf7, 0x03, 0xfd, 0xc4, 0xdb, 0x51, 0x5b, 0x00,
        0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png, 1, sizeof png, f);
    // Closing flushes the buffered bytes, so it must come before readPng opens the file.
    std::fclose(f);
  }
  std::string why;
  auto t = eng::readPng(path, &why);
  ASSERT_TRUE(t) << why;
  // PNG stores the top row first, while y = 0 is the bottom row here, so the reader has to flip
  // the rows.
  EXPECT_EQ(t->GetPixel(0, 1), eng::Color(1, 0, 0, 1));
  EXPECT_EQ(t->GetPixel(0, 0), eng::Color(0, 1, 0, 1));
  std::remove(path.c_str());
  EXPECT_EQ(eng::readPng("/nonexistent.png", &why), nullptr);
  EXPECT_FALSE(why.empty());
}
