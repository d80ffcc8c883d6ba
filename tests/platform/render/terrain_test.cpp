// Terrain heightmap access, world heights, mesh, and the engine's noise.
#include "platform/render/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/core/scene.h"

namespace {

// Sample (r, c) holds (r * 10 + c) / 100, so each value spells out its own row and column: row 2,
// column 4 is 0.24. This holds for up to ten columns; with more, column 10 of row 0 would equal
// column 0 of row 1.
eng::Terrain& makeTerrain(eng::Scene& s, int w, int h) {
  auto& t = s.createObject("Terrain").addComponent<eng::Terrain>();
  std::vector<float> v(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) v[static_cast<size_t>(r) * w + c] = (r * 10 + c) / 100.0f;
  t.setHeights(w, h, v);
  return t;
}

}  // namespace

TEST(Terrain, SamplesAndBlocksAreRowsOfColumns) {
  eng::Scene s;
  auto& t = makeTerrain(s, 5, 3);
  EXPECT_EQ(t.heightmapWidth(), 5);
  EXPECT_EQ(t.heightmapHeight(), 3);
  EXPECT_FLOAT_EQ(t.sample(2, 4), 0.24f);
  // GetHeights takes the start column, start row, width and height, while sample takes row, then
  // column. The block is indexed [row][column] from its own corner, so block[1][2] is row 2,
  // column 3: 0.23.
  auto block = t.GetHeights(1, 1, 3, 2);
  ASSERT_EQ(block.size(), 2u);
  ASSERT_EQ(block[0].size(), 3u);
  EXPECT_FLOAT_EQ(block[0][0], 0.11f);
  EXPECT_FLOAT_EQ(block[1][2], 0.23f);

  EXPECT_THROW(t.sample(3, 0), std::out_of_range);
  EXPECT_THROW(t.sample(0, 5), std::out_of_range);
  EXPECT_THROW(t.sample(-1, 0), std::out_of_range);
  // The start column 3 is valid, but three columns from there reach column 5 of a five-column
  // grid.
  EXPECT_THROW(t.GetHeights(3, 0, 3, 1), std::out_of_range);
  // A 4 x 4 grid needs 16 samples, one more than given.
  EXPECT_THROW(t.setHeights(4, 4, std::vector<float>(15)), std::invalid_argument);
  // Samples are fractions of the height range.
  t.setHeights(2, 1, {-0.5f, 3.0f});
  EXPECT_EQ(t.sample(0, 0), 0.0f);
  EXPECT_EQ(t.sample(0, 1), 1.0f);
}

TEST(Terrain, WorldHeightAndTheActiveTerrain) {
  eng::Scene s;
  EXPECT_EQ(eng::Terrain::active(s), nullptr);
  auto& t = makeTerrain(s, 3, 3);
  // With three samples a side, columns lie 10 units apart in x and rows 5 apart in z, so (105, 45)
  // is midway between two columns, exactly on row 1.
  t.size = {20, 50, 10};
  t.gameObject().setPosition({100, -5, 40});
  EXPECT_EQ(eng::Terrain::active(s), &t);
  // Corner sample (0, 0) = 0 at the origin; column 2 row 2 = 0.22 at the far corner.
  EXPECT_FLOAT_EQ(t.heightAt(100, 40), -5.0f);
  EXPECT_FLOAT_EQ(t.heightAt(120, 50), -5 + 0.22f * 50);
  // Half way along x between columns 0 and 1 of row 1: (0.10 + 0.11) / 2.
  EXPECT_FLOAT_EQ(t.heightAt(105, 45), -5 + 0.105f * 50);
  // Outside: the nearest edge.
  EXPECT_FLOAT_EQ(t.heightAt(500, 50), t.heightAt(120, 50));

  t.setEnabled(false);
  EXPECT_EQ(eng::Terrain::active(s), nullptr);
  t.setEnabled(true);
  // The component is enabled again here, so only the inactive object can rule the terrain out.
  t.gameObject().setActive(false);
  EXPECT_EQ(eng::Terrain::active(s), nullptr);
}

TEST(Terrain, MeshCoversTheGridAtItsHeights) {
  eng::Scene s;
  auto& t = makeTerrain(s, 9, 5);
  t.size = {16, 10, 8};
  auto m = eng::terrainMesh(t, 2);
  // Columns 0, 2, 4, 6, 8 and rows 0, 2, 4.
  ASSERT_EQ(m->positions.size(), 15u);
  // Five by three vertices enclose 4 x 2 cells, each made of two triangles with three indices.
  EXPECT_EQ(m->indices.size(), 4u * 2 * 6);
  eng::Vec3 last = m->positions.back();
  EXPECT_FLOAT_EQ(last.x, 16);
  EXPECT_FLOAT_EQ(last.z, 8);
  EXPECT_FLOAT_EQ(last.y, 0.48f * 10);
  for (uint32_t i : m->indices) ASSERT_LT(i, m->positions.size());
  for (auto n : m->normals) EXPECT_GT(n.y, 0);
  // Triangles face up.
  for (size_t k = 0; k < m->indices.size(); k += 3) {
    eng::Vec3 a = m->positions[m->indices[k]], b = m->positions[m->indices[k + 1]],
              c = m->positions[m->indices[k + 2]];
    // An upward cross product fixes the winding order, which the stored normals checked above
    // would not reveal.
    EXPECT_GT(eng::cross(b - a, c - a).y, 0);
  }
}

TEST(PerlinNoise, DeterministicContinuousAndInRange) {
  float lo = 1, hi = 0;
  for (int i = 0; i < 4000; ++i) {
    // x runs from -20 to about 128, so negative coordinates and many cell borders are crossed.
    float x = i * 0.037f - 20, y = i * 0.011f;
    float v = eng::perlinNoise(x, y);
    EXPECT_EQ(v, eng::perlinNoise(x, y));
    ASSERT_GE(v, -0.05f);
    ASSERT_LE(v, 1.05f);
    ASSERT_LT(std::fabs(eng::perlinNoise(x + 0.001f, y) - v), 0.01f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A constant 0.5 would pass every check in the loop; the spread rules that out.
  EXPECT_LT(lo, 0.3f);
  EXPECT_GT(hi, 0.7f);
  // Gradient noise is zero at whole coordinates, which lands in the middle of the 0 to 1 range.
  EXPECT_FLOAT_EQ(eng::perlinNoise(3, 100), 0.5f);
}
