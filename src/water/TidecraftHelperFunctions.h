#pragma once
// The water package's stateless helpers: the wave height under a point, the
// rocking noise of floating props, and two terrain utilities.
#include <memory>

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/render/texture.h"

class TidecraftHelperFunctions {
 public:
  // Height of the water surface above the body's origin height at world
  // (x, z), from the eight wave parameters of the body's surface material
  // (read afresh at every call) and the scene's game time. With `fadeout` the
  // waves fall off linearly to nothing at "_WaveFadeout" from the main camera.
  // No body, no surface material: 0 (logged once). No main camera with
  // `fadeout`: full amplitude (logged once).
  static float WaveFunction(float x, float z, const eng::GameObject* waterBody, bool fadeout);
  static float WaveFunction(float x, float z, const eng::Ref<eng::GameObject>& waterBody,
                            bool fadeout) {
    return WaveFunction(x, z, waterBody.get(), fadeout);
  }

  // Smooth pseudo-random vector, each coordinate in about -1..1, from rows of
  // the two-dimensional noise 100 apart. Same time, same vector.
  static eng::Vec3 PerlinVector3(float time);

  // The scene's active terrain baked into a new 512 x 512 greyscale texture
  // (sample row j, column i at pixel (i, j)), or the shared "Clear Heightmap"
  // resource when there is no terrain (nullptr if that is missing or not 2D).
  // A heightmap smaller than 512 on either axis throws std::out_of_range.
  static std::shared_ptr<eng::Texture2D> CreateHeightmap(const eng::Scene& scene);
  // Height range of the active terrain in world units, +infinity without one.
  static float GetTerrainMaxHeight(const eng::Scene& scene);
};
