#pragma once
// Turns a course file into scene objects: ground (collider and mesh), props,
// the finish gate. The caller adds the game's own components (the finish
// line's behaviour) to what it gets back.
#include "platform/core/scene.h"
#include "scene/levels/level_file.h"

namespace levels {

// The spawn point every course starts from, and how far the ground lies below it.
inline constexpr eng::Vec3 kSpawnPoint{0.92f, 597.76f, -43.67f};
inline constexpr float kSpawnClearance = 1.1f;
// Course (0, 0) in world terms.
inline constexpr eng::Vec3 kCourseOrigin{kSpawnPoint.x, kSpawnPoint.y - kSpawnClearance,
                                         kSpawnPoint.z};
// The road runs along world x at the spawn point's z; these are its edges.
inline constexpr float kRoadNear = -3.0f, kRoadFar = 3.0f;
// The land behind the road, where scenery stands.
inline constexpr float kLandFar = 14.0f;
// The ground goes on flat this far past both ends of a course's profile, and
// its earth face reaches this far below the road: the follow camera's picture
// (portrait too, and while it glides back after a restart) never reaches the
// world's edge.
inline constexpr float kRunOut = 120.0f;
inline constexpr float kEarthDepth = 70.0f;

struct CourseObjects {
  eng::GameObject* root = nullptr;
  eng::GameObject* finishLine = nullptr;  // the solid body the truck touches
  eng::GameObject* roadSign = nullptr;    // first prop of kind "sign" in or next to the lane
};

// Builds under `parent` (the level's course object). World positions: course
// (x, y) is world kCourseOrigin + (x, y, 0). `mainCamera` is the eye whose
// view can dip under a course's water (may be null).
CourseObjects buildCourse(eng::Scene& scene, const Level& level, eng::GameObject& parent,
                          eng::GameObject* mainCamera = nullptr);

// World point of course x on the ground, at the road's centre line.
eng::Vec3 courseToWorld(const Level& level, float x);

}  // namespace levels
