// A pinned whole run: the careful bot drives level 2 headless, and the pose of
// every rigid body after every physics step goes into one 64-bit hash, which
// must equal the value stored here; only a stored value sees a change to the
// solver, the contacts or Bullet itself. A second run in the same process must
// give the first one's hash: nothing a finished scene leaves behind may steer
// the next.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/scene.h"
#include "platform/physics/rigid_body.h"
#include "support/real_game.h"

namespace {

// The hash of the run below: the same in the RelWithDebInfo build and in the
// sanitizer one (Debug, -O1). A deliberate change to the solver, the contacts
// or Bullet moves it: put the new value here in the same commit, and say why
// in its message.
constexpr uint64_t kPinnedHash = 0xa09b9a844bf319c7;

constexpr int kLevel = 2;

// FNV-1a over the raw bits of every body's position and rotation, in the
// scene's component order, after each physics step. Added after the physics
// world, it runs after that world has stepped and written the poses back.
class PoseHash : public eng::SceneSystem {
 public:
  void onFixedStep(eng::Scene& s, float) override {
    for (eng::RigidBody* rb : s.findComponents<eng::RigidBody>()) {
      const eng::Vec3 p = rb->gameObject().position();
      const eng::Quat q = rb->gameObject().rotation();
      for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) add(std::bit_cast<uint32_t>(f));
      ++poses;
    }
    ++steps;
  }
  uint64_t hash = 0xcbf29ce484222325ull;
  long poses = 0;
  int steps = 0;

 private:
  void add(uint32_t bits) {
    for (int i = 0; i < 4; ++i) {
      hash ^= (bits >> (8 * i)) & 0xff;
      hash *= 0x100000001b3ull;
    }
  }
};

struct Drive {
  uint64_t hash = 0;
  long poses = 0;
  int steps = 0;
  bool finished = false;
  double gameSeconds = 0;
};

Drive driveAndHash(int level = kLevel) {
  support::RealGame game(
      {.openedLevels = 30, .offline = true, .level = level, .autopilot = "careful"});
  EXPECT_TRUE(game.ok()) << game.error;
  eng::Scene& scene = *game.scene;
  auto& poses = scene.addSystem(std::make_shared<PoseHash>());
  // Four minutes of game time, as the bot proofs allow; this drive takes under one.
  for (int f = 0; f < 60 * 240 && !scene.quitRequested(); ++f) game.frames(1);
  return {poses.hash, poses.poses, poses.steps, scene.quitRequested(), scene.time().time};
}

}  // namespace

TEST(GoldenRun, CarefulBotOnLevelTwoGivesThePinnedPoseHash) {
  support::QuietLog quiet;
  const Drive r = driveAndHash();
  ASSERT_TRUE(r.finished) << "the bot never reached the finish";
  ASSERT_GT(r.poses, r.steps) << "no bodies seen";
  char got[32];
  std::snprintf(got, sizeof got, "0x%016llx", static_cast<unsigned long long>(r.hash));
  EXPECT_EQ(r.hash, kPinnedHash)
      << "the level " << kLevel << " run (" << r.steps << " steps, " << r.poses
      << " poses) now hashes to " << got
      << ". A deliberate change to the solver, the contacts or Bullet must update kPinnedHash in "
      << __FILE__ << " to this value; otherwise a physics step no longer gives what it gave.";
}

// Level 2 is the pinned one; 30, the longest road, is where a leftover of the
// first run once showed as a finish three frames apart.
TEST(GoldenRun, ASecondRunInTheSameProcessRepeatsTheFirst) {
  support::QuietLog quiet;
  for (int level : {kLevel, 30}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Drive first = driveAndHash(level);
    const Drive second = driveAndHash(level);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(second.steps, first.steps);
    EXPECT_EQ(second.poses, first.poses);
    EXPECT_EQ(second.gameSeconds, first.gameSeconds);
    EXPECT_EQ(second.hash, first.hash);
  }
}
