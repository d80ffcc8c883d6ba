#pragma once
// The vehicle controller's view of the pedal flags of Player.
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/Player.h"

struct PlayerPedals : eng::PedalSource {
  bool gasHeld() const override { return Player::gasDown; }
  bool brakeHeld() const override { return Player::brakeDown; }
  bool handbrakeHeld() const override { return Player::HandbrakeDown; }
};
