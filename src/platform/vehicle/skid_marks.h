#pragma once
// The holder of skid marks: one object named "SkidmarksManager(Clone)" whose
// one mesh holds every mark, drawn at once. Vehicles share it; destroying it
// clears them all. The number of marks is capped: past the cap the oldest
// mark is laid anew.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

namespace eng {
class MeshRenderer;
}

namespace eng {

class SkidMarks : public Component {
 public:
  static constexpr size_t kMaxMarks = 240;
  static constexpr float kWidth = 0.22f;
  // The template the holder is spawned from ("SkidmarksManager").
  static const Template& holderTemplate();

  // A mark from `from` to `to` on ground whose normal is `up`.
  void add(Vec3 from, Vec3 to, Vec3 up);
  size_t count() const;
  // Where the marks lie (world), in the order they were laid until the cap.
  std::vector<Vec3> markCentres() const;

 private:
  // The holder's renderer and its mesh, made with the first mark.
  MeshRenderer& strip();
  std::vector<Vec3> centres_;  // in the holder's frame, by slot
  size_t next_ = 0;
};

}  // namespace eng
