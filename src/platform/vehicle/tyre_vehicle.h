#pragma once
// The truck's tyres on Bullet's raycast vehicle. Engine code only (it needs
// Bullet's headers); game code sees VehicleController.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <vector>

namespace eng {

class VehicleController;

// A controller's suspension and grip numbers, as Bullet's vehicle takes them.
btRaycastVehicle::btVehicleTuning tuningOf(const VehicleController& v);

// Casts the wheel rays and keeps what each met this step, in wheel order
// (Bullet casts them in that order and keeps only a stand-in body for the
// ground, so the tyre asks this for the surface it grips).
struct SurfaceRaycaster : btVehicleRaycaster {
  std::vector<const btCollisionObject*> hits;

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) final {
    void* hit = cast(from, to, result);
    hits.push_back(static_cast<const btCollisionObject*>(hit));
    return hit;
  }
  // The object the ray from `from` to `to` meets first (null: none), as
  // btVehicleRaycaster::castRay.
  virtual void* cast(const btVector3& from, const btVector3& to,
                     btVehicleRaycasterResult& result) = 0;
};

// Bullet's wheel friction caps a tyre's force only through its sideways
// impulse, which a truck held to the course plane never has, and never asks
// the ground what it is. Here every wheel pulls and brakes up to its grip:
// frictionSlip times the friction of the surface under it times its load. A
// driven wheel asked for more than that spins (its tread outruns the ground),
// and a locked one slides.
class TyreVehicle : public btRaycastVehicle {
 public:
  static constexpr float kSpinSlip = 1.0f;  // m/s of tread speed over the ground: spinning
  // kg: the wheel's inertia over its radius squared, which the spare drive
  // spins up when the tyre cannot pass it to the ground.
  static constexpr float kWheelMass = 10.0f;

  TyreVehicle(const btVehicleTuning& t, btRigidBody* chassis, SurfaceRaycaster* ray)
      : btRaycastVehicle(t, chassis, ray), ray_(ray) {}

  // Tread speed over the ground of each wheel, m/s (>= 0): kept across steps.
  std::vector<float> slip;
  float maxTread = 14;  // m/s: the engine cannot spin a wheel past top speed

  // The grip of wheel i on what its ray met in the last step.
  float gripOf(int i) const {
    const btWheelInfo& w = m_wheelInfo[i];
    if (!w.m_raycastInfo.m_groundObject || static_cast<size_t>(i) >= ray_->hits.size()) return 0;
    const btCollisionObject* surface = ray_->hits[static_cast<size_t>(i)];
    if (!surface) return 0;
    return w.m_frictionSlip * std::max(btScalar(0), surface->getFriction());
  }

  void updateVehicle(btScalar step) override {
    ray_->hits.clear();
    btRaycastVehicle::updateVehicle(step);
  }

  void updateFriction(btScalar dt) override;

 private:
  SurfaceRaycaster* ray_;
};

}  // namespace eng
