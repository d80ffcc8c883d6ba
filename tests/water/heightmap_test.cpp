// CreateHeightmap and GetTerrainMaxHeight over the scene's terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/scene.h"
#include "platform/render/terrain.h"
#include "platform/render/texture.h"
#include "support/source_assets.h"
#include "water/TidecraftHelperFunctions.h"

namespace {

// Sample (row r, column c) = a value that tells rows and columns apart.
float pattern(int r, int c) { return static_cast<float>((r * 7 + c * 13) % 256) / 255.0f; }

eng::Terrain& addTerrain(eng::Scene& s, int w, int h, float (*f)(int, int)) {
  auto& t = s.createObject("Terrain").addComponent<eng::Terrain>();
  std::vector<float> samples(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) samples[static_cast<size_t>(r) * w + c] = f(r, c);
  t.setHeights(w, h, std::move(samples));
  t.size = {200, 35, 150};
  return t;
}

}  // namespace

TEST(Heightmap, WithoutTerrainFallsBackToTheSharedClearHeightmap) {
  support::useSourceAssets();
  eng::Scene s;
  EXPECT_EQ(TidecraftHelperFunctions::GetTerrainMaxHeight(s),
            std::numeric_limits<float>::infinity());
  auto a = TidecraftHelperFunctions::CreateHeightmap(s);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "Clear Heightmap");
  // The resource itself, not a copy.
  EXPECT_EQ(a, TidecraftHelperFunctions::CreateHeightmap(s));
  // An inactive terrain is no terrain.
  auto& t = addTerrain(s, 4, 4, [](int, int) { return 1.0f; });
  t.gameObject().setActive(false);
  EXPECT_EQ(TidecraftHelperFunctions::CreateHeightmap(s), a);
  EXPECT_TRUE(std::isinf(TidecraftHelperFunctions::GetTerrainMaxHeight(s)));
}

TEST(Heightmap, MissingOrNon2DResourceGivesNothing) {
  eng::Scene s;
  eng::registerTextureResource("Clear Heightmap", std::make_shared<eng::TextureCube>(64));
  EXPECT_EQ(TidecraftHelperFunctions::CreateHeightmap(s), nullptr);
  eng::setAssetsDir("/nonexistent-cargorun-assets");
  eng::forgetTextureResources();
  EXPECT_EQ(TidecraftHelperFunctions::CreateHeightmap(s), nullptr);
  // Back to the real assets for the other tests.
  support::useSourceAssets();
  EXPECT_NE(TidecraftHelperFunctions::CreateHeightmap(s), nullptr);
}

TEST(Heightmap, BakesColumnsAsXAndRowsAsY) {
  eng::Scene s;
  auto& t = addTerrain(s, 513, 513, pattern);
  EXPECT_EQ(TidecraftHelperFunctions::GetTerrainMaxHeight(s), 35.0f);
  auto tex = TidecraftHelperFunctions::CreateHeightmap(s);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 512);
  EXPECT_EQ(tex->height(), 512);
  EXPECT_TRUE(tex->hasMipChain());
  EXPECT_EQ(tex->mipCount(), 10);
  EXPECT_FALSE(tex->linear());
  EXPECT_TRUE(tex->isReadable());
  // Pixel (3, 7) is row 7, column 3; (511, 511) the last sample baked.
  struct Px {
    int x, y;
  };
  for (Px p : {Px{3, 7}, Px{7, 3}, Px{0, 0}, Px{511, 511}, Px{511, 0}, Px{0, 511}, Px{200, 301}}) {
    const uint8_t* px = tex->texel(0, p.x, p.y);
    uint8_t v = static_cast<uint8_t>(std::lround(t.sample(p.y, p.x) * 255));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(px[ch], v) << p.x << ", " << p.y << " channel " << ch;
  }
  ASSERT_NE(pattern(7, 3), pattern(3, 7));
  // A new texture per call, owned by the caller.
  EXPECT_NE(TidecraftHelperFunctions::CreateHeightmap(s), tex);
}

TEST(Heightmap, ZeroAndFullSamples) {
  eng::Scene s;
  addTerrain(s, 512, 512, [](int r, int c) { return (r == 5 && c == 9) ? 1.0f : 0.0f; });
  auto tex = TidecraftHelperFunctions::CreateHeightmap(s);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->GetPixel(9, 5), eng::Color(1, 1, 1, 1));
  EXPECT_EQ(tex->GetPixel(5, 9), eng::Color(0, 0, 0, 0));
  EXPECT_EQ(tex->GetPixel(400, 100), eng::Color(0, 0, 0, 0));
  // The mip chain was baked from the pixels: the lone white pixel shows up
  // as a quarter on level 1.
  EXPECT_EQ(tex->texel(1, 4, 2)[0], 64);
}

TEST(Heightmap, TooSmallAHeightmapIsAnIndexError) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{257, 257}, Case{512, 300}, Case{300, 512}, Case{511, 600}}) {
    eng::Scene s;
    addTerrain(s, c.w, c.h, pattern);
    std::shared_ptr<eng::Texture2D> got;
    EXPECT_THROW(got = TidecraftHelperFunctions::CreateHeightmap(s), std::out_of_range)
        << c.w << " x " << c.h;
    EXPECT_EQ(got, nullptr);
  }
}
