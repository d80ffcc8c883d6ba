// A course, the truck and 28 boxes on its bed, driven with the gas held for
// 3,000 steps: once through the engine (scene frame, components, contact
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
#include "platform/vehicle/vehicle_controller.h"
#include "support/fakes.h"

using namespace eng;

namespace {

constexpr int kSteps = 3000;
constexpr int kBoxes = 28;
constexpr float kBox = 0.25f;
constexpr float kBoxMass = 20;
constexpr float kTruckMass = 1300;
constexpr float kDt = Time::fixedDeltaTime;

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
    others += c.other->tag() == "Box" || c.other->tag() == "Player" ? 0 : 1;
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

btTransform pose(Vec3 p, Quat q) {
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
}

// Wheel rays met on the course polyline, as the engine's vehicle does.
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

struct BareRun {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  btDiscreteDynamicsWorld world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  btRigidBody* chassis = nullptr;
  std::unique_ptr<btVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;

  btRigidBody* add(btCollisionShape* s, float mass, const btTransform& t) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) s->calculateLocalInertia(mass, inertia);
    auto b = std::make_unique<btRigidBody>(mass, nullptr, s, inertia);
    b->setWorldTransform(t);
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
    return bodies.back().get();
  }

  // With `engineSetup`, Bullet gets the engine's broadphase, contact
  // algorithms and solver, so the difference is the engine's own work;
  // without, it is Bullet as it comes.
  explicit BareRun(bool engineSetup)
      : broadphase(engineSetup ? makeBroadphase() : std::make_unique<btDbvtBroadphase>()),
        solver(engineSetup ? std::make_unique<ContactSolver>()
                           : std::make_unique<btSequentialImpulseConstraintSolver>()),
        world(&dispatcher, broadphase.get(), solver.get(), &config) {
    world.setGravity(btVector3(0, -9.81f, 0));
    if (engineSetup) {
      usePlanarBoxContacts(dispatcher, config);
      tuneSolver(world);
    }
    auto ground = std::make_unique<btCompoundShape>();
    std::vector<Vec2> p = course();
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
    if (engineSetup) ground->getDynamicAabbTree()->optimizeTopDown();
    btRigidBody* groundBody = add(ground.get(), 0, btTransform::getIdentity());
    groundBody->setFriction(0.6f);
    shapes.push_back(std::move(ground));

    // The engine keeps no tree for a handful of children; neither does this.
    auto truck = std::make_unique<btCompoundShape>(!engineSetup);
    for (const Part& part : kTruck) {
      auto box =
          std::make_unique<btBoxShape>(btVector3(part.size.x, part.size.y, part.size.z) * 0.5f);
      truck->addChildShape(btTransform(btQuaternion::getIdentity(),
                                       btVector3(part.center.x, part.center.y, part.center.z)),
                           box.get());
      shapes.push_back(std::move(box));
    }
    chassis = add(truck.get(), kTruckMass, pose(kStart, kTruckRot));
    shapes.push_back(std::move(truck));
    chassis->setActivationState(DISABLE_DEACTIVATION);
    chassis->setLinearFactor(btVector3(1, 1, 0));
    chassis->setAngularFactor(btVector3(0, 0, 1));
    chassis->setDamping(0, 0.05f);
    chassis->setFriction(0.6f);
    if (engineSetup) chassis->setFlags(0);

    VehicleController defaults;
    btRaycastVehicle::btVehicleTuning t;
    t.m_suspensionStiffness = defaults.suspensionStiffness;
    t.m_suspensionCompression = defaults.dampingCompression;
    t.m_suspensionDamping = defaults.dampingRelaxation;
    t.m_maxSuspensionTravelCm = defaults.suspensionTravel * 100;
    t.m_frictionSlip = defaults.frictionSlip;
    t.m_maxSuspensionForce = defaults.maxSuspensionForce;
    if (engineSetup) {
      auto poly = std::make_unique<PolylineRaycaster>();
      poly->ground = groundBody;
      raycaster = std::move(poly);
    } else {
      raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    }
    vehicle = std::make_unique<btRaycastVehicle>(t, chassis, raycaster.get());
    vehicle->setCoordinateSystem(0, 1, 2);
    for (auto& w : VehicleController::defaultWheels()) {
      btWheelInfo& info = vehicle->addWheel(
          btVector3(w.connection.x, w.connection.y, w.connection.z), btVector3(0, -1, 0),
          btVector3(-1, 0, 0), defaults.suspensionRest, defaults.wheelRadius, t, w.front);
      info.m_rollInfluence = 0.2f;
    }

    auto boxShape = std::make_unique<btBoxShape>(btVector3(kBox, kBox, kBox) * 0.5f);
    for (int i = 0; i < kBoxes; ++i) {
      Vec3 at = kStart + kTruckRot * boxSlot(i);
      btRigidBody* b = add(boxShape.get(), kBoxMass, pose(at, kTruckRot));
      b->setActivationState(DISABLE_DEACTIVATION);
      b->setLinearFactor(btVector3(1, 1, 0));
      b->setAngularFactor(btVector3(0, 0, 1));
      b->setDamping(0, 0.05f);
      b->setFriction(0.6f);
      if (engineSetup) b->setFlags(0);
    }
    shapes.push_back(std::move(boxShape));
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
    VehicleController d;
    btVector3 fwd = chassis->getWorldTransform().getBasis().getColumn(2);
    float speed = chassis->getLinearVelocity().dot(fwd);
    float want = speed >= d.maxSpeed ? 0.0f : d.engineForce;
    if (want == 0) drive = 0;
    drive = std::min(want, drive + std::max(d.engineForce, d.reverseForce) * kDt / d.throttleRise);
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
}
BENCHMARK(BM_CourseTruck28Boxes)
    ->ArgName("handlers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// One side alone, once: for instruction counts under a profiler
// (--benchmark_filter=EngineOnly or BareOnly), where the paired run is slow.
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
