#pragma once
// A template: a name, its own placement, and a build function that fills a
// fresh root object. Spawning runs the builder, so references made inside a
// copy point into that copy.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/math.h"

namespace eng {

class GameObject;

struct Template {
  std::string name;
  Vec3 position;
  Quat rotation;
  std::function<void(GameObject& root)> build;
};

using TemplateRef = std::shared_ptr<const Template>;

inline TemplateRef makeTemplate(std::string name, Vec3 pos, Quat rot,
                                std::function<void(GameObject&)> build) {
  return std::make_shared<const Template>(Template{std::move(name), pos, rot, std::move(build)});
}

}  // namespace eng
