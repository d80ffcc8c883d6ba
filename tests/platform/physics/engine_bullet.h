#pragma once
// Bullet set up as the engine's physics world sets it up (its pools,
// broadphase, planar box contacts, solver settings and gravity), with the
// world, solver, dispatcher and broadphase a test compares in place of the
// engine's.
#include <memory>
#include <utility>

#include "platform/physics/bullet_bridge.h"

namespace eng {

template <class World = StepWorld, class Solver = ContactSolver,
          class Dispatcher = btCollisionDispatcher>
struct EngineBullet {
  btDefaultCollisionConfiguration config{collisionPools()};
  Dispatcher dispatcher{&config};
  std::unique_ptr<btBroadphaseInterface> broadphase;
  Solver solver;
  World world{&dispatcher, broadphase.get(), &solver, &config};

  explicit EngineBullet(std::unique_ptr<btBroadphaseInterface> bp = makeBroadphase())
      : broadphase(std::move(bp)) {
    usePlanarBoxContacts(dispatcher, config);
    tuneSolver(world);
    world.setGravity(btVector3(0, -9.81f, 0));
  }
  EngineBullet(const EngineBullet&) = delete;
  EngineBullet& operator=(const EngineBullet&) = delete;
};

}  // namespace eng
