/*
 * Stores a grid of heights, answers height queries on it and turns it into a mesh. setHeights
 * fills the grid; until then it has no rows or columns, which heightAt and terrainMesh handle
 * before they read. Both read through the bounds-checked sample and apply size.y at that point, so
 * a change of size needs no new samples. The noise function stands apart from the grid.
 */
#include "platform/render/terrain.h"

#include <stb/stb_perlin.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"

namespace eng {

void Terrain::setHeights(int width, int height, std::vector<float> samples) {
  // The signs are tested first because the casts wrap: -1 by -1 would multiply to 1 and match a
  // single sample. Throwing before any member is written keeps the old heightmap whole.
  if (width < 0 || height < 0 ||
      samples.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw std::invalid_argument("terrain: " + std::to_string(samples.size()) + " samples for a " +
                                std::to_string(width) + " x " + std::to_string(height) +
                                " heightmap");
  for (float& s : samples) s = clamp01(s);
  width_ = width;
  height_ = height;
  samples_ = std::move(samples);
}

float Terrain::sample(int row, int column) const {
  if (row < 0 || column < 0 || row >= height_ || column >= width_)
    throw std::out_of_range("terrain: sample (" + std::to_string(column) + ", " +
                            std::to_string(row) + ") outside the " + std::to_string(width_) +
                            " x " + std::to_string(height_) + " heightmap");
  return samples_[static_cast<size_t>(row) * width_ + column];
}

std::vector<std::vector<float>> Terrain::GetHeights(int xBase, int yBase, int width,
                                                    int height) const {
  if (xBase < 0 || yBase < 0 || width < 0 || height < 0 || xBase + width > width_ ||
      yBase + height > height_)
    throw std::out_of_range("terrain: block outside the heightmap");
  std::vector<std::vector<float>> out(static_cast<size_t>(height));
  for (int r = 0; r < height; ++r) {
    // With width_ 5, a block at xBase 2, yBase 1 starts its first row at 1 * 5 + 2 = 7.
    auto begin =
        samples_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(yBase + r) * width_ + xBase);
    out[static_cast<size_t>(r)].assign(begin, begin + width);
  }
  return out;
}

float Terrain::heightAt(float worldX, float worldZ) const {
  // Without samples the clamps below would get an upper bound of -1, which std::clamp does not
  // allow.
  if (width_ == 0 || height_ == 0) return gameObject().position().y;
  Vec3 o = gameObject().position();
  // Turns world units into a fractional column: with 5 columns over 100 units, 30 units from the
  // origin is 30 / 100 * 4 = 1.2, so c0 is 1 and tx 0.2. Only the object's position counts, not
  // its rotation.
  float fx = width_ > 1 ? (worldX - o.x) / size.x * static_cast<float>(width_ - 1) : 0;
  float fz = height_ > 1 ? (worldZ - o.z) / size.z * static_cast<float>(height_ - 1) : 0;
  fx = std::clamp(fx, 0.0f, static_cast<float>(width_ - 1));
  fz = std::clamp(fz, 0.0f, static_cast<float>(height_ - 1));
  int c0 = static_cast<int>(fx), r0 = static_cast<int>(fz);
  // On the last row or column the second index falls back on the first, so sample is never asked
  // for one past the edge.
  int c1 = std::min(c0 + 1, width_ - 1), r1 = std::min(r0 + 1, height_ - 1);
  float tx = fx - static_cast<float>(c0), tz = fz - static_cast<float>(r0);
  float a = sample(r0, c0) + (sample(r0, c1) - sample(r0, c0)) * tx;
  float b = sample(r1, c0) + (sample(r1, c1) - sample(r1, c0)) * tx;
  return o.y + (a + (b - a) * tz) * size.y;
}

Terrain* Terrain::active(const Scene& s) {
  for (Terrain* t : s.findComponents<Terrain>())
    if (t->enabled()) return t;
  return nullptr;
}

MeshRef terrainMesh(const Terrain& t, int step) {
  auto m = std::make_shared<Mesh>();
  int w = t.heightmapWidth(), h = t.heightmapHeight();
  // A cell needs two samples each way, and the spacing below divides by w - 1 and h - 1. The
  // caller gets an empty mesh, not null.
  if (w < 2 || h < 2) return m;
  step = std::max(1, step);
  std::vector<int> cols, rows;
  // The last column is added separately so the mesh reaches the terrain's edge at any step: w = 6
  // with step 2 gives 0, 2, 4, 5.
  for (int c = 0; c < w - 1; c += step) cols.push_back(c);
  cols.push_back(w - 1);
  for (int r = 0; r < h - 1; r += step) rows.push_back(r);
  rows.push_back(h - 1);
  float dx = t.size.x / static_cast<float>(w - 1), dz = t.size.z / static_cast<float>(h - 1);
  // Clamps because the normals ask for neighbours one past the border, where sample would throw.
  auto at = [&](int r, int c) {
    return t.sample(std::clamp(r, 0, h - 1), std::clamp(c, 0, w - 1)) * t.size.y;
  };
  for (int r : rows) {
    for (int c : cols) {
      m->positions.push_back({static_cast<float>(c) * dx, at(r, c), static_cast<float>(r) * dz});
      // Central differences over one sample each way.
      float sx = (at(r, c + 1) - at(r, c - 1)) / (2 * dx);
      float sz = (at(r + 1, c) - at(r - 1, c)) / (2 * dz);
      // A surface y = f(x, z) has the upward normal (-df/dx, 1, -df/dz), so flat ground gives (0,
      // 1, 0).
      m->normals.push_back(Vec3{-sx, 1, -sz}.normalized());
      m->uvs.push_back({static_cast<float>(c) / static_cast<float>(w - 1),
                        static_cast<float>(r) / static_cast<float>(h - 1)});
    }
  }
  uint32_t nc = static_cast<uint32_t>(cols.size());
  for (uint32_t j = 0; j + 1 < rows.size(); ++j) {
    for (uint32_t i = 0; i + 1 < nc; ++i) {
      // a and b lie on row j, d and c on the next. With nc = 4, j = 1, i = 2 they are 6, 7, 10 and
      // 11. Taking d before c winds the triangles so their cross product points up.
      uint32_t a = j * nc + i, b = a + 1, d = a + nc, c = d + 1;
      for (uint32_t k : {a, d, c, a, c, b}) m->indices.push_back(k);
    }
  }
  return m;
}

// The result is not clamped, so a caller that needs strict 0..1 must clamp it, as setHeights does.
float perlinNoise(float x, float y) {
  // stb's noise spans about -1..1; no wrapping.
  return (stb_perlin_noise3(x, y, 0, 0, 0, 0) + 1.0f) * 0.5f;
}

}  // namespace eng
