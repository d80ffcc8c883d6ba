#pragma once
// Courses as data: one JSON file per level (assets/levels/01.json ... 30.json).
//
// Course coordinates: x runs along the course from the spawn point (x = 0 is
// right under it), y is height above the spawn ground. The builder places
// course (0, 0) at world (0.92, 597.76 - clearance, -43.67).
//
// {
//   "name": "Morning Meadow",
//   "name_ru": "Утренний луг",          optional: the name shown on a Russian device
//   "theme": "summer" | "winter" | "autumn",
//   "surface": "grass" | "snow" | "ice" | "leaves" | "mud",
//   "ground": [[x, y], ...],          strictly increasing x, from <= -10 to >= finish + 15
//   "gaps": [[x0, x1], ...],           optional: no ground between x0 and x1 (bridged by props)
//   "finish": x,                       the finish line's place
//   "props": [ { "kind": "rock" | "crate" | "sign" | "barrier" | "log" | "plank" | "bridge" |
//   "buoy",
//                "x": 12, "y": 0.5 (optional: default sits on the ground),
//                "size": [w, h, d] (optional), "tag": "Untagged" (optional),
//                "dynamic": false (optional: a loose plank or log), "mass": 40 (optional),
//                "angle": 0 (optional, degrees about z),
//                "z": 0 (optional: across the road; 0 is the lane, 4 and more stands behind it) }
//                ],                   each stands on the ground line, never over a gap (a bridge
//                                     spans one): its footprint clear of the gaps and, with a
//                                     given y, its body across the line
//   "water": [ { "x0": 60, "x1": 90, "level": -2.5,      optional; course x span and surface height
//                "z0": -20, "z1": 20,                    across the road (the lane is -3..3)
//                "style": "river" | "lake" | "sea",      look and wave preset
//                "amp": 0.25, "freq": 0.6, "steepness": 1, "velocity": 1,   optional overrides
//                "flat": false,                          a still surface
//                "underwaterView": false,                the camera can dip under it
//                "floating": [{"kind": "crate" | "buoy" | "log", "x": 70, "z": -8}] } ],
//   "scenery": [ { "kind": "windmill" | "barn" | "house" | "haystack" | "fence" | "tree" |
//                "pine" | "snowman",                   optional; looks only: nothing collides
//                "x": 20, "z": 8,                        z 5 to 13: behind the lane, on the land
//                "scale": 1 } ]                          optional, 0.3 to 3
// }
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace levels {

enum class Theme { Summer, Winter, Autumn };
enum class Surface { Grass, Snow, Ice, Leaves, Mud };

struct Prop {
  std::string kind;
  float x = 0;
  std::optional<float> y;
  eng::Vec3 size{1, 1, 1};
  std::string tag = "Untagged";
  bool dynamic = false;
  float mass = 40;
  float angle = 0;
  float z = 0;
};

struct FloatingProp {
  std::string kind;
  float x = 0;
  float z = -8;
};

struct Water {
  float x0 = 0, x1 = 0, level = 0;
  float z0 = -20, z1 = 20;
  std::string style = "lake";
  // Unset: the style's own waves.
  std::optional<float> amp, freq, steepness, velocity;
  bool flat = false;
  bool underwaterView = false;
  std::vector<FloatingProp> floating;
};

// A landmark beside the road: drawn, never touched.
struct Scenery {
  std::string kind;
  float x = 0;
  float z = 8;
  float scale = 1;
};

struct Level {
  std::string name;
  std::string nameRu;  // "" when the file gives none
  Theme theme = Theme::Summer;
  Surface surface = Surface::Grass;
  std::vector<eng::Vec2> ground;
  std::vector<eng::Vec2> gaps;  // (x0, x1)
  float finish = 0;
  std::vector<Prop> props;
  std::vector<Water> water;
  std::vector<Scenery> scenery;

  // Ground height at course x (linear between points; the nearest end outside).
  float groundAt(float x) const;
  bool inGap(float x) const;
};

// What one course may hold at most. The game is proven to build, start and
// drive a course at every limit at once (tests, the level-start fuzz target
// and bench_level); the loader refuses a file over any of them, naming the
// field and the limit.
inline constexpr size_t kMaxGroundPoints = 20000;  // one per 0.5 m over the widest ground
inline constexpr size_t kMaxGaps = 64;
inline constexpr size_t kMaxProps = 500;
inline constexpr size_t kMaxWaterBodies = 4;
inline constexpr size_t kMaxFloatingProps = 16;  // in each water body
inline constexpr size_t kMaxScenery = 64;
inline constexpr float kMaxCourseLength = 5000;  // the finish's course x

struct LoadError {
  std::string file;
  std::string pointer;  // JSON pointer of the field, "" for the whole file
  std::string reason;
  std::string message() const;  // "file: /pointer: reason"
};

struct LoadResult {
  std::optional<Level> level;
  std::vector<LoadError> errors;
};

// Parses and validates; every problem found is listed.
LoadResult parseLevel(const std::string& jsonText, const std::string& fileName);
LoadResult loadLevelFile(const std::filesystem::path& file);
// Levels the game has, each with its own file.
inline constexpr int kLevelFileCount = 30;
// "01.json" ... for level numbers 1..30.
std::string levelFileName(int levelNumber);

// Validates every *.json in a folder, and that each of the game's level files
// is there; returns the errors of all bad or missing files.
std::vector<LoadError> checkLevelsDir(const std::filesystem::path& dir);

// The scenery kinds a file may name.
inline constexpr const char* kSceneryKinds[] = {"windmill", "barn", "house", "haystack",
                                                "fence",    "tree", "pine",  "snowman"};

float surfaceFriction(Surface s);
const char* themeName(Theme t);
const char* surfaceName(Surface s);

}  // namespace levels
