/*
 * Keeps a scene's objects in numbered slots and drives them one frame at a time. Creating an
 * object takes a slot and enters it in the tag and name indexes; its components reach their step
 * and update calls through two lists that syncLists matches to their state. frame() fixes the
 * order: input, physics steps, UI events, updates, delayed calls, late update, render. Destruction
 * is only queued until the frame's end, when raising the slot's generation turns old handles
 * stale.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <atomic>

#include "platform/core/log.h"

namespace eng {

Scene::Scene() { slots_.resize(1); }  // slot 0 stays null

// One counter for the whole process, so an index means the same in every scene.
size_t Scene::nextServiceSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

Scene::~Scene() {
  tearingDown_ = true;
  // No hooks at teardown: components release what they hold in destructors,
  // while the systems they may talk to are still alive.
  for (size_t i = slots_.size(); i-- > 1;) {
    delete slots_[i].object;
    slots_[i].object = nullptr;
  }
  // Services go after the objects and before the systems, which are then dropped last added first.
  services_.clear();
  serviceCache_.clear();
  while (!systems_.empty()) systems_.pop_back();
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  auto* o = new GameObject(*this, std::move(name));
  ++structureVersion_;
  slots_[slot].object = o;
  // freeObject raised the generation of a reused slot, so a handle kept from generation 3 does not
  // match the new object at 4. This must be set before nameIndexAdd, which sorts by slot.
  o->handle_ = {this, slot, slots_[slot].generation};
  ++liveCount_;
  tagIndexAdd(*o);
  nameIndexAdd(*o);
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
    // A new object has activeSelf_ on, so the parent's state alone decides.
    o->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    rootsList_.push_back(o);
    ++rootsVersion_;
  }
  return *o;
}

GameObject& Scene::spawn(const Template& t, Vec3 position, Quat rotation) {
  BuildScope scope(*this);
  GameObject& root = createObject(t.name + "(Clone)");
  // The pose is set before t.build runs, so the builder can already read it.
  root.setLocalPosition(position);
  root.setLocalRotation(rotation);
  if (t.build) t.build(root);
  return root;
}

// Builds may nest: at depth 2 the inner end only counts down, and the outer one delivers the
// waiting OnEnable calls.
void Scene::endBuild() {
  if (--buildDepth_ > 0) return;
  // Components added while building get their OnEnable now, in order of addition.
  auto pending = std::move(pendingEnable_);
  // The list is taken over first, since an OnEnable may spawn and so fill and drain pendingEnable_
  // during this loop.
  pendingEnable_.clear();
  for (auto& r : pending) {
    Component* c = r.get();
    if (!c) continue;
    // Cleared even when the component is inactive now, because deliverEnable skips pending ones
    // and could otherwise never enable it later.
    c->pendingEnable_ = false;
    if (c->isActiveAndEnabled() && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->OnEnable();
    }
  }
}

void Scene::onComponentAdded(Component& c) {
  ++structureVersion_;
  if (!c.gameObject().parent()) ++rootsVersion_;
  // Invariant: components_[c.sceneIndex_] is &c. freeObject relies on it to blank the entry
  // without a search.
  c.sceneIndex_ = components_.size();
  components_.push_back(&c);
  if (c.hearsCollisions_) ++collisionHandlers_;
  syncLists(c);
  if (buildDepth_ > 0) {
    c.pendingEnable_ = true;
    pendingEnable_.emplace_back(&c);
    return;
  }
  if (c.isActiveAndEnabled()) {
    c.enabledCalled_ = true;
    c.OnEnable();
  }
}

// Must run again whenever the component's active state or started_ changes, as list membership is
// derived from them.
void Scene::syncLists(Component& c) {
  // Teardown frees objects without hooks and walks nothing again.
  if (tearingDown_) return;
  const bool on = c.isActiveAndEnabled();
  // The Update walk also starts components: one without an Update leaves it
  // once started.
  updates_.keep(c, c.inUpdates_, on && (!c.started_ || c.hasUpdate_));
  // Requiring started_ keeps FixedUpdate from running before Start.
  steps_.keep(c, c.inSteps_, on && c.started_ && c.hasFixedUpdate_);
}

void Scene::syncLists(GameObject& o) {
  for (auto& c : o.components_) syncLists(*c);
}

void Scene::onActivated(GameObject& o) { deliverEnable(o); }
void Scene::onDeactivated(GameObject& o) { deliverDisable(o); }

void Scene::deliverEnable(GameObject& o) {
  // Index loop: OnEnable may add components.
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    // A pending component is left to endBuild, so its OnEnable waits for the whole build.
    if (c->enabled_ && !c->enabledCalled_ && !c->pendingEnable_) {
      c->enabledCalled_ = true;
      c->OnEnable();
      // The hook switched the object off, so the remaining components must not be enabled.
      if (!o.activeInHierarchy_) return;
    }
  }
}

void Scene::deliverDisable(GameObject& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    // enabledCalled_ pairs each OnDisable with one earlier OnEnable. It is cleared before the call
    // so that a hook that comes back here does not run twice.
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
}

// Only queues: the object goes on being updated and drawn until flushDestroyed, and repeated
// requests are dropped.
void Scene::destroy(GameObject& o) {
  if (o.destroyRequested_) return;
  o.destroyRequested_ = true;
  pendingDestroy_.push_back(o.ref());
}

// Shares the delayed-call queue, with a null component marking the entry as a destruction. The
// delay is in scaled time: 2 seconds at a timeScale of 0.5 take 4 real ones.
void Scene::destroy(GameObject& o, float seconds) {
  invokes_.push_back({time_.time + seconds, invokeSeq_++, nullptr, {}, o.ref()});
}

// Lists are in slot order, so among active namesakes in slots 3 and 7 the one in slot 3 wins.
// Slots are reused, so that need not be the older one.
GameObject* Scene::find(std::string_view name) const {
  auto it = nameIndex_.find(name);
  if (it == nameIndex_.end()) return nullptr;
  for (auto* o : it->second)
    if (o->activeInHierarchy_) return o;
  return nullptr;
}

// Removal reorders tag lists, so which of several active matches comes first is not fixed by age.
GameObject* Scene::findWithTag(std::string_view tag) const {
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return nullptr;
  for (auto* o : it->second)
    if (o->activeInHierarchy_) return o;
  return nullptr;
}

std::vector<GameObject*> Scene::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return out;
  for (auto* o : it->second)
    if (o->activeInHierarchy_) out.push_back(o);
  return out;
}

size_t Scene::countWithTag(std::string_view tag) const {
  auto it = tagIndex_.find(tag);
  if (it == tagIndex_.end()) return 0;
  size_t n = 0;
  for (auto* o : it->second) n += o->activeInHierarchy_ ? 1 : 0;
  return n;
}

std::vector<GameObject*> Scene::roots() const { return rootsList_; }

void Scene::tagIndexAdd(GameObject& o) {
  ++tagVersion_;
  auto& v = tagIndex_[o.tag_];
  o.tagIndexPos_ = v.size();
  v.push_back(&o);
}

// Constant-time removal: the last entry fills the gap. Taking A from [A, B, C] gives [C, B] with
// C's position set to 0. The tag is passed in because o.tag_ may already hold the new one.
void Scene::tagIndexRemove(GameObject& o, const std::string& tag) {
  auto& v = tagIndex_[tag];
  size_t i = o.tagIndexPos_;
  if (i < v.size() && v[i] == &o) {
    v[i] = v.back();
    v[i]->tagIndexPos_ = i;
    v.pop_back();
  }
}

void Scene::nameIndexAdd(GameObject& o) {
  auto& v = nameIndex_[o.name_];
  auto at =
      std::upper_bound(v.begin(), v.end(), o.handle_.slot,
                       [](uint32_t slot, const GameObject* e) { return slot < e->handle_.slot; });
  v.insert(at, &o);
}

// Looks up o.name_, so it must run while the object still has the name it was indexed under.
void Scene::nameIndexRemove(GameObject& o) {
  auto it = nameIndex_.find(o.name_);
  if (it == nameIndex_.end()) return;
  auto& v = it->second;
  auto at =
      std::lower_bound(v.begin(), v.end(), o.handle_.slot,
                       [](const GameObject* e, uint32_t slot) { return e->handle_.slot < slot; });
  if (at != v.end() && *at == &o) v.erase(at);
  if (v.empty()) nameIndex_.erase(it);
}

void Scene::onTagChanged(GameObject& o, const std::string& oldTag) {
  tagIndexRemove(o, oldTag);
  tagIndexAdd(o);
}

// Even a zero delay waits for runInvokes: later this frame if queued before it, otherwise next
// frame.
void Scene::invoke(Component& c, std::string operation, float delaySeconds) {
  invokes_.push_back(
      {time_.time + delaySeconds, invokeSeq_++, Ref<Component>(&c), std::move(operation), {}});
}

void Scene::frame(float unscaledDt) {
  time_.frameCount++;
  time_.unscaledDeltaTime = unscaledDt;
  time_.unscaledTime += unscaledDt;
  time_.deltaTime = unscaledDt * time_.timeScale;
  time_.time += time_.deltaTime;

  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->onInput(*this);

  fixedAccumulator_ += time_.deltaTime;
  // After a long stall the excess is dropped, so slow frames cannot pile up ever more steps.
  // time_.time still advances in full.
  if (fixedAccumulator_ > Time::maxStepTime) fixedAccumulator_ = Time::maxStepTime;
  // A hair of slack so that a step's worth of float frames counts as a whole step.
  for (bool first = true; fixedAccumulator_ >= Time::fixedDeltaTime - 1e-7; first = false) {
    // Systems hear this only in frames that run at least one step; onFixedStepsEnd comes every
    // frame.
    if (first)
      for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->onFixedStepsBegin(*this);
    fixedAccumulator_ -= Time::fixedDeltaTime;
    time_.inFixedStep = true;
    steps_.walk(components_.size(), [](Component& c) { c.FixedUpdate(); });
    for (size_t i = 0; i < systems_.size(); ++i)
      systems_[i]->onFixedStep(*this, Time::fixedDeltaTime);
    time_.inFixedStep = false;
  }
  // The slack above can leave a tiny negative remainder, which would make the fraction below
  // negative. With a step of 0.02, a remainder of 0.005 is passed as 0.25.
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
  for (size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->onFixedStepsEnd(*this, fixedAccumulator_ / Time::fixedDeltaTime);

  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->onUiEvents(*this);
  runUpdates();
  runInvokes();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->onLateUpdate(*this);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->onRender(*this);
  flushDestroyed();
}

void Scene::start(Component& c) {
  // Set before Start runs, so a startEarly from inside it does not start the component again.
  c.started_ = true;
  syncLists(c);  // it takes physics steps from now on
  c.Start();
}

void Scene::startEarly(Component& c) {
  if (!c.started_ && c.isActiveAndEnabled()) start(c);
}

void Scene::runUpdates() {
  // Components added during this phase start next frame.
  updates_.walk(components_.size(), [this](Component& c) {
    if (!c.started_) {
      start(c);
      // Start may have switched the component off or its object inactive.
      if (!c.isActiveAndEnabled()) return;
    }
    c.Update();
  });
}

void Scene::runInvokes() {
  if (invokes_.empty()) return;
  // Due entries are collected before any runs, so calls queued by these operations wait for the
  // next frame.
  std::vector<Invoke> due;
  for (size_t i = 0; i < invokes_.size();) {
    if (invokes_[i].due <= time_.time) {
      due.push_back(std::move(invokes_[i]));
      // The last entry fills the gap and i stays put, so that entry is tested too.
      invokes_[i] = std::move(invokes_.back());
      invokes_.pop_back();
    } else {
      ++i;
    }
  }
  // Gap filling shuffles the queue. Sorting restores order by time, and by request order for equal
  // times.
  std::sort(due.begin(), due.end(), [](const Invoke& a, const Invoke& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (auto& inv : due) {
    if (inv.destroyTarget.handle().scene) {
      if (GameObject* o = inv.destroyTarget.get()) destroy(*o);
      continue;
    }
    Component* c = inv.target.get();
    if (!c) continue;
    if (!c->callOperation(inv.operation))
      devlog::write("Delayed call to unknown operation \"" + inv.operation + "\" on " +
                    c->gameObject().name());
  }
}

void Scene::flushDestroyed() {
  bool any = !pendingDestroy_.empty();
  // An OnDestroy may request more destructions; they are handled in further batches in this same
  // flush.
  while (!pendingDestroy_.empty()) {
    auto batch = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (const Ref<GameObject>& r : batch) {
      // A parent destroyed earlier in the batch took this one with it (its
      // memory may already hold an object made by a later OnDestroy).
      if (GameObject* o = r.get()) freeObject(o);
    }
  }
  if (!any) return;
  // freeObject leaves nulls so that other indexes hold during the batches. Closing up [A, null, C]
  // moves C from 2 to 1, hence the renumbering.
  std::erase(components_, nullptr);
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->sceneIndex_ = i;
}

void Scene::freeObject(GameObject* root) {
  // The subtree, parents first. The hooks may attach components and children
  // to it: those go with it, so the hooks run in rounds until one finds
  // nothing new. What was in it goes even if a hook moves it away.
  std::vector<GameObject*> all;
  auto take = [&all](GameObject* o) {
    o->freeing_ = true;
    all.push_back(o);
  };
  take(root);
  for (bool more = true; more;) {
    more = false;
    for (size_t i = 0; i < all.size(); ++i)
      for (auto* ch : all[i]->children_)
        if (!ch->freeing_) take(ch);
    // Children before parents. Index loops: the hooks may add components.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      GameObject* o = *it;
      for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (c->enabledCalled_) {
          c->enabledCalled_ = false;
          c->OnDisable();
        }
      }
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      GameObject* o = *it;
      for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        // One enabled by a hook since the pass above is switched off first, next round.
        if (c->destroyCalled_ || c->enabledCalled_) continue;
        // Marked before the hook, so OnDestroy runs once per component however many rounds follow.
        c->destroyCalled_ = true;
        more = true;
        c->OnDestroy();
      }
    }
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    for (auto& s : systems_) s->onObjectDestroyed(**it);

  // Unlink whatever hangs from something that stays: the root, and anything
  // a hook moved out.
  for (GameObject* o : all) {
    if (!o->parent_) {
      std::erase(rootsList_, o);
      ++rootsVersion_;
    } else if (!o->parent_->freeing_) {
      // Links between two objects that are both being freed need no unlinking, as both ends go.
      std::erase(o->parent_->children_, o);
    }
  }
  for (GameObject* o : all) {
    tagIndexRemove(*o, o->tag_);
    nameIndexRemove(*o);
    for (auto& c : o->components_) {
      if (c->inUpdates_) updates_.erase(*c);
      if (c->inSteps_) steps_.erase(*c);
      c->inUpdates_ = c->inSteps_ = false;
      if (c->hearsCollisions_) --collisionHandlers_;
      components_[c->sceneIndex_] = nullptr;
    }
    Slot& s = slots_[o->handle_.slot];
    ++liveEpoch_;
    ++structureVersion_;
    s.object = nullptr;
    // From here every Ref to this object reads as null.
    s.generation++;
    freeSlots_.push_back(o->handle_.slot);
    --liveCount_;
  }
  // Deleted only once the whole subtree is out of the lists and its handles are stale, so a
  // component destructor that follows a Ref to a sibling gets null.
  for (GameObject* o : all) delete o;
}

}  // namespace eng
