/*
 * Builds a season's backdrop from flat meshes generated in code, with no image or model files.
 * buildBackdrop takes the theme's colours from paletteOf, has trees, ridge and disc make the
 * shapes, and passes each mesh to layer, which hangs it under one root at its own depth. The
 * shapes lie in the xy plane with normals towards -z, and their colours are stored per vertex.
 * Random shapes are seeded from the theme, so building the same backdrop again repeats them.
 */
#include "scene/levels/backdrop.h"

#include <cmath>
#include <random>

#include "platform/render/render_components.h"
#include "scene/levels/course_builder.h"

namespace levels {
namespace {

using eng::Color;
using eng::GameObject;
using eng::Mesh;
using eng::Vec3;

// The four lists grow together, so the position count read before a call is the index the new
// vertex gets. The mesh builders below rely on this.
void vertex(Mesh& m, Vec3 p, Color c) {
  m.positions.push_back(p);
  m.normals.push_back({0, 0, -1});
  m.uvs.push_back({p.x * 0.01f, p.y * 0.01f});
  m.colors.push_back(c);
}

// Callers give the corners clockwise, with x to the right and y up. A new shape must keep that
// winding to face the same way as the rest.
void tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}

// Room for a mesh's vertices and triangles made once, not by growing each
// list step by step: the three themes' backdrops are built at every start.
void reserve(Mesh& m, size_t vertices, size_t triangles) {
  m.positions.reserve(vertices);
  m.normals.reserve(vertices);
  m.uvs.reserve(vertices);
  m.colors.reserve(vertices);
  m.indices.reserve(3 * triangles);
}

// A ridge line of summed sines, filled down to far below the course.
eng::MeshRef ridge(float x0, float x1, float base, float height, float wave, unsigned seed,
                   Color top, Color bottom) {
  auto m = std::make_shared<Mesh>();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ph(0, 6.283f);
  float p1 = ph(rng), p2 = ph(rng), p3 = ph(rng);
  // Six columns per `wave` still give the shortest sine, whose period is about 0.82 of `wave`,
  // nearly five samples.
  const float step = wave / 6;
  // An upper bound on the loop's passes: from -150 to 1050 with wave 30 the step is 5, giving 241
  // + 2 = 243 for the 242 columns made.
  const auto columns = static_cast<size_t>((x1 + step - x0) / step) + 2;
  reserve(*m, 2 * columns, 2 * columns);
  for (float x = x0; x <= x1 + step; x += step) {
    // The weights keep h between base + 0.1 and base + 1.0 of height: -1 to 8 for the hills (base
    // -2, height 10).
    float h = base + height * (0.55f + 0.25f * std::sin(x / wave + p1) +
                               0.15f * std::sin(x / (wave * 0.37f) + p2) +
                               0.05f * std::sin(x / (wave * 0.13f) + p3));
    auto i = static_cast<uint32_t>(m->positions.size());
    vertex(*m, {x, base - 120, 0}, bottom);
    vertex(*m, {x, h, 0}, top);
    // The first column has no left neighbour; each later one closes a quad with the two vertices
    // before it.
    if (i >= 2) {
      tri(*m, i - 2, i - 1, i + 1);
      tri(*m, i - 2, i + 1, i);
    }
  }
  return m;
}

eng::MeshRef disc(float r, Color c, int seg = 28) {
  auto m = std::make_shared<Mesh>();
  reserve(*m, static_cast<size_t>(seg) + 2, static_cast<size_t>(seg));
  vertex(*m, {0, 0, 0}, c);
  // Runs to seg inclusive: the last rim point repeats the first, closing the circle without
  // wrapping an index. Rim point i is vertex i + 1, after the centre.
  for (int i = 0; i <= seg; ++i) {
    float a = 2 * eng::kPi * static_cast<float>(i) / seg;
    vertex(*m, {r * std::cos(a), r * std::sin(a), 0}, c);
    if (i > 0) tri(*m, 0, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i));
  }
  return m;
}

// Pines (stacked triangles) or round crowns on trunks, spread along x.
eng::MeshRef trees(float x0, float x1, float y, float spacing, bool pines, unsigned seed,
                   Color crown, Color trunk) {
  auto m = std::make_shared<Mesh>();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> jitter(0.6f, 1.4f);
  {
    // The most trees the spacing's jitter lets stand between x0 and x1.
    const auto most = static_cast<size_t>((x1 - x0) / (spacing * 0.6f)) + 1;
    // Per tree: a trunk of 4 vertices and 2 triangles, plus three tiers of 3 vertices, or a crown
    // of one centre and 11 rim points.
    reserve(*m, most * (pines ? 4 + 9 : 4 + 12), most * (pines ? 2 + 3 : 2 + 10));
  }
  // Height and step draw in turn from one generator, so an extra draw would change the trees that
  // follow. Spacing 9 gives steps of 5.4 to 12.6.
  for (float x = x0; x < x1; x += spacing * jitter(rng)) {
    float h = 6 * jitter(rng);
    // The trunk sits at z 0.01, just behind the crown at z 0, so the two don't fight for the same
    // depth where they overlap.
    auto b = static_cast<uint32_t>(m->positions.size());
    // Trunk.
    vertex(*m, {x - 0.3f, y - 8, 0.01f}, trunk);
    vertex(*m, {x + 0.3f, y - 8, 0.01f}, trunk);
    vertex(*m, {x + 0.3f, y + h * 0.4f, 0.01f}, trunk);
    vertex(*m, {x - 0.3f, y + h * 0.4f, 0.01f}, trunk);
    tri(*m, b, b + 2, b + 1);
    tri(*m, b, b + 3, b + 2);
    if (pines) {
      for (int t = 0; t < 3; ++t) {
        // For h = 6 the tiers start 1.5, 3 and 4.5 above y with half widths 2.7, 2.1 and 1.5. Each
        // is 2.7 tall, so it overlaps the next by 1.2.
        float w = h * (0.45f - t * 0.1f), yb = y + h * (0.25f + t * 0.25f);
        auto i = static_cast<uint32_t>(m->positions.size());
        vertex(*m, {x - w, yb, 0}, crown);
        vertex(*m, {x + w, yb, 0}, crown);
        vertex(*m, {x, yb + h * 0.45f, 0}, crown);
        tri(*m, i, i + 2, i + 1);
      }
    } else {
      const int seg = 10;
      // For h = 6 the crown's lowest point is about 2.15 above y, below the trunk's top at 2.4, so
      // no gap shows.
      float r = h * 0.38f, cy = y + h * 0.7f;
      auto c0 = static_cast<uint32_t>(m->positions.size());
      vertex(*m, {x, cy, 0}, crown);
      for (int i = 0; i <= seg; ++i) {
        float a = 2 * eng::kPi * static_cast<float>(i) / seg;
        vertex(*m, {x + r * std::cos(a), cy + r * 0.9f * std::sin(a), 0}, crown);
        if (i > 0) tri(*m, c0, c0 + static_cast<uint32_t>(i + 1), c0 + static_cast<uint32_t>(i));
      }
    }
  }
  return m;
}

GameObject& layer(eng::Scene& s, GameObject& parent, const char* name, float depth,
                  eng::MeshRef mesh) {
  GameObject& o = s.createObject(name, &parent);
  o.setLocalPosition({0, 0, depth});
  auto& mr = o.addComponent<eng::MeshRenderer>();
  mr.mesh = std::move(mesh);
  // White, because the palette's colours are already in the mesh's vertices.
  mr.material = eng::makeMaterial("Unlit", {1, 1, 1, 1});
  return o;
}

// paletteOf fills this by position, so a field added or moved here must be matched in each of its
// lists. `sun` is a colour; `sun_` says whether the theme has a sun at all.
struct Palette {
  Color farTop, farBottom, midTop, midBottom, nearTop, nearBottom, crown, trunk, sun;
  bool pines, sun_;
};

Palette paletteOf(Theme t) {
  switch (t) {
    case Theme::Summer:
      return {{0.62f, 0.76f, 0.86f, 1},
              {0.7f, 0.82f, 0.9f, 1},
              {0.4f, 0.62f, 0.42f, 1},
              {0.34f, 0.5f, 0.34f, 1},
              {0.3f, 0.56f, 0.24f, 1},
              {0.24f, 0.44f, 0.2f, 1},
              {0.2f, 0.5f, 0.18f, 1},
              {0.4f, 0.28f, 0.16f, 1},
              {1.0f, 0.92f, 0.45f, 1},
              false,
              true};
    case Theme::Winter:
      return {{0.78f, 0.82f, 0.9f, 1},
              {0.8f, 0.84f, 0.9f, 1},
              {0.86f, 0.9f, 0.95f, 1},
              {0.7f, 0.76f, 0.84f, 1},
              {0.95f, 0.96f, 0.99f, 1},
              {0.8f, 0.85f, 0.9f, 1},
              {0.12f, 0.3f, 0.22f, 1},
              {0.3f, 0.22f, 0.16f, 1},
              {0.95f, 0.95f, 0.9f, 1},
              true,
              false};
    case Theme::Autumn:
      return {{0.75f, 0.62f, 0.55f, 1},
              {0.72f, 0.6f, 0.52f, 1},
              {0.66f, 0.42f, 0.2f, 1},
              {0.5f, 0.32f, 0.16f, 1},
              {0.6f, 0.36f, 0.14f, 1},
              {0.45f, 0.26f, 0.1f, 1},
              {0.9f, 0.45f, 0.1f, 1},
              {0.32f, 0.2f, 0.12f, 1},
              {1.0f, 0.75f, 0.4f, 1},
              false,
              true};
  }
  // Reached only by a value that no case names; the call ends at once in the Summer case.
  return paletteOf(Theme::Summer);
}

}  // namespace

Backdrop buildBackdrop(eng::Scene& s, Theme theme, GameObject& parent, float length) {
  Palette p = paletteOf(theme);
  Backdrop b;
  GameObject& root = s.createObject(std::string("Backdrop_") + themeName(theme), &parent);
  // Puts the root at the course's origin, so mesh x is course x and layer depths count from the
  // road's z = 0.
  root.setPosition(kCourseOrigin);
  b.root = &root;
  const float x0 = -150, x1 = length + 250;
  // Added to a different base seed per layer, so the themes differ in outline as well as colour.
  auto th = static_cast<unsigned>(theme);
  // Farther layers are taller and wider so they still fill the view behind the nearer ones.
  b.layers.push_back(
      &layer(s, root, "near", 40, trees(x0, x1, -1, 9, p.pines, 11 + th, p.crown, p.trunk)));
  b.layers.push_back(
      &layer(s, root, "hills", 70, ridge(x0, x1, -2, 10, 30, 21 + th, p.nearTop, p.nearBottom)));
  b.layers.push_back(&layer(s, root, "ridge", 160,
                            ridge(x0 * 2, x1 * 1.4f, 0, 34, 70, 31 + th, p.midTop, p.midBottom)));
  b.layers.push_back(&layer(s, root, "mountains", 360,
                            ridge(x0 * 3, x1 * 2.0f, 10, 90, 160, 41 + th, p.farTop, p.farBottom)));
  if (p.sun_) {
    GameObject& sun = layer(s, root, "Sun", 900, disc(40, p.sun));
    // layer sets only the depth, so the whole position is set again: halfway along the course and
    // 260 up. A theme without a sun returns four layers, not five.
    sun.setLocalPosition({length * 0.5f, 260, 900});
    sun.addComponent<eng::LensFlare>().color = p.sun;
    b.layers.push_back(&sun);
  }
  return b;
}

}  // namespace levels
