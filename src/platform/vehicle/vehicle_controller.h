#pragma once
// The truck's drivetrain and wheels (a raycast vehicle), with the pedal
// override: every tick it first produces its own inputs (keyboard when its own
// control is on; full handbrake when off), then the pedal source overrides
// them: gas := 1 if held; brake := 1 if held; handbrake := held ? 1 : 0.
#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"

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

  // Tuning (SI units).
  float engineForce = 6000;    // N at full gas
  float brakeForce = 120;      // per wheel
  float reverseForce = 1800;   // brake on a stopped truck reverses slowly
  float maxSpeed = 14;         // m/s
  float wheelRadius = 0.42f;
  float suspensionRest = 0.35f;
  float suspensionStiffness = 28;
  float dampingCompression = 2.4f;
  float dampingRelaxation = 3.2f;
  float frictionSlip = 1.6f;
  float maxSuspensionForce = 60000;
  // Wheel positions relative to the chassis, and the objects that show them.
  struct Wheel {
    Vec3 connection;
    bool front = false;
    Ref<GameObject> visual;
  };
  std::vector<Wheel> wheels;

  float speed() const;            // m/s along the truck's forward (x)
  float wheelSpin(int i) const;   // radians
  bool wheelSkidding(int i) const;
  bool grounded() const;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<VehicleImpl> impl_;
};

}  // namespace eng
