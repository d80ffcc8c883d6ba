#pragma once
// A season backdrop: its layers of far scenery. No behaviour of its own.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

class Paralax : public eng::Component {
 public:
  std::vector<eng::Ref<eng::GameObject>> layers;
};
