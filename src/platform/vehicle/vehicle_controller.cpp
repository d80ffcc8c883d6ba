#include "platform/vehicle/vehicle_controller.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/ConstraintSolver/btContactConstraint.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/skid_marks.h"
#include "platform/vehicle/tyre_vehicle.h"

namespace eng {

namespace {

// Wheels stand on the course and its props only: never on the truck itself,
// its cargo or loose boxes, and never on trigger volumes.
struct GroundRaycaster : SurfaceRaycaster {
  PhysicsWorldImpl* world;
  const btCollisionObject* chassis;
  GroundRaycaster(PhysicsWorldImpl* w, const btCollisionObject* c) : world(w), chassis(c) {}
  std::vector<const btCollisionObject*> near;  // kept between rays: no allocation per wheel

  void* cast(const btVector3& from, const btVector3& to,
             btVehicleRaycasterResult& result) override {
    // Ground profiles are met exactly along their polyline (cheaper, and free
    // of the seams between their boxes); everything else through Bullet.
    struct Callback : ClosestBoundedRay {
      const btCollisionObject* self = nullptr;
      const PhysicsWorldImpl* w = nullptr;
      using ClosestBoundedRay::ClosestBoundedRay;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self || !o->isStaticOrKinematicObject() || !o->hasContactResponse()) return false;
        int r = o->getUserIndex();
        if (r >= 0 && static_cast<size_t>(r) < w->records.size() &&
            w->records[static_cast<size_t>(r)].ground)
          return false;
        return ClosestBoundedRay::needsCollision(proxy);
      }
    };
    PhysicsWorldImpl::GroundHit g;
    bool onGround = world->rayGround(from, to, g);
    Callback cb(from, to);
    cb.self = chassis;
    cb.w = world;
    if (world->hasOtherFixed()) {
      world->fixedNear(std::min(from.x(), to.x()), std::max(from.x(), to.x()), near);
      const btTransform fromT(btMatrix3x3::getIdentity(), from),
          toT(btMatrix3x3::getIdentity(), to);
      for (const btCollisionObject* o : near) {
        if (cb.m_closestHitFraction == 0) break;
        if (!cb.needsCollision(const_cast<btCollisionObject*>(o)->getBroadphaseHandle())) continue;
        btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o),
                                        o->getCollisionShape(), o->getWorldTransform(), cb);
      }
    }
    if (cb.hasHit() && (!onGround || cb.m_closestHitFraction < g.fraction)) {
      auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(cb.m_collisionObject));
      if (!body) return nullptr;
      result.m_hitPointInWorld = cb.m_hitPointWorld;
      result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
      result.m_distFraction = cb.m_closestHitFraction;
      return body;
    }
    if (!onGround) return nullptr;
    result.m_hitPointInWorld = g.point;
    result.m_hitNormalInWorld = g.normal;
    result.m_distFraction = g.fraction;
    return g.object;
  }
};

constexpr float kStopSpeed = 0.5f;  // below this, brake means reverse
constexpr float kSpinSlip = TyreVehicle::kSpinSlip;
constexpr float kMarkStep = 0.25f;        // m between skid-mark segments
constexpr float kSkidSlip = 0.8f;         // Bullet's skid info below this: sliding
constexpr float kLockedSkidSpeed = 0.6f;  // m/s a locked wheel must slide to mark
constexpr float kParkSpeed = 0.4f;        // m/s: slower than this, the handbrake parks

// Bullet's getWheelInfo is a call into its library for a read of this array;
// the wheels are read several times a frame.
const btWheelInfo& wheelInfo(const btRaycastVehicle& v, int i) { return v.m_wheelInfo[i]; }

}  // namespace

struct VehicleImpl {
  PhysicsWorldImpl* world = nullptr;
  btRigidBody* chassis = nullptr;
  std::unique_ptr<GroundRaycaster> raycaster;
  std::unique_ptr<TyreVehicle> vehicle;
  btRaycastVehicle::btVehicleTuning tuning;
  struct WheelState {
    float spin = 0;
    bool skidding = false;
    bool marking = false;
    Vec3 markFrom;
  };
  std::vector<WheelState> state;
  Ref<GameObject> holder;
  float drive = 0;  // N, the drive force now applied

  void detach() {
    if (world && vehicle) world->detachAction(vehicle.get());
    vehicle.reset();
    raycaster.reset();
    chassis = nullptr;
    world = nullptr;
  }
};

VehicleController::VehicleController() : impl_(std::make_unique<VehicleImpl>()) {}
VehicleController::~VehicleController() { impl_->detach(); }

std::vector<VehicleController::Wheel> VehicleController::defaultWheels() {
  std::vector<Wheel> w(4);
  w[0].connection = {-0.75f, -0.25f, 1.2f};
  w[1].connection = {0.75f, -0.25f, 1.2f};
  w[2].connection = {-0.75f, -0.25f, -1.2f};
  w[3].connection = {0.75f, -0.25f, -1.2f};
  w[0].front = w[1].front = true;
  return w;
}

static RigidBody* chassisBody(const VehicleController& v) {
  return v.gameObject().getComponentInParent<RigidBody>();
}

// Makes (or remakes) the raycast vehicle when its chassis body has changed.
static btRaycastVehicle* ensureVehicle(VehicleController& v, VehicleImpl& impl) {
  RigidBody* rb = chassisBody(v);
  PhysicsWorld* pw = v.scene().service<PhysicsWorld>();
  btRigidBody* body = (rb && pw) ? bulletBody(*rb) : nullptr;
  if (!body) {
    impl.detach();
    return nullptr;
  }
  if (impl.vehicle && impl.chassis == body && impl.world == pw->impl() &&
      impl.world->actionAttached(impl.vehicle.get()))
    return impl.vehicle.get();
  impl.detach();
  impl.world = pw->impl();
  impl.chassis = body;
  impl.tuning = tuningOf(v);
  const btRaycastVehicle::btVehicleTuning& t = impl.tuning;
  impl.raycaster = std::make_unique<GroundRaycaster>(impl.world, body);
  impl.vehicle = std::make_unique<TyreVehicle>(t, body, impl.raycaster.get());
  impl.vehicle->maxTread = v.maxSpeed;
  // The chassis frame: x right (the pitch axis), y up, z forward.
  impl.vehicle->setCoordinateSystem(0, 1, 2);
  for (auto& w : v.wheels) {
    btWheelInfo& info =
        impl.vehicle->addWheel(toBt(w.connection), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                               v.suspensionRest, v.wheelRadius, t, w.front);
    // Keeps acceleration from lifting the nose: boxes ride better.
    info.m_rollInfluence = 0.2f;
  }
  impl.state.resize(v.wheels.size());
  body->setActivationState(DISABLE_DEACTIVATION);
  impl.world->attachAction(impl.vehicle.get(), body);
  return impl.vehicle.get();
}

void VehicleController::Start() {
  if (wheels.empty()) wheels = defaultWheels();
  // One holder for the whole drive; a later vehicle finds it and shares it.
  if (GameObject* h = scene().find("SkidmarksManager(Clone)")) {
    impl_->holder = h;
  } else {
    impl_->holder = &scene().spawn(SkidMarks::holderTemplate());
  }
  ensureVehicle(*this, *impl_);
}

void VehicleController::OnDisable() { impl_->detach(); }
void VehicleController::OnDestroy() { impl_->detach(); }

void VehicleController::Update() {
  // 1. Own readings. Space is the keyboard's handbrake pedal: held, it holds
  // the handbrake as the on-screen pedal does; the full handbrake asked for
  // with the own control off is not a pedal and gives way to the flag.
  bool handKey = false;
  if (controlEnabled) {
    float g = 0, b = 0, h = 0;
    if (auto* in = scene().service<Input>()) {
      g = (in->key("Right") || in->key("D")) ? 1.0f : 0.0f;
      b = (in->key("Left") || in->key("A")) ? 1.0f : 0.0f;
      if (g == 0 && b == 0) {
        // The pad's stick: right drives, left brakes.
        float x = in->axis("Horizontal");
        g = std::max(0.0f, x);
        b = std::max(0.0f, -x);
      }
      handKey = in->key("Space");
      h = handKey ? 1.0f : 0.0f;
    }
    gasInput = g;
    brakeInput = b;
    handbrakeInput = h;
  } else {
    gasInput = 0;
    brakeInput = 0;
    handbrakeInput = 1;
  }
  // 2. The pedal flags, before anything else reads the inputs.
  bool gasFlag = pedals && pedals->gasHeld();
  bool brakeFlag = pedals && pedals->brakeHeld();
  bool handFlag = pedals && pedals->handbrakeHeld();
  if (gasFlag) gasInput = 1.0f;
  if (brakeFlag) brakeInput = 1.0f;
  handbrakeInput = handFlag || handKey ? 1.0f : 0.0f;

  // 3. Visuals: wheels and skid marks (engine sound reads enginePitch()).
  // The chassis may have changed or gone since the last step: let go of a
  // vehicle made for another body (the next step makes a new one). This looks
  // without syncing the world, which would add new bodies ahead of the step.
  RigidBody* rb = chassisBody(*this);
  if (impl_->vehicle && (!rb || !rb->impl()->inWorld || rb->impl()->body.get() != impl_->chassis))
    impl_->detach();
  btRaycastVehicle* v = impl_->vehicle.get();
  if (!v) return;
  // Wheels and marks go where the chassis is shown, which frames blend
  // between steps, not where the last step left it.
  const GameObject& chassisObject = rb->gameObject();
  // The chassis as shown, and the step's pose to it: worked out only for a
  // wheel not on the chassis object or one laying a mark, which most frames
  // have none of.
  Quat chassisRot;
  btTransform ct, shownFromStep;
  bool posed = false;
  auto pose = [&] {
    if (posed) return;
    posed = true;
    chassisRot = chassisObject.rotation();
    ct = btTransform(toBt(chassisRot), toBt(chassisObject.position()));
    shownFromStep = ct * impl_->chassis->getWorldTransform().inverse();
  };
  SkidMarks* marks = impl_->holder ? impl_->holder->getComponent<SkidMarks>() : nullptr;
  for (int i = 0; i < v->getNumWheels() && i < static_cast<int>(wheels.size()); ++i) {
    const btWheelInfo& w = wheelInfo(*v, i);
    auto& st = impl_->state[static_cast<size_t>(i)];
    if (GameObject* vis = wheels[static_cast<size_t>(i)].visual.get()) {
      btVector3 local =
          w.m_chassisConnectionPointCS + w.m_wheelDirectionCS * w.m_raycastInfo.m_suspensionLength;
      const Quat spin = Quat::aboutX(st.spin);
      if (vis->parent() == &chassisObject && !vis->worldSpace()) {
        // A wheel on the chassis object: its own pose is in chassis terms already.
        vis->setLocalPosition(fromBt(local));
        vis->setLocalRotation(spin);
      } else {
        pose();
        vis->setPose(fromBt(ct * local), chassisRot * spin);
      }
    }
    bool laying = marks && st.skidding && w.m_raycastInfo.m_isInContact;
    if (!laying) {
      st.marking = false;
      continue;
    }
    pose();
    Vec3 at = fromBt(shownFromStep * w.m_raycastInfo.m_contactPointWS);
    Vec3 up = fromBt(shownFromStep.getBasis() * w.m_raycastInfo.m_contactNormalWS);
    if (!st.marking) {
      st.marking = true;
      st.markFrom = at;
    } else if (distance(st.markFrom, at) >= kMarkStep) {
      marks->add(st.markFrom, at, up);
      st.markFrom = at;
    }
  }
}

void VehicleController::FixedUpdate() {
  btRaycastVehicle* v = ensureVehicle(*this, *impl_);
  if (!v) return;
  RigidBody* rb = chassisBody(*this);
  float dt = Time::fixedDeltaTime;
  float fwd = speed();
  float gas = std::clamp(gasInput, 0.0f, 1.0f);
  float brake = std::clamp(brakeInput, 0.0f, 1.0f);
  bool hand = handbrakeInput > 0.5f;

  float drive = 0;   // N, shared by the rear wheels
  float brakeN = 0;  // N per wheel
  if (brake > 0) {
    if (fwd > kStopSpeed || gas > 0) {
      brakeN = brakeForce * brake;  // stopping, or both pedals: hold
    } else if (fwd > -maxReverseSpeed) {
      drive = -reverseForce * brake;
    }
  } else if (gas > 0) {
    // A low gear pulls harder: the full boost at a standstill, none at top speed.
    if (fwd < maxSpeed)
      drive = engineForce * gas * (1 + launchBoost * std::clamp(1 - fwd / maxSpeed, 0.0f, 1.0f));
  } else {
    brakeN = rollingResistance;
  }
  // The drive follows the pedal over throttleRise seconds, as an engine does.
  float& applied = impl_->drive;
  float rise = throttleRise > 0
                   ? std::max(engineForce * (1 + launchBoost), reverseForce) * dt / throttleRise
                   : 1e9f;
  if (drive == 0 || (drive > 0) != (applied > 0)) applied = 0;
  applied = drive > applied ? std::min(drive, applied + rise) : std::max(drive, applied - rise);
  drive = applied;
  int rear = 0;
  for (auto& w : wheels) rear += w.front ? 0 : 1;
  // A handbrake stronger than any tyre: the rear wheels lock.
  float lockImpulse = (rb ? rb->mass() : 1500.0f) * 20.0f * dt;
  float grip = 0;  // N·s the locked wheels can hold this step
  for (int i = 0; i < v->getNumWheels() && i < static_cast<int>(wheels.size()); ++i) {
    bool front = wheels[static_cast<size_t>(i)].front;
    float engine = front || rear == 0 ? 0.0f : drive / static_cast<float>(rear);
    float b = brakeN * dt;
    if (hand && !front) {
      engine = 0;
      b = lockImpulse;
    }
    v->applyEngineForce(engine, i);
    v->setBrake(b, i);

    const btWheelInfo& w = wheelInfo(*v, i);
    auto& st = impl_->state[static_cast<size_t>(i)];
    bool locked = hand && !front;
    const float tread = wheelSlip(i);
    if (!locked)
      st.spin = std::fmod(st.spin + w.m_deltaRotation + tread * dt / wheelRadius, 2 * kPi);
    float slideSpeed = std::fabs(fwd);
    st.skidding = w.m_raycastInfo.m_isInContact && (w.m_skidInfo < kSkidSlip || tread > kSpinSlip ||
                                                    (locked && slideSpeed > kLockedSkidSpeed));
    if (locked && w.m_raycastInfo.m_isInContact)
      grip += std::min(w.m_wheelsSuspensionForce, w.m_maxSuspensionForce) *
              impl_->vehicle->gripOf(i) * dt;
  }
  // Bullet's wheel friction works on velocity alone, so a locked truck would
  // creep down a slope. Parked (nearly still, handbrake on), the locked tyres
  // hold it against gravity as far as their grip goes.
  if (hand && rb && grip > 0 && std::fabs(fwd) < kParkSpeed) {
    Vec3 dir = rb->gameObject().rotation() * Vec3{0, 0, 1};
    Vec3 g = scene().service<PhysicsWorld>()->gravity();
    float need = -rb->mass() * (fwd + dot(g, dir) * dt);
    rb->addImpulse(dir * std::clamp(need, -grip, grip));
  }
}

float VehicleController::speed() const {
  RigidBody* rb = chassisBody(*this);
  if (!rb) return 0;
  Vec3 f = rb->gameObject().rotation() * Vec3{0, 0, 1};
  return dot(rb->velocity(), f);
}

float VehicleController::wheelSpin(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= impl_->state.size()) return 0;
  return impl_->state[static_cast<size_t>(i)].spin;
}

bool VehicleController::wheelSkidding(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= impl_->state.size()) return false;
  return impl_->state[static_cast<size_t>(i)].skidding;
}

float VehicleController::wheelSlip(int i) const {
  const TyreVehicle* v = impl_->vehicle.get();
  if (!v || i < 0 || static_cast<size_t>(i) >= v->slip.size()) return 0;
  return v->slip[static_cast<size_t>(i)];
}

float VehicleController::wheelGrip(int i) const {
  const TyreVehicle* v = impl_->vehicle.get();
  if (!v || i < 0 || i >= v->getNumWheels()) return 0;
  return v->gripOf(i);
}

bool VehicleController::wheelGrounded(int i) const {
  btRaycastVehicle* v = impl_->vehicle.get();
  if (!v || i < 0 || i >= v->getNumWheels()) return false;
  return wheelInfo(*v, i).m_raycastInfo.m_isInContact;
}

bool VehicleController::grounded() const {
  btRaycastVehicle* v = impl_->vehicle.get();
  if (!v) return false;
  for (int i = 0; i < v->getNumWheels(); ++i)
    if (wheelInfo(*v, i).m_raycastInfo.m_isInContact) return true;
  return false;
}

float VehicleController::wheelAngularSpeed() const {
  btRaycastVehicle* v = impl_->vehicle.get();
  if (!v) return 0;
  float sum = 0;
  int n = 0;
  for (int i = 0; i < v->getNumWheels() && i < static_cast<int>(wheels.size()); ++i) {
    if (wheels[static_cast<size_t>(i)].front) continue;
    // A spinning wheel revs the engine past what the road speed gives.
    const float tread = wheelSlip(i) / wheelRadius;
    const float roll = wheelInfo(*v, i).m_deltaRotation / Time::fixedDeltaTime;
    sum += roll + (roll < 0 ? -tread : tread);
    ++n;
  }
  return n ? sum / static_cast<float>(n) : 0;
}

float VehicleController::enginePitch() const {
  return std::min(1.0f + std::fabs(wheelAngularSpeed()) / 30.0f, 2.5f);
}

}  // namespace eng
