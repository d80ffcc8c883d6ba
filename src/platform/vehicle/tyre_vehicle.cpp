#include "platform/vehicle/tyre_vehicle.h"

#include <BulletDynamics/ConstraintSolver/btContactConstraint.h>

#include <algorithm>
#include <cmath>

#include "platform/vehicle/vehicle_controller.h"

namespace eng {

btRaycastVehicle::btVehicleTuning tuningOf(const VehicleController& v) {
  btRaycastVehicle::btVehicleTuning t;
  t.m_suspensionStiffness = v.suspensionStiffness;
  t.m_suspensionCompression = v.dampingCompression;
  t.m_suspensionDamping = v.dampingRelaxation;
  t.m_maxSuspensionTravelCm = v.suspensionTravel * 100;
  t.m_frictionSlip = v.frictionSlip;
  t.m_maxSuspensionForce = v.maxSuspensionForce;
  return t;
}

void TyreVehicle::updateFriction(btScalar dt) {
  const int n = getNumWheels();
  slip.resize(static_cast<size_t>(n), 0.0f);
  btRigidBody* chassis = getRigidBody();
  int onGround = 0;
  for (int i = 0; i < n; ++i) onGround += m_wheelInfo[i].m_raycastInfo.m_groundObject ? 1 : 0;
  const btTransform& ct = getChassisWorldTransform();
  const btVector3 fwdAxis = ct.getBasis().getColumn(getForwardAxis());
  for (int i = 0; i < n; ++i) {
    btWheelInfo& w = m_wheelInfo[i];
    float& s = slip[static_cast<size_t>(i)];
    auto* ground = static_cast<btRigidBody*>(w.m_raycastInfo.m_groundObject);
    w.m_skidInfo = 1;
    if (!ground) {
      // In the air the wheel keeps turning as it did; the tread has no ground to outrun.
      s = std::max(0.0f, s - 2.0f * dt);
      continue;
    }
    const btVector3& at = w.m_raycastInfo.m_contactPointWS;
    const btVector3& up = w.m_raycastInfo.m_contactNormalWS;
    btVector3 axle = ct.getBasis().getColumn(getRightAxis());
    axle = (axle - up * axle.dot(up)).normalize();
    btVector3 fwd = up.cross(axle).normalize();
    if (fwd.dot(fwdAxis) < 0) fwd = -fwd;
    btScalar side = 0;
    resolveSingleBilateral(*chassis, at, *ground, at, 0, axle, side, dt);

    // The load as the springs pass it on (capped as Bullet caps their push).
    const btScalar load = std::min(w.m_wheelsSuspensionForce, w.m_maxSuspensionForce);
    const btScalar grip = load * dt * gripOf(i);
    btScalar push;  // N·s along fwd this step
    const btScalar drive = w.m_engineForce * dt;
    if (w.m_engineForce != 0) {
      push = btClamped(drive, -grip, grip);
      // What the tyre cannot pass on spins the wheel up; grip to spare
      // brings the tread back to the ground's speed.
      const btScalar spare = btFabs(drive) - grip;
      s = std::max(0.0f, s + static_cast<float>(spare) / kWheelMass);
    } else {
      const btVector3 rel0 = at - chassis->getCenterOfMassPosition();
      const btVector3 rel1 = at - ground->getCenterOfMassPosition();
      const btVector3 v =
          chassis->getVelocityInLocalPoint(rel0) - ground->getVelocityInLocalPoint(rel1);
      const btScalar denom =
          chassis->computeImpulseDenominator(at, fwd) + ground->computeImpulseDenominator(at, fwd);
      // The impulse that would stop the wheel's slide, shared by the wheels on the ground.
      const btScalar stop = -fwd.dot(v) / denom / btScalar(onGround);
      push = btClamped(stop, -w.m_brake, w.m_brake);
      if (btFabs(push) > grip) {
        w.m_skidInfo = grip / btFabs(push);
        push = push > 0 ? grip : -grip;
      }
      s = std::max(0.0f, s - static_cast<float>(grip) / kWheelMass);
    }
    const float groundSpeed = static_cast<float>(btFabs(fwd.dot(chassis->getLinearVelocity())));
    s = std::min(s, std::max(0.0f, maxTread - groundSpeed));
    if (s > kSpinSlip) w.m_skidInfo = std::min(w.m_skidInfo, btScalar(0.5));
    // The sideways hold shares the tyre's grip with the push.
    const btScalar room = btSqrt(std::max(btScalar(0), grip * grip - push * push));
    side = btClamped(side, -room, room);

    const btVector3 rel = at - chassis->getCenterOfMassPosition();
    if (push != 0) chassis->applyImpulse(fwd * push, rel);
    if (side != 0) {
      btVector3 relRoll = rel;
      relRoll[getUpAxis()] *= w.m_rollInfluence;
      chassis->applyImpulse(axle * side, relRoll);
      ground->applyImpulse(-axle * side, at - ground->getCenterOfMassPosition());
    }
  }
}

}  // namespace eng
