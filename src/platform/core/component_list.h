#pragma once
// The components one phase of the frame loop calls (for Update those active
// and enabled that are yet to start or have an Update; for the physics steps
// those started and with a FixedUpdate), kept in order of addition so the loop touches only them
// and never the inactive bulk of the scene.
//
// The scene adds and removes entries the moment a component's state changes,
// also while a walk is under way: a walk then goes on after the place of the
// component it last called, so an entry added behind that place waits for the
// next walk, one added ahead of it is reached, and one removed ahead of it is
// skipped, exactly as a walk over every component that tests each in turn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/component.h"

namespace eng {

class ComponentList {
 public:
  void insert(Component& c);
  void erase(Component& c);
  // Puts c in the list or takes it out to match `want`; `in` is c's own mark
  // of being in it.
  void keep(Component& c, bool& in, bool want) {
    if (want == in) return;
    in = want;
    if (want) {
      insert(c);
    } else {
      erase(c);
    }
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  // Calls visit(c) for each entry whose order of addition is below `end`.
  template <class Visit>
  void walk(size_t end, Visit&& visit);

 private:
  static size_t orderOf(const Component* c) { return c->sceneIndex_; }
  // Position of the first entry added after `order`.
  size_t firstAfter(size_t order) const;

  std::vector<Component*> items_;  // ascending order of addition
  uint64_t edits_ = 0;
};

template <class Visit>
void ComponentList::walk(size_t end, Visit&& visit) {
  for (size_t i = 0; i < items_.size();) {
    Component* c = items_[i];
    const size_t at = orderOf(c);
    if (at >= end) return;
    const uint64_t edits = edits_;
    visit(*c);
    i = edits == edits_ ? i + 1 : firstAfter(at);
  }
}

}  // namespace eng
