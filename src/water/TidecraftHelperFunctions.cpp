/*
 * Computes water heights from the surface material and the game time, and adds noise and terrain
 * helpers. WaveFunction turns a world point into one relative to the body, optionally shrinks the
 * amplitude by camera distance, and leaves the wave itself to waveHeight. Two things outlast a
 * call: the warning lines already logged, and the main camera, cached per scene.
 */
#include "water/TidecraftHelperFunctions.h"

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_components.h"
#include "platform/render/terrain.h"
#include "water/wave_params.h"

namespace {

// Keyed by the full text, so another water body's name still gets its own warning, while calls
// repeated every frame stay quiet.
void warnOnce(const std::string& line) {
  static std::set<std::string> said;
  if (said.insert(line).second) eng::devlog::write(line);
}

// Finding the main camera scans every component of the scene, and every
// floating prop asks each frame; keep the answer per scene while it is still
// a live, active, enabled main camera.
struct MainCameraCache {
  eng::Ref<eng::Camera> camera;
};

const eng::Camera* mainCamera(eng::Scene& scene) {
  auto* cache = scene.service<MainCameraCache>();
  if (!cache) {
    scene.setService(std::make_shared<MainCameraCache>());
    cache = scene.service<MainCameraCache>();
  }
  // Checked at every use, so a camera that was switched off or lost its main role leads to a new
  // search. A failed search stores an empty reference, and the next call searches again.
  if (eng::Camera* c = cache->camera.get(); c && c->isMain && c->isActiveAndEnabled()) return c;
  eng::Camera* found = eng::Camera::main(scene);
  cache->camera = found ? eng::Ref<eng::Camera>(found) : eng::Ref<eng::Camera>();
  return found;
}

}  // namespace

float TidecraftHelperFunctions::WaveFunction(float x, float z, const eng::GameObject* waterBody,
                                             bool fadeout) {
  if (!waterBody) {
    warnOnce("water: WaveFunction without a water body; the surface reads as flat");
    return 0;
  }
  auto* renderer = waterBody->getComponent<eng::MeshRenderer>();
  if (!renderer || !renderer->material) {
    warnOnce("water: \"" + waterBody->name() +
             "\" has no surface material; the surface reads as flat");
    return 0;
  }
  water::WaveParams params = water::readWaveParams(*renderer->material);
  eng::Vec3 origin = waterBody->position();
  float amp = params.amp;
  if (fadeout) {
    if (const eng::Camera* cam = mainCamera(waterBody->scene())) {
      // Measured to the body's resting height at (x, z), since the wave height there is what is
      // still being computed.
      float d = eng::distance(eng::Vec3{x, origin.y, z}, cam->gameObject().position());
      amp = water::fadeAmplitude(amp, d, params.fadeout);
    } else {
      warnOnce("water: no main camera to fade the waves from; they keep their full height");
    }
  }
  float time = waterBody->scene().time().timef();
  // The pattern moves with the body: world x 12 on a body at x 10 is sampled at 2.
  return water::waveHeight(params, amp, eng::Vec2{x - origin.x, z - origin.z}, time);
}

eng::Vec3 TidecraftHelperFunctions::PerlinVector3(float time) {
  eng::Vec3 v;
  float* coords[3] = {&v.x, &v.y, &v.z};
  // Noise of 0.75 becomes 0.5, and 0.5 becomes 0. The separate rows, 0, 100 and 200, keep the axes
  // from moving alike.
  for (int i = 0; i < 3; ++i)
    *coords[i] = (eng::perlinNoise(time, static_cast<float>(i * 100)) - 0.5f) * 2.0f;
  return v;
}

std::shared_ptr<eng::Texture2D> TidecraftHelperFunctions::CreateHeightmap(const eng::Scene& scene) {
  const eng::Terrain* terrain = eng::Terrain::active(scene);
  if (!terrain) {
    return std::dynamic_pointer_cast<eng::Texture2D>(eng::loadTextureResource("Clear Heightmap"));
  }
  int w = terrain->heightmapWidth();
  int h = terrain->heightmapHeight();
  std::vector<std::vector<float>> heights = terrain->GetHeights(0, 0, w, h);
  auto tex = std::make_shared<eng::Texture2D>(512, 512, eng::TextureFormat::RGBA32, true, false);
  // Samples are copied one to one, not scaled: a 1025 x 1025 heightmap gives only its first 512
  // rows and columns.
  for (int i = 0; i < 512; ++i) {
    for (int j = 0; j < 512; ++j) {
      // Rows are checked: a heightmap short of 512 fails here, before any texture leaves.
      float v = heights.at(static_cast<size_t>(j)).at(static_cast<size_t>(i));
      tex->SetPixel(i, j, eng::Color{v, v, v, v});
    }
  }
  tex->Apply(true, false);
  return tex;
}

float TidecraftHelperFunctions::GetTerrainMaxHeight(const eng::Scene& scene) {
  if (const eng::Terrain* terrain = eng::Terrain::active(scene)) return terrain->size.y;
  return std::numeric_limits<float>::infinity();
}
