#pragma once
// A scene node: name, tag, active switch, parent and children, local pose,
// components. Objects are created and destroyed only through their Scene.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace eng {

class Component;
class Scene;

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  Scene& scene() const { return *scene_; }
  Ref<GameObject> ref() { return Ref<GameObject>(this); }
  ObjectHandle handle() const { return handle_; }

  const std::string& name() const { return name_; }
  // Seen by find at once.
  void setName(std::string n);
  const std::string& tag() const { return tag_; }
  // Seen by tag queries at once.
  void setTag(std::string t);
  bool compareTag(std::string_view t) const { return tag_ == t; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Takes effect at once: OnEnable/OnDisable run before this returns.
  void setActive(bool on);
  // Destruction was requested; the object still exists until the frame ends.
  bool destroyRequested() const { return destroyRequested_; }

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  void setParent(GameObject* p, bool keepWorldPose = true);
  GameObject* findChild(std::string_view name) const;  // direct children, active or not
  GameObject* findDescendant(std::string_view name) const;

  // Local pose, relative to the parent (or to the world for a world-space object).
  Vec3 localPosition() const { return localPos_; }
  Quat localRotation() const { return localRot_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p) {
    localPos_ = p;
    ++poseVersion_;
  }
  void setLocalRotation(Quat q) {
    localRot_ = q;
    ++poseVersion_;
  }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    ++poseVersion_;
  }

  // World pose. Scale is applied per axis before rotation (uniform scale on
  // parents of rotated children keeps it exact).
  // Inline for the common case (a root or world-space object: physics reads
  // and writes every body's pose each step).
  Vec3 position() const { return !parent_ || worldSpace_ ? localPos_ : parentPosition(); }
  Quat rotation() const { return !parent_ || worldSpace_ ? localRot_ : parentRotation(); }
  Vec3 lossyScale() const;
  void setPosition(Vec3 world) {
    ++poseVersion_;
    if (!parent_ || worldSpace_) {
      localPos_ = world;
    } else {
      setPositionUnderParent(world);
    }
  }
  void setRotation(Quat world) {
    ++poseVersion_;
    if (!parent_ || worldSpace_) {
      localRot_ = world;
    } else {
      setRotationUnderParent(world);
    }
  }
  void setPose(Vec3 worldPos, Quat worldRot) {
    setPosition(worldPos);
    setRotation(worldRot);
  }
  // Turn so that +z points at `target`.
  void lookAt(Vec3 target, Vec3 up = {0, 1, 0});
  // Turn by Euler degrees about the object's own axes.
  void rotate(Vec3 eulerDeg) {
    localRot_ = localRot_ * Quat::euler(eulerDeg);
    ++poseVersion_;
  }
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;

  // A world-space object keeps its pose in world terms whatever its parent
  // does: physics marks dynamic bodies so, since it moves them on its own.
  bool worldSpace() const { return worldSpace_; }
  // Moves on whenever the object's own pose, scale or parent is set (to the
  // same value or not): an unchanged count on a root or world-space object
  // means an unchanged world pose.
  uint32_t poseVersion() const { return poseVersion_; }
  // The counts of the object and all its ancestors together: unchanged while
  // the scene's hierarchy version stands, the world pose is unchanged.
  uint64_t chainPoseVersion() const;
  void setWorldSpace(bool on);

  template <class T, class... Args>
  T& addComponent(Args&&... args);
  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Some component here has a collision handler of its own.
  bool hearsCollisions() const { return hearsCollisions_; }
  // The index of the first such component (components are only ever added):
  // contact delivery starts its walk there.
  size_t firstCollisionHandler() const { return firstHandler_; }

 private:
  friend class Scene;
  GameObject(Scene& s, std::string name);
  void attachComponent(std::unique_ptr<Component> c, bool hasUpdate, bool hasFixedUpdate,
                       bool hearsCollisions);
  void refreshActive(bool parentActive);
  Vec3 parentPosition() const;
  Quat parentRotation() const;
  void setPositionUnderParent(Vec3 world);
  void setRotationUnderParent(Quat world);

  Scene* scene_;
  ObjectHandle handle_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  bool hearsCollisions_ = false;
  size_t firstHandler_ = 0;
  bool worldSpace_ = false;
  bool freeing_ = false;  // in the hierarchy the scene is freeing now
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Vec3 localPos_;
  Quat localRot_;
  uint32_t poseVersion_ = 0;
  Vec3 localScale_{1, 1, 1};
  std::vector<std::unique_ptr<Component>> components_;
  size_t tagIndexPos_ = 0;  // position in the scene's list for tag_
};

namespace detail {
// c as a T, or null. A final class has no subclasses, so its type alone
// decides; the UI looks its leaf classes up many times a frame, and a cast
// that fails walks the class graph.
template <class T, class C>
T* componentAs(C* c) {
  if constexpr (std::is_final_v<T>)
    return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  else
    return dynamic_cast<T*>(c);
}
}  // namespace detail

template <class T>
T* GameObject::getComponent() const {
  for (auto& c : components_)
    if (auto* t = detail::componentAs<T>(c.get())) return t;
  return nullptr;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = getComponent<T>()) return t;
  for (auto* ch : children_)
    if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (auto& c : components_)
    if (auto* t = detail::componentAs<T>(c.get())) out.push_back(t);
  for (auto* ch : children_) ch->getComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::getComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (auto* t = o->getComponent<T>()) return t;
  return nullptr;
}

}  // namespace eng

#include "platform/core/component.h"

namespace eng {

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  attachComponent(std::move(c), eng::detail::hasUpdate<T>(), eng::detail::hasFixedUpdate<T>(),
                  eng::detail::hearsCollisions<T>());
  return ref;
}

template <class T>
Ref<T>::Ref(T* p) {
  if (!p) return;
  if constexpr (std::is_base_of_v<GameObject, T>) {
    handle_ = p->handle();
  } else {
    handle_ = p->gameObject().handle();
  }
  ptr_ = p;
}

}  // namespace eng
