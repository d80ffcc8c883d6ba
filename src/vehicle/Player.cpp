/*
 * Holds the pedal state as three shared flags, which the handlers set and clear and PlayerPedals
 * reads. The constructor and Start both clear them, so a press made between the two is dropped.
 */
#include "vehicle/Player.h"

#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/core/scene.h"

bool Player::gasDown = false;
bool Player::brakeDown = false;
bool Player::HandbrakeDown = false;

Player::Player() { gasDown = brakeDown = HandbrakeDown = false; }

void Player::Start() {
  gc = scene().findWithTag("GameController");
  if (eng::GameObject* g = gc.get()) GC = g->getComponent<GameController>();
  aSource = gameObject().getComponent<eng::AudioSource>();
  gasDown = false;
  brakeDown = false;
  HandbrakeDown = false;
}

// A flag is not a count: one release clears it however many presses came before.
void Player::GasDown() { gasDown = true; }
void Player::GasUp() { gasDown = false; }
void Player::BrakeDown() { brakeDown = true; }
void Player::BrakeUp() { brakeDown = false; }
void Player::HandBrakeDown() { HandbrakeDown = true; }
void Player::HandBrakeUp() { HandbrakeDown = false; }
