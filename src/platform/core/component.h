#pragma once
// Behaviour attached to a GameObject. The scene calls the hooks:
//   OnEnable    each time the component becomes active and enabled
//   Start       once, just before its first Update (first activation)
//   Update      once per frame while active and enabled
//   FixedUpdate once per physics step while active and enabled
//   OnCollisionEnter / OnCollisionStay  after each physics step (see physics)
//   OnDisable   when it stops being active and enabled
//   OnDestroy   when its object is destroyed at the end of a frame
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/ref.h"

namespace eng {

class GameObject;
class Scene;
struct Collision;
struct Time;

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
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  bool pendingEnable_ = false;  // added inside an open build scope
  size_t sceneIndex_ = 0;
  std::vector<std::pair<std::string, std::function<void()>>> operations_;
};

}  // namespace eng
