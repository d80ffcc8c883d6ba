/*
 * Checks the generated box, cylinder, quad and grid as plain data, with no window or drawing.
 * Shapes go through expectWellFormed for their arrays, winding and uvs, and those with an asked
 * size also through expectBounds. A fatal assertion in these helpers ends only the helper, so the
 * calling test carries on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/render_components.h"

using namespace eng;

namespace {

// Starts inside out, lo above hi, so the first vertex replaces both corners; an empty mesh would
// stay that way.
struct Bounds {
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};
Bounds boundsOf(const Mesh& m) {
  Bounds b;
  for (Vec3 p : m.positions) {
    b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
    b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
  }
  return b;
}

// Arrays agree, indices are in range, and each triangle's winding matches the
// normals of its vertices (the face normal points the same way as theirs).
void expectWellFormed(const Mesh& m) {
  ASSERT_FALSE(m.positions.empty());
  ASSERT_EQ(m.normals.size(), m.positions.size());
  ASSERT_EQ(m.uvs.size(), m.positions.size());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    // Has to come before the reads below: being fatal, it keeps an index past the end from
    // reaching positions.
    ASSERT_LT(std::max({a, b, c}), m.positions.size());
    Vec3 face = cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    ASSERT_GT(face.length(), 0) << "degenerate triangle " << t / 3;
    // The sum is left unnormalised because only the sign of the dot product counts.
    Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
    EXPECT_GT(dot(face, n), 0) << "triangle " << t / 3 << " wound against its normals";
  }
  for (Vec3 n : m.normals) EXPECT_NEAR(n.length(), 1, 1e-4f);
  for (Vec2 uv : m.uvs) {
    EXPECT_GE(uv.x, 0);
    EXPECT_LE(uv.x, 1);
    EXPECT_GE(uv.y, 0);
    EXPECT_LE(uv.y, 1);
  }
}

void expectBounds(const Mesh& m, Vec3 lo, Vec3 hi) {
  Bounds b = boundsOf(m);
  for (int i = 0; i < 3; ++i) {
    const float* g = &b.lo.x;
    const float* G = &b.hi.x;
    EXPECT_NEAR(g[i], (&lo.x)[i], 1e-4f) << "axis " << i;
    EXPECT_NEAR(G[i], (&hi.x)[i], 1e-4f) << "axis " << i;
  }
}

TEST(Meshes, ShapesAreCentredWellFormedAndSizedAsAsked) {
  {
    SCOPED_TRACE("box");
    MeshRef m = meshes::box({2, 1, 0.5f});
    expectWellFormed(*m);
    expectBounds(*m, {-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f});
    // Six faces of two triangles, three indices each.
    EXPECT_EQ(m->indices.size(), 36u);
  }
  {
    SCOPED_TRACE("cylinder along x");
    MeshRef m = meshes::cylinder(0.4f, 0.3f, 24);
    expectWellFormed(*m);
    expectBounds(*m, {-0.15f, -0.4f, -0.4f}, {0.15f, 0.4f, 0.4f});
    // Every side vertex sits on the radius.
    for (size_t i = 0; i < 2 * 25; ++i) {
      // The first 50 vertices are the side's: two for each of 25 steps, one step more than the 24
      // segments.
      Vec3 p = m->positions[i];
      EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), 0.4f, 1e-4f);
    }
  }
  {
    SCOPED_TRACE("quad facing -z");
    MeshRef m = meshes::quad({3, 2});
    expectWellFormed(*m);
    expectBounds(*m, {-1.5f, -1, 0}, {1.5f, 1, 0});
    for (Vec3 n : m->normals) EXPECT_EQ(n, Vec3(0, 0, -1));
    // uv (0,0) at the bottom-left corner, u along x.
    for (size_t i = 0; i < m->positions.size(); ++i) {
      // Maps the width onto 0 to 1: x = -1.5 gives 0, x = 1.5 gives 1.
      EXPECT_NEAR(m->uvs[i].x, m->positions[i].x / 3 + 0.5f, 1e-5f);
      EXPECT_NEAR(m->uvs[i].y, m->positions[i].y / 2 + 0.5f, 1e-5f);
    }
  }
  {
    SCOPED_TRACE("grid in x-z");
    MeshRef m = meshes::grid(4, 3, {8, 6});
    expectWellFormed(*m);
    expectBounds(*m, {-4, 0, -3}, {4, 0, 3});
    // Vertices outnumber cells by one each way, so 4 by 3 cells need 5 by 4 vertices.
    EXPECT_EQ(m->positions.size(), 5u * 4u);
    EXPECT_EQ(m->indices.size(), 4u * 3u * 6u);
  }
}

TEST(Meshes, DegenerateCountsAreRaisedToTheSmallestShape) {
  MeshRef c = meshes::cylinder(1, 1, 0);
  expectWellFormed(*c);
  MeshRef g = meshes::grid(0, -2, {1, 1});
  expectWellFormed(*g);
  // Six indices make a single cell, so both 0 and -2 were raised to 1.
  EXPECT_EQ(g->indices.size(), 6u);
}

}  // namespace
