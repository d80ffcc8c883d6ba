// Mesh builders. Every face is wound so that cross(edge1, edge2) points along
// its normal; the renderer draws both sides, so winding only matters to tools.
#include <cmath>

#include "platform/render/render_components.h"

namespace eng::meshes {
namespace {

void addFace(Mesh& m, Vec3 center, Vec3 u, Vec3 v, Vec3 n) {
  auto base = static_cast<uint32_t>(m.positions.size());
  const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (Vec2 c : corners) {
    m.positions.push_back(center + u * (c.x * 2 - 1) + v * (c.y * 2 - 1));
    m.normals.push_back(n);
    m.uvs.push_back(c);
  }
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

}  // namespace

MeshRef box(Vec3 size) {
  auto m = std::make_shared<Mesh>();
  // Courses hold thousands of boxes: one allocation per array, not a growth
  // series.
  m->positions.reserve(24);
  m->normals.reserve(24);
  m->uvs.reserve(24);
  m->indices.reserve(36);
  Vec3 h = size * 0.5f;
  Vec3 X{h.x, 0, 0}, Y{0, h.y, 0}, Z{0, 0, h.z};
  // (u, v, n) with cross(u, v) along n.
  addFace(*m, X, Y, Z, {1, 0, 0});
  addFace(*m, -X, Z, Y, {-1, 0, 0});
  addFace(*m, Y, Z, X, {0, 1, 0});
  addFace(*m, -Y, X, Z, {0, -1, 0});
  addFace(*m, Z, X, Y, {0, 0, 1});
  addFace(*m, -Z, Y, X, {0, 0, -1});
  return m;
}

MeshRef cylinder(float radius, float length, int segments) {
  if (segments < 3) segments = 3;
  auto m = std::make_shared<Mesh>();
  float hx = length * 0.5f;
  auto ring = [&](int i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
    return Vec3{0, std::cos(a), std::sin(a)};
  };
  // Side: a seam vertex pair per segment boundary so uvs wrap cleanly.
  for (int i = 0; i <= segments; ++i) {
    Vec3 d = ring(i);
    float u = static_cast<float>(i) / static_cast<float>(segments);
    m->positions.push_back({-hx, d.y * radius, d.z * radius});
    m->positions.push_back({hx, d.y * radius, d.z * radius});
    m->normals.push_back(d);
    m->normals.push_back(d);
    m->uvs.push_back({u, 0});
    m->uvs.push_back({u, 1});
  }
  for (int i = 0; i < segments; ++i) {
    auto a = static_cast<uint32_t>(2 * i);
    for (uint32_t k : {a, a + 2, a + 1, a + 1, a + 2, a + 3}) m->indices.push_back(k);
  }
  // Caps: a centre and a rim of their own so the flat normals stay flat.
  for (int side = 0; side < 2; ++side) {
    float x = side == 0 ? -hx : hx;
    Vec3 n{side == 0 ? -1.0f : 1.0f, 0, 0};
    auto centre = static_cast<uint32_t>(m->positions.size());
    m->positions.push_back({x, 0, 0});
    m->normals.push_back(n);
    m->uvs.push_back({0.5f, 0.5f});
    for (int i = 0; i < segments; ++i) {
      Vec3 d = ring(i);
      m->positions.push_back({x, d.y * radius, d.z * radius});
      m->normals.push_back(n);
      m->uvs.push_back({0.5f + 0.5f * d.z, 0.5f + 0.5f * d.y});
    }
    for (int i = 0; i < segments; ++i) {
      uint32_t a = centre + 1 + static_cast<uint32_t>(i);
      uint32_t b = centre + 1 + static_cast<uint32_t>((i + 1) % segments);
      if (side == 0) {
        for (uint32_t k : {centre, b, a}) m->indices.push_back(k);
      } else {
        for (uint32_t k : {centre, a, b}) m->indices.push_back(k);
      }
    }
  }
  return m;
}

MeshRef quad(Vec2 size) {
  auto m = std::make_shared<Mesh>();
  addFace(*m, {}, {0, size.y * 0.5f, 0}, {size.x * 0.5f, 0, 0}, {0, 0, -1});
  // addFace puts u along the first axis; the quad's uvs run x then y.
  for (auto& uv : m->uvs) uv = {uv.y, uv.x};
  return m;
}

MeshRef grid(int nx, int nz, Vec2 size) {
  if (nx < 1) nx = 1;
  if (nz < 1) nz = 1;
  auto m = std::make_shared<Mesh>();
  size_t verts = static_cast<size_t>(nx + 1) * static_cast<size_t>(nz + 1);
  m->positions.reserve(verts);
  m->normals.reserve(verts);
  m->uvs.reserve(verts);
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nx; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(nx);
      float v = static_cast<float>(j) / static_cast<float>(nz);
      m->positions.push_back({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y});
      m->normals.push_back({0, 1, 0});
      m->uvs.push_back({u, v});
    }
  }
  m->indices.reserve(static_cast<size_t>(nx) * static_cast<size_t>(nz) * 6);
  auto idx = [nx](int i, int j) { return static_cast<uint32_t>(j * (nx + 1) + i); };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nx; ++i) {
      uint32_t a = idx(i, j), b = idx(i + 1, j), c = idx(i + 1, j + 1), d = idx(i, j + 1);
      // cross(d - a, b - a) is +y.
      for (uint32_t k : {a, d, c, a, c, b}) m->indices.push_back(k);
    }
  }
  return m;
}

}  // namespace eng::meshes
