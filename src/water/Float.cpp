/*
 * Puts the object on the wave height, then turns it by how far a noise vector moved during the
 * frame.
 */
#include "water/Float.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "water/TidecraftHelperFunctions.h"

void Float::Update() {
  eng::GameObject* water = waterBody.get();
  if (!water) {
    if (!warned_)
      eng::devlog::write("Float on \"" + gameObject().name() + "\": no water body, not floating");
    warned_ = true;
    return;
  }
  eng::GameObject& self = gameObject();
  eng::Vec3 pos = self.position();
  // The result is relative to the body's origin, so the body's height is added: h 0.2, offset 0.1
  // and water at 5 give y 5.3.
  float h = TidecraftHelperFunctions::WaveFunction(pos.x, pos.z, water, true);
  self.setPosition({pos.x, (h + offset) + water->position().y, pos.z});

  float now = time().timef();
  eng::Vec3 a = TidecraftHelperFunctions::PerlinVector3(now);
  eng::Vec3 b = TidecraftHelperFunctions::PerlinVector3(now - time().deltaTime);
  // A noise change of 0.05 at factor 4 turns the object by 0.2 degrees.
  eng::Quat q = self.localRotation() * eng::Quat::euler((a - b) * randomRotationFactor);
  // Thousands of small products let the quaternion's length drift (and the
  // object's shape with it); renormalise once it shows.
  float norm2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (std::fabs(norm2 - 1.0f) > 1e-5f) q = q.normalized();
  self.setLocalRotation(q);
}
