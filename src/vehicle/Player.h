#pragma once
// The vehicle's on-screen pedals and its cargo sets. The pedal flags are
// process-wide: every Player shares them and the vehicle controller reads
// them through PlayerPedals on each of its ticks. A new Player releases them,
// so a scene's vehicle never starts with what a gone one held.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

class GameController;
namespace eng {
class VehicleController;
class AudioSource;
}  // namespace eng

class Player : public eng::Component {
 public:
  eng::Ref<eng::VehicleController> RealCar;
  // The controller's object (tag "GameController") and its GameController.
  eng::Ref<eng::GameObject> gc;
  eng::Ref<GameController> GC;
  static bool gasDown;
  static bool brakeDown;
  static bool HandbrakeDown;

  // Releases every pedal: the new vehicle's controller may tick before Start,
  // and a scene made after another must drive as the first one did.
  Player();

 private:
  eng::Ref<eng::AudioSource> aSource;

 public:
  // Seven cargo sets, indices 0..6, all inactive in the template.
  std::vector<eng::Ref<eng::GameObject>> cargos;

  // Caches the controller and releases every pedal: a new vehicle starts
  // with nothing held, even while a pedal control is still pressed.
  void Start() override;

  // Pedal handlers, bound to the press and release of b_gas, b_brake, b_handBrake.
  void GasDown();
  void GasUp();
  void BrakeDown();
  void BrakeUp();
  void HandBrakeDown();
  void HandBrakeUp();
};
