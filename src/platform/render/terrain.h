#pragma once
// Terrain: a heightmap of samples 0..1 (W columns along x by H rows along z)
// stretched over `size` world units; a sample of 1 stands `size.y` above the
// object's origin. Also the engine's two-dimensional gradient noise.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/render_components.h"

namespace eng {

class Terrain : public Component {
 public:
  // Extent in world units: x across the columns, y the height range, z across the rows.
  Vec3 size{100, 10, 100};

  // Samples row by row (row r, column c at r * width + c), each clamped to 0..1.
  // Throws std::invalid_argument if the count is not width * height.
  void setHeights(int width, int height, std::vector<float> samples);
  int heightmapWidth() const { return width_; }
  int heightmapHeight() const { return height_; }
  // std::out_of_range outside the grid.
  float sample(int row, int column) const;
  // `height` rows of `width` samples from column xBase, row yBase: result[row][column].
  // The block must lie in the grid (std::out_of_range otherwise).
  std::vector<std::vector<float>> GetHeights(int xBase, int yBase, int width, int height) const;
  // World height at world (x, z), bilinear between samples, clamped at the edges.
  float heightAt(float worldX, float worldZ) const;

  // The scene's active terrain: the first one on an active object, enabled; or none.
  static Terrain* active(const Scene& s);

 private:
  int width_ = 0, height_ = 0;
  std::vector<float> samples_;
};

// A lit mesh of the terrain in its object's local space (origin at the
// heightmap's corner sample (0, 0)), every `step` samples.
MeshRef terrainMesh(const Terrain& t, int step = 1);

// Gradient noise on a unit lattice, continuous, deterministic, about 0..1
// (0.5 on lattice points).
float perlinNoise(float x, float y);

}  // namespace eng
