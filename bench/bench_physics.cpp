// A course, the truck and 28 boxes on its bed, driven with the gas held for a
// minute of game time: once through the engine (scene frame, components, contact
// events) and once as the same bodies in bare Bullet, in the same run.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/tyre_vehicle.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/fakes.h"

using namespace eng;

namespace {

constexpr float kDt = Time::fixedDeltaTime;
// The course runs out after about 70 s at full gas.
constexpr int kSteps = static_cast<int>(60 / kDt + 0.5f);
constexpr int kBoxes = 28;
constexpr float kBox = 0.25f;
constexpr float kBoxMass = 20;
constexpr float kTruckMass = 1300;

// Flat at the start, then gentle rolling ground to 1.2 km, a point every 2.5 m (level files place
// them 1-4 m apart).
std::vector<Vec2> course() {
  std::vector<Vec2> p;
  for (float x = -40; x <= 1200; x += 2.5f) {
    float r = x < 20 ? 0.0f : std::min((x - 20) / 40, 1.0f);
    p.push_back({x, r * (0.6f * std::sin((x - 20) * 0.05f) + 0.3f * std::sin((x - 20) * 0.13f))});
  }
  return p;
}

struct Part {
  Vec3 center, size;
};
// The truck in its own frame (x right, y up, z forward): floor, cab, tailgate.
const Part kTruck[] = {{{0, 0.1f, 0}, {1.8f, 0.5f, 3.8f}},
                       {{0, 0.85f, 1.3f}, {1.7f, 1.0f, 1.1f}},
                       {{0, 0.55f, -1.85f}, {1.8f, 0.4f, 0.1f}}};
// Box slots on the bed, 10 along and 3 high, in the truck's frame.
Vec3 boxSlot(int i) {
  int col = i % 10, row = i / 10;
  return {0, 0.35f + kBox * 0.5f + row * (kBox + 0.005f), -1.665f + col * (kBox + 0.002f)};
}
const Vec3 kStart{0, 1.0f, 0};
const Quat kTruckRot = Quat::euler(0, 90, 0);

// The gas held down all the way.
std::shared_ptr<PedalSource> heldGas() {
  auto pedals = std::make_shared<support::FakePedals>();
  pedals->gas = true;
  return pedals;
}

// --- through the engine -------------------------------------------------

// What the game's boxes do with their contacts, at about the same cost: look
// at what they touch.
struct BoxHandler : Component {
  int others = 0;
  void OnCollisionEnter(const Collision& c) override { look(c); }
  void OnCollisionStay(const Collision& c) override { look(c); }
  void look(const Collision& c) {
    others += c.other->compareTag("Box") || c.other->compareTag("Player") ? 0 : 1;
  }
};

struct EngineRun {
  Scene scene;
  std::vector<GameObject*> boxes;
  // With `handlers`, every box hears its contacts, as in the game.
  explicit EngineRun(bool handlers = false) {
    PhysicsWorld::install(scene);
    scene.createObject("Ground").addComponent<GroundProfileCollider>().profile = course();
    Scene::BuildScope build(scene);
    GameObject& truck = scene.createObject("Truck");
    truck.setPose(kStart, kTruckRot);
    auto& rb = truck.addComponent<RigidBody>();
    rb.setMass(kTruckMass);
    rb.setNeverSleep(true);
    rb.setConstraints(104);
    for (const Part& p : kTruck) {
      GameObject& o = scene.createObject("Body", &truck);
      o.setTag("Player");
      o.setLocalPosition(p.center);
      o.addComponent<BoxCollider>().size = p.size;
    }
    truck.addComponent<VehicleController>().pedals = heldGas();
    GameObject& cargo = scene.createObject("Cargo", &truck);
    for (int i = 0; i < kBoxes; ++i) {
      GameObject& b = scene.createObject("Box", &cargo);
      b.setTag("Box");
      b.setLocalPosition(boxSlot(i));
      b.addComponent<BoxCollider>().size = {kBox, kBox, kBox};
      auto& brb = b.addComponent<RigidBody>();
      brb.setMass(kBoxMass);
      brb.setNeverSleep(true);
      brb.setConstraints(104);
      if (handlers) b.addComponent<BoxHandler>();
      boxes.push_back(&b);
    }
  }
  // Bullet objects are made before the clock starts, as the bare run's are
  // (building the course's ground tree is setup, not stepping).
  void ready() { scene.service<PhysicsWorld>()->sync(); }
  void step() { scene.frame(kDt); }
  int onBed() const {
    int n = 0;
    GameObject* t = scene.find("Truck");
    for (auto* b : boxes) {
      Vec3 l = t->inverseTransformPoint(b->position());
      n += l.y > 0.3f && std::fabs(l.z) < 2.2f ? 1 : 0;
    }
    return n;
  }
};

// --- the same bodies in bare Bullet -------------------------------------------

// The engine's pose of a Bullet object: its rotation normalized, as
// PhysicsWorld makes them.
btTransform enginePose(Vec3 p, Quat q) {
  return btTransform(toBt(q).normalized(), btVector3(p.x, p.y, p.z));
}

// The course's objects without components: the poses the engine run's
// bodies start from come out of the same transform arithmetic.
struct Layout {
  Scene scene;
  GameObject* truck;
  std::vector<GameObject*> parts;  // the truck's colliders, in kTruck order
  std::vector<GameObject*> boxes;
  Layout() {
    truck = &scene.createObject("Truck");
    truck->setPose(kStart, kTruckRot);
    for (const Part& p : kTruck) {
      GameObject& o = scene.createObject("Body", truck);
      o.setLocalPosition(p.center);
      parts.push_back(&o);
    }
    GameObject& cargo = scene.createObject("Cargo", truck);
    for (int i = 0; i < kBoxes; ++i) {
      GameObject& b = scene.createObject("Box", &cargo);
      b.setLocalPosition(boxSlot(i));
      boxes.push_back(&b);
    }
  }
};

// Wheel rays met on the ground's surface, as the engine's vehicle does when
// the course has nothing else to stand on.
struct SurfaceRays : SurfaceRaycaster {
  const GroundSurface* surface = nullptr;
  btRigidBody* ground = nullptr;
  void* cast(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& r) override {
    btScalar fraction = 1;
    btVector3 point, normal;
    if (!surface->ray(ground->getWorldTransform(), from, to, fraction, point, normal))
      return nullptr;
    r.m_hitPointInWorld = point;
    r.m_hitNormalInWorld = normal;
    r.m_distFraction = fraction;
    return ground;
  }
};

// Wheel rays met on the course polyline, for Bullet's own vehicle.
struct PolylineRaycaster : btVehicleRaycaster {
  std::vector<Vec2> p = course();
  btRigidBody* ground = nullptr;
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& r) override {
    btVector3 d = to - from;
    float xlo = std::min(from.x(), to.x()), xhi = std::max(from.x(), to.x());
    auto it = std::lower_bound(p.begin(), p.end(), xlo, [](Vec2 v, float x) { return v.x < x; });
    size_t i = it == p.begin() ? 0 : static_cast<size_t>(it - p.begin()) - 1;
    for (; i + 1 < p.size() && p[i].x <= xhi; ++i) {
      float sx = p[i + 1].x - p[i].x, sy = p[i + 1].y - p[i].y;
      float denom = d.x() * sy - d.y() * sx;
      if (-sy * d.x() + sx * d.y() >= 0 || std::fabs(denom) < 1e-12f) continue;
      float wx = p[i].x - from.x(), wy = p[i].y - from.y();
      float tr = (wx * sy - wy * sx) / denom, ts = (wx * d.y() - wy * d.x()) / denom;
      if (tr < 0 || tr > 1 || ts < 0 || ts > 1) continue;
      r.m_hitPointInWorld = from + d * tr;
      r.m_hitNormalInWorld = btVector3(-sy, sx, 0).normalized();
      r.m_distFraction = tr;
      return ground;
    }
    return nullptr;
  }
};

// With `engineSetup`, Bullet as the engine sets it up: its collision pools,
// broadphase, planar box contacts, solver, step world, ground shape, tyre model and the
// wheel rays on the ground's surface, and bodies built as PhysicsWorld builds
// them, so both runs simulate the same thing bit for bit and the difference
// is the engine's own work. Without, it is Bullet as it comes.
struct BareRun {
  btDefaultCollisionConfiguration config;
  // The engine's pair walk, as the engine's world has it (without its
  // contact bookkeeping), or Bullet's own.
  std::unique_ptr<btCollisionDispatcher> ownDispatcher;
  btCollisionDispatcher& dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> ownWorld;
  btDiscreteDynamicsWorld& world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;  // ground, truck, boxes
  GroundSurface surface;
  btRigidBody* chassis = nullptr;
  std::unique_ptr<btVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  VehicleController tuning;  // the vehicle's numbers, as the engine run's
  bool engineSetup;

  btRigidBody* add(btCollisionShape* s, float mass, const btTransform& t) {
    bodies.push_back(std::make_unique<btRigidBody>(mass, nullptr, s));
    btRigidBody* b = bodies.back().get();
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    return b;
  }

  // As PhysicsWorld adds a moving body that never sleeps, held to the
  // course plane and turning about its own x only (a mask of 104).
  void addMoving(btRigidBody* b, float mass) {
    btVector3 inertia(0, 0, 0);
    b->getCollisionShape()->calculateLocalInertia(mass, inertia);
    b->setMassProps(mass, inertia);
    b->setDamping(0, 0.05f);
    b->setFriction(0.6f);
    b->forceActivationState(DISABLE_DEACTIVATION);
    if (engineSetup) b->setFlags(0);
    world.addRigidBody(b);
    b->updateInertiaTensor();
    b->setLinearFactor(btVector3(1, 1, 0));
    // In world axes: the squares of the body's x axis, the rounding crumbs
    // on the frozen axes dropped.
    btVector3 a = b->getWorldTransform().getBasis().getColumn(0);
    auto clean = [](btScalar v) { return v < 1e-6f ? btScalar(0) : std::min(v, btScalar(1)); };
    b->setAngularFactor(
        btVector3(clean(a.x() * a.x()), clean(a.y() * a.y()), clean(a.z() * a.z())));
  }

  explicit BareRun(bool engine)
      : config(engine ? collisionPools() : btDefaultCollisionConstructionInfo()),
        ownDispatcher(engine ? std::make_unique<PairDispatcher>(&config)
                             : std::make_unique<btCollisionDispatcher>(&config)),
        dispatcher(*ownDispatcher),
        broadphase(engine ? makeBroadphase() : std::make_unique<btDbvtBroadphase>()),
        solver(engine ? std::make_unique<ContactSolver>()
                      : std::make_unique<btSequentialImpulseConstraintSolver>()),
        ownWorld(engine ? std::make_unique<StepWorld>(&dispatcher, broadphase.get(), solver.get(),
                                                      &config)
                        : std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, broadphase.get(),
                                                                    solver.get(), &config)),
        world(*ownWorld),
        engineSetup(engine) {
    world.setGravity(btVector3(0, -9.81f, 0));
    if (engineSetup) {
      usePlanarBoxContacts(dispatcher, config);
      tuneSolver(world);
    }
    btRigidBody* groundBody = add(groundShape(), 0, btTransform::getIdentity());
    groundBody->setFriction(0.6f);
    world.addRigidBody(groundBody);

    Layout layout;
    Vec3 bp = layout.truck->position();
    Quat bq = layout.truck->rotation().normalized();
    Quat inv = bq.inverse();
    // The engine keeps no tree for a handful of children; neither does this.
    auto truck = std::make_unique<btCompoundShape>(!engineSetup);
    for (size_t i = 0; i < std::size(kTruck); ++i) {
      Vec3 h = kTruck[i].size * 0.5f;
      auto box = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
      GameObject& o = *layout.parts[i];
      Vec3 rel = inv * (o.transformPoint(Vec3{}) - bp);
      Quat relRot = (inv * o.rotation()).normalized();
      truck->addChildShape(enginePose(rel, relRot), box.get());
      shapes.push_back(std::move(box));
    }
    chassis = add(truck.get(), kTruckMass, enginePose(bp, bq));
    shapes.push_back(std::move(truck));
    addMoving(chassis, kTruckMass);

    const btRaycastVehicle::btVehicleTuning t = tuningOf(tuning);
    if (engineSetup) {
      auto rays = std::make_unique<SurfaceRays>();
      rays->surface = &surface;
      rays->ground = groundBody;
      auto tyres = std::make_unique<TyreVehicle>(t, chassis, rays.get());
      tyres->maxTread = tuning.maxSpeed;
      vehicle = std::move(tyres);
      raycaster = std::move(rays);
    } else {
      raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
      vehicle = std::make_unique<btRaycastVehicle>(t, chassis, raycaster.get());
    }
    vehicle->setCoordinateSystem(0, 1, 2);
    for (auto& w : VehicleController::defaultWheels()) {
      btWheelInfo& info = vehicle->addWheel(
          btVector3(w.connection.x, w.connection.y, w.connection.z), btVector3(0, -1, 0),
          btVector3(-1, 0, 0), tuning.suspensionRest, tuning.wheelRadius, t, w.front);
      info.m_rollInfluence = 0.2f;
    }

    for (GameObject* o : layout.boxes) {
      auto shape = std::make_unique<btBoxShape>(btVector3(kBox, kBox, kBox) * 0.5f);
      btRigidBody* b =
          add(shape.get(), kBoxMass, enginePose(o->position(), o->rotation().normalized()));
      shapes.push_back(std::move(shape));
      addMoving(b, kBoxMass);
    }
  }

  // The course as the engine's ground profile makes it, or for stock
  // Bullet as boxes under Bullet's own tree.
  btCollisionShape* groundShape() {
    std::vector<Vec2> p = course();
    if (engineSetup) {
      GroundProfileCollider g;
      shapes.push_back(makeGroundShape(p, {1, 1, 1}, g.zMin, g.zMax, g.depth, shapes, surface));
      return shapes.back().get();
    }
    auto ground = std::make_unique<btCompoundShape>();
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      btVector3 a(p[i].x, p[i].y, 0), b(p[i + 1].x, p[i + 1].y, 0), d = b - a;
      btScalar len = d.length();
      btVector3 n(-d.y() / len, d.x() / len, 0);
      auto box = std::make_unique<btBoxShape>(btVector3(len / 2, 2.5f, 3));
      btVector3 mid = (a + b) * 0.5f - n * 2.5f;
      ground->addChildShape(
          btTransform(btQuaternion(btVector3(0, 0, 1), std::atan2(d.y(), d.x())), mid), box.get());
      shapes.push_back(std::move(box));
    }
    shapes.push_back(std::move(ground));
    return shapes.back().get();
  }

  ~BareRun() {
    world.removeAction(vehicle.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }

  float drive = 0;
  bool started = false;
  void step() {
    // Components start after the first frame's physics step: the truck
    // falls freely for one step before its wheels take hold.
    if (!started) {
      world.stepSimulation(kDt, 0, kDt);
      world.addAction(vehicle.get());
      started = true;
      return;
    }
    // The gas held, as the vehicle's fixed step drives it: a low gear's boost
    // fading with speed, the drive rising over throttleRise.
    const VehicleController& v = tuning;
    Vec3 fwdAxis = fromBt(chassis->getWorldTransform().getRotation()) * Vec3{0, 0, 1};
    float speed = dot(fromBt(chassis->getLinearVelocity()), fwdAxis);
    float want = 0;
    if (speed < v.maxSpeed)
      want = v.engineForce * (1 + v.launchBoost * std::clamp(1 - speed / v.maxSpeed, 0.0f, 1.0f));
    float rise =
        std::max(v.engineForce * (1 + v.launchBoost), v.reverseForce) * kDt / v.throttleRise;
    if (want == 0) drive = 0;
    drive = want > drive ? std::min(want, drive + rise) : std::max(want, drive - rise);
    for (int i = 0; i < 4; ++i) {
      bool front = i < 2;
      vehicle->applyEngineForce(front ? 0.0f : drive / 2, i);
      vehicle->setBrake(0, i);
    }
    world.stepSimulation(kDt, 0, kDt);
  }
  int onBed() const {
    int n = 0;
    btTransform inv = chassis->getWorldTransform().inverse();
    for (size_t i = 2; i < bodies.size(); ++i) {
      btVector3 l = inv * bodies[i]->getWorldTransform().getOrigin();
      n += l.y() > 0.3f && std::fabs(l.z()) < 2.2f ? 1 : 0;
    }
    return n;
  }
};

// How far apart the two runs' bodies are (m, largest over truck and boxes):
// 0 when they simulated the same thing. The engine's bodies are read where
// physics has them: their objects show them a step behind.
double poseGap(const EngineRun& e, const BareRun& b) {
  auto gap = [](GameObject* o, const btRigidBody& r) {
    const btRigidBody* own = bulletBody(*o->getComponent<RigidBody>());
    return own ? static_cast<double>(own->getWorldTransform().getOrigin().distance(
                     r.getWorldTransform().getOrigin()))
               : 1e9;
  };
  double g = gap(e.scene.find("Truck"), *b.bodies[1]);
  for (size_t i = 0; i < e.boxes.size(); ++i) g = std::max(g, gap(e.boxes[i], *b.bodies[i + 2]));
  return g;
}

template <class Run>
[[gnu::noinline]] double timeSteps(Run& r) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kSteps; ++i) r.step();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps;
}

void BM_CourseTruck28Boxes(benchmark::State& st) {
  double engine = 0, bare = 0;
  int n = 0, engineOnBed = 0, bareOnBed = 0;
  double gap = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto e = std::make_unique<EngineRun>(st.range(0) != 0);
    e->ready();
    auto b = std::make_unique<BareRun>(true);
    st.ResumeTiming();
    // Alternate the order so neither side always runs second.
    if (n % 2 == 0) {
      engine += timeSteps(*e);
      bare += timeSteps(*b);
    } else {
      bare += timeSteps(*b);
      engine += timeSteps(*e);
    }
    engineOnBed = e->onBed();
    bareOnBed = b->onBed();
    gap = std::max(gap, poseGap(*e, *b));
    st.PauseTiming();
    e.reset();
    b.reset();
    st.ResumeTiming();
    ++n;
  }
  st.counters["engine_us_per_step"] = engine / n;
  st.counters["bare_us_per_step"] = bare / n;
  st.counters["ratio"] = engine / bare;
  // The engine's own work (contact delivery to the handlers included) may
  // add at most 5 % to Bullet's.
  st.counters["target_ratio"] = 1.05;
  st.counters["boxes_on_bed_engine"] = engineOnBed;
  st.counters["boxes_on_bed_bare"] = bareOnBed;
  // 0: both sides simulated the same thing, so the ratio is the engine's own work.
  st.counters["pose_gap_m"] = gap;
}
BENCHMARK(BM_CourseTruck28Boxes)
    ->ArgName("handlers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// One side alone, once: for instruction counts under a profiler, where the
// paired run is slow. The ratio in instructions, free of the machine's noise:
//   valgrind --tool=callgrind --toggle-collect='*timeSteps*' \
//     build/bin/bench_physics --benchmark_filter=EngineOnly/handlers:1
// and the same with --benchmark_filter=BareOnly: engine over bare is the
// ratio of the two totals (handlers:0 for the run without handlers).
template <class Run, class... A>
void runOneSide(benchmark::State& st, A... args) {
  double us = 0;
  int n = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto r = std::make_unique<Run>(args...);
    if constexpr (std::is_same_v<Run, EngineRun>) r->ready();
    st.ResumeTiming();
    us += timeSteps(*r);
    ++n;
  }
  st.counters["us_per_step"] = us / n;
}
void BM_EngineOnly(benchmark::State& st) { runOneSide<EngineRun>(st, st.range(0) != 0); }
void BM_BareOnly(benchmark::State& st) { runOneSide<BareRun>(st, true); }
BENCHMARK(BM_EngineOnly)
    ->ArgName("handlers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

// For scale: the same bodies in Bullet as it comes (its box-box and compound
// algorithms, ten solver passes, its own wheel rays).
void BM_StockBulletReference(benchmark::State& st) {
  double us = 0;
  int n = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto s = std::make_unique<BareRun>(false);
    st.ResumeTiming();
    us += timeSteps(*s);
    ++n;
  }
  st.counters["stock_us_per_step"] = us / n;
}
BENCHMARK(BM_StockBulletReference)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
