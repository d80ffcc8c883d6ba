#pragma once
// Behaviour attached to a GameObject. The scene calls the hooks:
//   OnEnable    each time the component becomes active and enabled
//   Start       once, just before its first Update or the first contact event
//               it hears, whichever comes first (first activation)
//   Update      once per frame while active and enabled
//   FixedUpdate once per physics step while active and enabled
//   OnCollisionEnter / OnCollisionStay  after each physics step (see physics)
//   OnDisable   when it stops being active and enabled
//   OnDestroy   when its object is destroyed at the end of a frame
//
// Order and timing, the same whatever the scene holds:
//   - Start and Update, and FixedUpdate, go in the scene-wide order in which
//     components were added; switching a component or its object off and on
//     keeps its place.
//   - A pass sees at once what the hooks it calls switch: a component
//     switched off later in the order is skipped, one switched on later in
//     the order runs in the same pass, one switched on earlier in the order
//     (already passed) waits for the next pass.
//   - A component added while Update runs starts next frame; one added earlier
//     in the frame (a physics step, UI events) starts in this frame's Update.
//   - FixedUpdate runs only for components that have started.
//   - A destroyed object's components keep running until the frame ends.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/ref.h"

namespace eng {

class GameObject;
class Scene;
struct Collision;
struct Time;

namespace detail {
// False only when T keeps Component's empty Update: once started, the frame's
// Update walk then leaves it out. An override that cannot be seen from here
// (private) counts as one.
template <class T>
constexpr bool hasUpdate() {
  if constexpr (requires { &T::Update; })
    return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  else
    return true;
}
// False only when T keeps Component's empty FixedUpdate: the physics-step walk
// then leaves it out. An override that cannot be seen from here (private)
// counts as one.
template <class T>
constexpr bool hasFixedUpdate() {
  if constexpr (requires { &T::FixedUpdate; })
    return !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
  else
    return true;
}
// True when T has a collision handler of its own: contact events are handed
// only to components that can hear them. An override that cannot be seen from
// here (private) counts as one.
template <class T>
constexpr bool hearsCollisions() {
  using Handler = void (Component::*)(const Collision&);
  bool enter = true, stay = true;
  if constexpr (requires { &T::OnCollisionEnter; })
    enter = !std::is_same_v<decltype(&T::OnCollisionEnter), Handler>;
  if constexpr (requires { &T::OnCollisionStay; })
    stay = !std::is_same_v<decltype(&T::OnCollisionStay), Handler>;
  return enter || stay;
}
}  // namespace detail

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnDestroy() {}

  GameObject& gameObject() const { return *object_; }
  Scene& scene() const;
  const Time& time() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Active in hierarchy and enabled: the hooks run.
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  bool hearsCollisions() const { return hearsCollisions_; }  // see detail::hearsCollisions

  // Delayed call of a registered operation, looked up by name when it is due
  // (scaled time). A name with no operation is logged and skipped.
  void invoke(std::string name, float delaySeconds);
  bool callOperation(std::string_view name);

 protected:
  // Operations reachable by delayed calls, by their exact text.
  void registerOperation(std::string name, std::function<void()> fn) {
    operations_.emplace_back(std::move(name), std::move(fn));
  }

 private:
  friend class GameObject;
  friend class Scene;
  friend class ComponentList;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  bool pendingEnable_ = false;  // added inside an open build scope
  bool destroyCalled_ = false;  // OnDestroy delivered
  bool hasUpdate_ = true;       // see detail::hasUpdate
  bool hasFixedUpdate_ = true;  // see detail::hasFixedUpdate
  bool hearsCollisions_ = true;
  bool inUpdates_ = false;  // in the Update list (active and enabled; to start, or has one)
  bool inSteps_ = false;    // in its FixedUpdate list (also started, has one)
  size_t sceneIndex_ = 0;   // order of addition, scene-wide
  std::vector<std::pair<std::string, std::function<void()>>> operations_;
};

}  // namespace eng
