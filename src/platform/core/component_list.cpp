/*
 * Keeps the pointers sorted by order of addition through binary search, and raises edits_ on each
 * change so that walk() knows to find its place again.
 */
#include "platform/core/component_list.h"

#include <algorithm>

namespace eng {

size_t ComponentList::firstAfter(size_t order) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), order,
                             [](size_t o, const Component* c) { return o < orderOf(c); });
  return static_cast<size_t>(it - items_.begin());
}

void ComponentList::insert(Component& c) {
  // A new component is the latest added: it goes straight to the back.
  const size_t at = orderOf(&c);
  if (items_.empty() || orderOf(items_.back()) < at) {
    items_.push_back(&c);
  } else {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(firstAfter(at)), &c);
  }
  ++edits_;
}

void ComponentList::erase(Component& c) {
  auto it = std::lower_bound(items_.begin(), items_.end(), orderOf(&c),
                             [](const Component* e, size_t o) { return orderOf(e) < o; });
  // The search gives a position even when c is absent, so the entry itself is compared before
  // erasing.
  if (it == items_.end() || *it != &c) return;
  items_.erase(it);
  ++edits_;
}

}  // namespace eng
