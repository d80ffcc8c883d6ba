#include "platform/core/game_object.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace eng {

GameObject* ObjectHandle::resolve() const {
  return scene ? scene->resolve(slot, generation) : nullptr;
}

GameObject::GameObject(Scene& s, std::string name) : scene_(&s), name_(std::move(name)) {}
GameObject::~GameObject() = default;

void GameObject::setTag(std::string t) {
  if (t == tag_) return;
  std::string old = std::move(tag_);
  tag_ = std::move(t);
  scene_->onTagChanged(*this, old);
}

void GameObject::setName(std::string n) {
  if (n == name_) return;
  scene_->nameIndexRemove(*this);
  name_ = std::move(n);
  scene_->nameIndexAdd(*this);
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
  bool now = activeSelf_ && parentActive;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  ++scene_->liveEpoch_;
  // Before any hook runs, so a walk under way sees the change.
  scene_->syncLists(*this);
  // Parents enable before children; children disable before parents.
  if (now) scene_->onActivated(*this);
  if (!children_.empty()) {
    // Hooks below may move children in or out and switch this object again:
    // visit the children it had, skip those that left (their new parent set
    // their state; newcomers took ours), and hand down the state as it is now.
    // The copy goes on a stack the nested walks share: no allocation once grown.
    auto& stack = scene_->walkStack_;
    const size_t from = stack.size();
    stack.insert(stack.end(), children_.begin(), children_.end());
    const size_t to = stack.size();
    for (size_t i = from; i < to; ++i)
      if (GameObject* ch = stack[i]; ch->parent_ == this) ch->refreshActive(activeInHierarchy_);
    stack.resize(from);
  }
  // Not when a hook has switched it back on: that walk delivered all there was.
  if (!now && !activeInHierarchy_) scene_->onDeactivated(*this);
}

void GameObject::setParent(GameObject* p, bool keepWorldPose) {
  if (p == parent_) return;
  // An object under itself would make every walk of the hierarchy endless.
  for (const GameObject* a = p; a; a = a->parent_) {
    if (a != this) continue;
    devlog::write("Scene: \"" + name_ + "\" can't be put under \"" + p->name_ +
                  "\", which it holds");
    return;
  }
  Vec3 wp = position();
  Quat wr = rotation();
  if (parent_) {
    std::erase(parent_->children_, this);
  } else {
    std::erase(scene_->rootsList_, this);
  }
  parent_ = p;
  ++poseVersion_;
  ++scene_->hierarchyVersion_;
  // It left the roots, joined them, or both.
  ++scene_->rootsVersion_;
  ++scene_->structureVersion_;
  if (p) {
    p->children_.push_back(this);
  } else {
    scene_->rootsList_.push_back(this);
  }
  if (keepWorldPose) setPose(wp, wr);
  refreshActive(p ? p->activeInHierarchy_ : true);
}

GameObject* GameObject::findChild(std::string_view n) const {
  for (auto* c : children_)
    if (c->name_ == n) return c;
  return nullptr;
}

GameObject* GameObject::findDescendant(std::string_view n) const {
  for (auto* c : children_) {
    if (c->name_ == n) return c;
    if (auto* d = c->findDescendant(n)) return d;
  }
  return nullptr;
}

Vec3 GameObject::parentPosition() const { return parent_->transformPoint(localPos_); }

Quat GameObject::parentRotation() const { return parent_->rotation() * localRot_; }

Vec3 GameObject::lossyScale() const {
  if (!parent_ || worldSpace_) return localScale_;
  return scale(parent_->lossyScale(), localScale_);
}

Vec3 GameObject::transformPoint(Vec3 local) const {
  return position() + rotation() * scale(lossyScale(), local);
}

Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
  Vec3 v = rotation().inverse() * (world - position());
  Vec3 s = lossyScale();
  return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

void GameObject::setPositionUnderParent(Vec3 world) {
  localPos_ = parent_->inverseTransformPoint(world);
}

void GameObject::setRotationUnderParent(Quat world) {
  localRot_ = parent_->rotation().inverse() * world;
}

void GameObject::lookAt(Vec3 target, Vec3 up) {
  Vec3 f = target - position();
  if (f.length() <= 0.00001f) return;
  setRotation(Quat::lookRotation(f, up));
}

uint64_t GameObject::chainPoseVersion() const {
  uint64_t v = 0;
  for (const GameObject* a = this; a; a = a->parent_) v += a->poseVersion_;
  return v;
}

void GameObject::setWorldSpace(bool on) {
  if (on == worldSpace_) return;
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  worldSpace_ = on;
  setPose(wp, wr);
  if (on) localScale_ = ws;
}

void GameObject::attachComponent(std::unique_ptr<Component> c, bool hasUpdate, bool hasFixedUpdate,
                                 bool hearsCollisions) {
  c->object_ = this;
  c->hasUpdate_ = hasUpdate;
  c->hasFixedUpdate_ = hasFixedUpdate;
  c->hearsCollisions_ = hearsCollisions;
  if (hearsCollisions && !hearsCollisions_) {
    firstHandler_ = components_.size();
    ++scene_->liveEpoch_;
  }
  hearsCollisions_ = hearsCollisions_ || hearsCollisions;
  Component& ref = *c;
  components_.push_back(std::move(c));
  scene_->onComponentAdded(ref);
}

}  // namespace eng
