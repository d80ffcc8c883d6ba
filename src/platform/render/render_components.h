#pragma once
// What the renderer draws: meshes with materials, the camera, the light, lens
// flares, and the scene-wide fog and sky settings.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/material.h"

namespace eng {

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<Color> colors;  // optional, per vertex
  std::vector<uint32_t> indices;
  uint64_t revision = 0;  // bump after editing so the GPU copy refreshes
};
using MeshRef = std::shared_ptr<Mesh>;
namespace meshes {
MeshRef box(Vec3 size);
MeshRef cylinder(float radius, float length, int segments = 16);  // along local x
MeshRef quad(Vec2 size);                                          // in local x-y, facing -z
MeshRef grid(int nx, int nz, Vec2 size);                          // flat in x-z, for water
}  // namespace meshes

class MeshRenderer : public Component {
 public:
  MeshRef mesh;
  MaterialRef material;
  bool castShadows = false;
};

class Camera : public Component {
 public:
  bool orthographic = false;
  float fieldOfView = 50;  // vertical, degrees, at fitAspect or wider
  // Width over height below which the picture keeps the width it has at this
  // shape and grows taller instead (a portrait phone sees the same road as a
  // landscape one); 0 keeps the vertical field on every shape.
  float fitAspect = 0;
  float orthographicSize = 8;  // half height, world units
  float nearClip = 0.3f;
  float farClip = 2000;
  Color clearColor{0.55f, 0.75f, 0.95f, 1};
  bool isMain = true;  // the scene's main camera
  // A secondary view (the rear-view mirror) drawn into a HUD rectangle.
  Ref<GameObject> viewportWidget;
  static Camera* main(const Scene& s);
  // The vertical field, degrees, on a picture of this width over height.
  float verticalFov(float aspect) const;
  // Where a world point lands on a screen of w x h pixels (top-left origin),
  // as the renderer draws it; false behind the camera.
  bool worldToScreen(Vec3 world, int w, int h, Vec2* screen) const;
};

class DirectionalLight : public Component {
 public:
  Color color{1, 0.97f, 0.9f, 1};
  float intensity = 1;
};

class LensFlare : public Component {
 public:
  Color color{1, 0.95f, 0.8f, 1};
  float brightness = 1;
};

// Scene-wide settings, a service of the scene.
struct RenderSettings {
  bool fog = false;
  Color fogColor{0.7f, 0.8f, 0.9f, 1};
  float fogDensity = 0.01f;
  Color ambient{0.45f, 0.45f, 0.5f, 1};
  MaterialRef skybox;  // "Skybox / Gradient" with colour params, or any plain material
  static RenderSettings& of(Scene& s);  // creates it on first use
};

}  // namespace eng
