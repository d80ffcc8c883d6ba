#pragma once
// The truck's drivetrain and wheels (a raycast vehicle), with the pedal
// override: every tick it first produces its own inputs (keyboard when its own
// control is on; full handbrake when off), then the pedal source overrides
// them: gas := 1 if held; brake := 1 if held; handbrake := 1 while the pedal
// or its key (Space) is held, else 0. Keys and pedals act alike, alone or together.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace eng {

// The game's pedal flags, as the vehicle reads them. Platform declares it;
// the scene wires the game's implementation.
struct PedalSource {
  virtual ~PedalSource() = default;
  virtual bool gasHeld() const = 0;
  virtual bool brakeHeld() const = 0;
  virtual bool handbrakeHeld() const = 0;
};

struct VehicleImpl;

class VehicleController : public Component {
 public:
  VehicleController();
  ~VehicleController() override;

  // Inputs, 1.0 = fully applied. Written by the tick; readable by anyone.
  float gasInput = 0;
  float brakeInput = 0;
  float handbrakeInput = 0;
  // Own control: keyboard (Right/D gas, Left/A brake, Space handbrake) and gamepad.
  bool controlEnabled = true;
  std::shared_ptr<PedalSource> pedals;

  // Tuning (SI units), for a small cargo truck of about 1.3 t: firm enough to
  // keep loose boxes on the bed over gentle ground at full throttle, so that
  // only rough driving (bumps at speed, jumps, hard stops) throws them off.
  float engineForce = 3600;      // N at full gas and top speed, shared by the rear wheels
  float launchBoost = 0.6f;      // extra share of engineForce at a standstill (low gear)
  float throttleRise = 0.6f;     // s from idle to full drive: no jolt for the cargo
  float brakeForce = 1800;       // N per wheel at full brake
  float reverseForce = 2200;     // N: brake on a stopped truck reverses it slowly
  float maxSpeed = 14;           // m/s
  float maxReverseSpeed = 3;     // m/s
  float rollingResistance = 60;  // N per wheel while coasting
  float wheelRadius = 0.42f;
  float suspensionRest = 0.35f;    // m
  float suspensionTravel = 0.25f;  // m
  float suspensionStiffness = 28;  // per unit of chassis mass and wheel (Bullet's measure)
  float dampingCompression = 2.4f;
  float dampingRelaxation = 3.2f;
  // Tyre grip: a wheel pulls or brakes up to this times the friction of the
  // surface under it times its load (grass 0.9 gives 1.98, ice 0.28 gives 0.62).
  float frictionSlip = 2.2f;
  float maxSuspensionForce = 60000;  // N per wheel (Bullet's 6000 would bottom out)
  // Wheel positions relative to the chassis, and the objects that show them.
  struct Wheel {
    Vec3 connection;
    bool front = false;
    Ref<GameObject> visual;
  };
  std::vector<Wheel> wheels;  // empty at Start: defaultWheels()
  // Two axles, 2.4 m apart, 1.5 m track, for the truck's own frame.
  static std::vector<Wheel> defaultWheels();

  float speed() const;           // m/s along the truck's forward (x)
  float wheelSpin(int i) const;  // radians
  bool wheelSkidding(int i) const;
  // m/s the wheel's tread runs faster than the ground under it (0 when it grips).
  float wheelSlip(int i) const;
  // The tyre's grip on the surface under the wheel (0 in the air).
  float wheelGrip(int i) const;
  bool grounded() const;
  bool wheelGrounded(int i) const;
  // For engine sound: the driven wheels' turning rate and a pitch from it
  // (1 at idle, rising with wheel speed).
  float wheelAngularSpeed() const;
  float enginePitch() const;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<VehicleImpl> impl_;
};

}  // namespace eng
