#pragma once
// The holder of skid marks: one object named "SkidmarksManager(Clone)" whose
// children are the marks. Vehicles share it; destroying it clears them all.
// The number of marks is capped: past the cap the oldest mark is reused.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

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

 private:
  void dress(GameObject& mark);
  std::shared_ptr<void> look_;  // mesh and material, made on the first mark
  std::vector<Ref<GameObject>> marks_;
  size_t next_ = 0;
};

}  // namespace eng
