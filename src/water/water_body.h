#pragma once
// Builders for water in scenes: the water body (waved or flat surface grid),
// floating props that ride it, and the underwater effect on the eye.
//
// How a course file declares water (the "water" array of a level file, read
// by the level loader and handed here as WaterBodyDesc/FloatingPropDesc):
//   "water": [ { "x0": 60, "x1": 90,          course x span of the surface
//                "level": -2.5,                surface height, course units
//                "style": "river" | "lake" | "sea",   optional look and wave preset
//                "amp": 0.25, "freq": 0.6, "steepness": 1, "velocity": 1,   optional
//                "dirx": 1, "dirz": 0.3, "directionType": 0, "fadeout": 60,  optional
//                "flat": false,                optional: "Tidecraft / Flat", no waves
//                "depth": 24,                  optional: z extent of the surface
//                "floating": [ {"kind": "crate" | "buoy" | "log", "x": 70,
//                               "z": 3, "offset": 0.1} ] } ]
// A course whose camera can dip below the surface adds a SubmergedEffect to
// the main camera's object (addSubmergedEffect) for that water body; one with
// land around its water adds a shore (makeShore). buildCourseWater does the
// body, props and eye in one call.
#include <limits>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "water/SubmergedEffect.h"
#include "water/wave_params.h"

namespace water {

enum class WaterStyle { River, Lake, Sea };

struct WaterBodyDesc {
  std::string name = "Water";
  eng::Vec3 position;      // world origin of the surface (its centre)
  eng::Vec2 size{40, 16};  // drawn extent along world x and z
  float cellSize = 0.5f;   // grid spacing; at most 256 cells a side
  bool flat = false;       // "Tidecraft / Flat": a still surface
  WaveParams waves{0.25f, 0.6f, 1.0f, 1.0f, 0.3f, 0.0f, 1.0f, 60.0f};
  eng::Color color{0.12f, 0.38f, 0.52f, 0.8f};
  // Under-water fog for a SubmergedEffect on this body.
  eng::Color underWaterColor{0.53f, 0.66f, 0.69f, 1.0f};
  float underWaterVisiblity = 0.3f;
};

// The look and waves of a style: a brisk river running along x, a calm lake
// with slow rings, a dark cold sea with tall, steep waves.
WaterBodyDesc preset(WaterStyle s);
// "river", "lake", "sea"; false for anything else.
bool parseStyle(const std::string& text, WaterStyle* out);

eng::GameObject& makeWaterBody(eng::Scene& scene, const WaterBodyDesc& d,
                               eng::GameObject* parent = nullptr);

struct FloatingPropDesc {
  std::string kind = "crate";  // "crate", "buoy", "log"
  eng::Vec3 position;          // world; only x and z count, Float sets the height
  float offset = 0.1f;         // origin above the surface
  float randomRotationFactor = 4;
  eng::Vec3 startEuler;  // starting turn, degrees
};
// false for an unknown kind.
bool knownPropKind(const std::string& kind);
// A plain visual prop carrying Float; unknown kinds make a crate (logged).
eng::GameObject& makeFloatingProp(eng::Scene& scene, eng::GameObject& water,
                                  const FloatingPropDesc& d, eng::GameObject* parent = nullptr);

// The eye's SubmergedEffect for this water, with the body's under-water fog.
SubmergedEffect& addSubmergedEffect(eng::GameObject& eye, eng::GameObject& water,
                                    eng::Color underWaterColor = {0.53f, 0.66f, 0.69f, 1.0f},
                                    float underWaterVisiblity = 0.3f);

// Land around a lake: a Terrain in low noisy hills ringing a bowl, with its
// lit mesh. The bowl's middle lies `bedDepth` below `waterY` and the rim
// rises to `rimHeight` above it; the terrain is centred on `centre` (x, z)
// and spans `size` (x, z).
struct ShoreDesc {
  eng::Vec3 centre;  // y is ignored; the water height is waterY
  float waterY = 0;
  eng::Vec2 size{120, 120};
  float bedDepth = 6, rimHeight = 8;
  int samples = 97;  // per side
  float seed = 10;   // offsets the noise
  eng::Color color{0.48f, 0.58f, 0.33f, 1};
};
eng::GameObject& makeShore(eng::Scene& scene, const ShoreDesc& d,
                           eng::GameObject* parent = nullptr);

// One call for a course: the body spanning world x0..x1 at height `surfaceY`
// across the road (centred on z `centreZ`, `depth` deep along z), its
// floating props, and a SubmergedEffect on `eye` when given (a course whose
// camera can dip below the surface).
struct CourseWater {
  float x0 = 0, x1 = 10;  // world x
  float surfaceY = 0;     // world height of the still surface
  float centreZ = 0;
  float depth = 24;
  WaterStyle style = WaterStyle::Lake;
  bool flat = false;
  // Wave overrides; NaN keeps the style's value.
  WaveParams waves{kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
  std::vector<FloatingPropDesc> floating;  // positions in world x, z (y is ignored)
  static constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
};
struct CourseWaterObjects {
  eng::GameObject* water = nullptr;
  std::vector<eng::GameObject*> floating;
  SubmergedEffect* submerged = nullptr;
};
CourseWaterObjects buildCourseWater(eng::Scene& scene, const CourseWater& w,
                                    eng::GameObject* parent = nullptr,
                                    eng::GameObject* eye = nullptr);

}  // namespace water
