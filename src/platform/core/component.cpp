/*
 * Carries out a component's enable switch and its named operations, leaving delayed calls to the
 * scene.
 */
#include "platform/core/component.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace eng {

Scene& Component::scene() const { return object_->scene(); }
const Time& Component::time() const { return object_->scene().time(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!object_) return;
  // Before the hooks, so a walk under way already sees the switch.
  object_->scene().syncLists(*this);
  if (!object_->activeInHierarchy() || pendingEnable_) return;
  if (on && !enabledCalled_) {
    // Marked before the call, so a hook that switches the component again still gets OnEnable and
    // OnDisable in turn.
    enabledCalled_ = true;
    OnEnable();
  } else if (!on && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

void Component::invoke(std::string name, float delaySeconds) {
  scene().invoke(*this, std::move(name), delaySeconds);
}

bool Component::callOperation(std::string_view name) {
  for (auto& [n, fn] : operations_) {
    if (n == name) {
      fn();
      return true;
    }
  }
  return false;
}

}  // namespace eng
