#pragma once
// The scene: owns every object, runs the frame, keeps time, delayed calls and
// destruction, and holds the engine services the game reaches through it.
//
// One frame, in this order (Scene::frame):
//   1. input snapshot              systems' onInput
//   2. physics steps               systems' onFixedStep, each followed by its
//                                  contact events (delivered by the physics system)
//   3. UI events                   systems' onUiEvents
//   4. Start, then Update          of every active and enabled component
//                                  (Start only for components not yet started)
//   5. delayed calls due           in due order; delayed destructions too
//   6. fades                       systems' onLateUpdate
//   7. render                      systems' onRender (windowed only)
//   8. end-of-frame destruction
//
// Steps 2 and 4 walk lists the scene keeps up to date as components and
// objects switch on and off (see component_list.h), so the inactive bulk of a
// scene costs nothing per frame; the order and timing rules are in component.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/component_list.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"
#include "platform/core/time.h"

namespace eng {

// An engine subsystem that takes part in the frame. Every hook is optional.
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual void onInput(Scene&) {}
  // Around a frame's physics steps: Begin only when at least one step runs,
  // End every frame, with how far scaled time has run past the last step, as
  // a fraction of a step (what is shown between the last two steps).
  virtual void onFixedStepsBegin(Scene&) {}
  virtual void onFixedStep(Scene&, float /*dt*/) {}
  virtual void onFixedStepsEnd(Scene&, float /*blend*/) {}
  virtual void onUiEvents(Scene&) {}
  virtual void onLateUpdate(Scene&) {}
  virtual void onRender(Scene&) {}
  // An object is about to be freed (its components' OnDestroy already ran).
  virtual void onObjectDestroyed(GameObject&) {}
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // --- objects -------------------------------------------------------------
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  // Spawns a fresh copy named "<template>(Clone)" at the given world pose, or
  // at the template's own placement.
  GameObject& spawn(const Template& t, Vec3 position, Quat rotation);
  GameObject& spawn(const Template& t) { return spawn(t, t.position, t.rotation); }
  // Takes effect at the end of the frame; the object and its children keep
  // working until then. What the hooks of the dying objects attach to them
  // (components, children) goes with them.
  void destroy(GameObject& o);
  // After `seconds` of scaled time.
  void destroy(GameObject& o, float seconds);

  // First active object with this name (lowest slot). Costs what the objects
  // of that name cost, not the scene.
  GameObject* find(std::string_view name) const;
  GameObject* findWithTag(std::string_view tag) const;
  // Active-in-hierarchy objects that carry the tag now.
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  size_t countWithTag(std::string_view tag) const;
  template <class T>
  std::vector<T*> findComponents(bool includeInactive = false) const;
  size_t objectCount() const { return liveCount_; }
  // Components with a collision handler of their own, on objects not yet
  // freed (enabled or not): none, and no contact needs delivering.
  size_t collisionHandlerCount() const { return collisionHandlers_; }
  // Moves on whenever an object is freed, becomes active or inactive in the
  // hierarchy, or gains its first collision handler: while it stays, every
  // handle resolves and every object hears contacts as before.
  uint64_t liveEpoch() const { return liveEpoch_; }
  // Moves on whenever an object is put under another or made a root.
  uint64_t hierarchyVersion() const { return hierarchyVersion_; }
  // Moves on whenever an object is made or its tag changes: while it and
  // liveEpoch() stand, every count and list by tag reads the same.
  uint64_t tagVersion() const { return tagVersion_; }
  // Root objects in creation order.
  std::vector<GameObject*> roots() const;
  // The same list, valid until the next change of rootsVersion().
  const std::vector<GameObject*>& rootList() const { return rootsList_; }
  // Moves on whenever an object becomes a root or stops being one (made,
  // freed, moved) and whenever a root gains a component.
  uint64_t rootsVersion() const { return rootsVersion_; }
  // Moves on whenever an object is made, freed or put under another, or
  // gains a component: while it stands, every lookup of a component in an
  // object's children or parents finds the same one.
  uint64_t structureVersion() const { return structureVersion_; }

  // --- time ----------------------------------------------------------------
  const Time& time() const { return time_; }
  void setTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }
  float timeScale() const { return time_.timeScale; }

  // Anything in the scene may ask the app to end the run after this frame
  // (a bot that has finished its level).
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Runs one frame of `unscaledDt` real seconds.
  void frame(float unscaledDt);
  // Runs only the end-of-frame destruction (tests that build scenes by hand).
  void flushDestroyed();
  // Runs the Start of an active and enabled component that has not started,
  // ahead of its first Update. The physics system calls it before a contact
  // event, which can come first: a component switched on too late for this
  // frame's Update hears the next frame's physics steps before it ticks.
  void startEarly(Component& c);

  // --- delayed calls -------------------------------------------------------
  void invoke(Component& c, std::string operation, float delaySeconds);
  size_t pendingInvokes() const { return invokes_.size(); }
  // Some object waits for the end of the frame to be destroyed.
  bool destroysPending() const { return !pendingDestroy_.empty(); }

  // --- systems and services ------------------------------------------------
  // Systems run in the order added; they are destroyed after every object.
  template <class T>
  T& addSystem(std::shared_ptr<T> s) {
    systems_.push_back(s);
    setService<T>(s);
    return *s;
  }
  template <class T>
  void setService(std::shared_ptr<T> s) {
    services_[serviceKey<T>()] = std::static_pointer_cast<void>(s);
    serviceCache_.clear();
  }
  template <class T>
  T* service() const {
    // The map is asked once per type until the services change; after that
    // the answer is read from the type's own place in a small table.
    const size_t slot = serviceSlot<T>();
    if (slot < serviceCache_.size() && serviceCache_[slot].known)
      return static_cast<T*>(serviceCache_[slot].service);
    auto it = services_.find(serviceKey<T>());
    void* found = it == services_.end() ? nullptr : it->second.get();
    if (slot >= serviceCache_.size()) serviceCache_.resize(slot + 1);
    serviceCache_[slot] = {found, true};
    return static_cast<T*>(found);
  }

  // --- internals used by GameObject/Component ------------------------------
  GameObject* resolve(uint32_t slot, uint32_t gen) const {
    if (slot == 0 || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    return s.generation == gen ? s.object : nullptr;
  }
  void onTagChanged(GameObject& o, const std::string& oldTag);
  void onActivated(GameObject& o);    // became active in hierarchy
  void onDeactivated(GameObject& o);  // stopped being active in hierarchy
  void onComponentAdded(Component& c);
  // Puts the component (or each of the object's) in or out of the frame
  // loop's lists after its enabled, active or started state changed.
  void syncLists(Component& c);
  void syncLists(GameObject& o);
  bool spawning() const { return buildDepth_ > 0; }

  // While a build scope is open, OnEnable of new components waits until the
  // outermost scope closes, so builders can wire fields first. spawn() opens one.
  void beginBuild() { ++buildDepth_; }
  void endBuild();
  struct BuildScope {
    explicit BuildScope(Scene& s) : scene(s) { s.beginBuild(); }
    ~BuildScope() { scene.endBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
    Scene& scene;
  };

 private:
  friend class GameObject;
  struct Slot {
    uint32_t generation = 1;
    GameObject* object = nullptr;
  };
  // Lookups by string_view without building a string.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
  struct Invoke {
    double due;
    uint64_t seq;
    Ref<Component> target;
    std::string operation;
    Ref<GameObject> destroyTarget;  // set for a delayed destruction
  };

  void runUpdates();
  void start(Component& c);
  void runInvokes();
  void freeObject(GameObject* o);
  void tagIndexAdd(GameObject& o);
  void tagIndexRemove(GameObject& o, const std::string& tag);
  void nameIndexAdd(GameObject& o);
  void nameIndexRemove(GameObject& o);
  void deliverEnable(GameObject& o);
  void deliverDisable(GameObject& o);

  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<GameObject*> rootsList_;
  std::vector<Component*> components_;  // order of addition; null once freed
  // Active and enabled, not yet started or with an Update; active, enabled,
  // started and with a FixedUpdate.
  ComponentList updates_, steps_;
  std::vector<Ref<GameObject>> pendingDestroy_;
  TextMap<std::vector<GameObject*>> tagIndex_;
  TextMap<std::vector<GameObject*>> nameIndex_;  // each list by ascending slot
  std::vector<Invoke> invokes_;
  uint64_t invokeSeq_ = 0;
  size_t liveCount_ = 0;
  size_t collisionHandlers_ = 0;
  uint64_t liveEpoch_ = 1;
  uint64_t hierarchyVersion_ = 0;
  uint64_t tagVersion_ = 0;
  uint64_t rootsVersion_ = 0;
  uint64_t structureVersion_ = 0;
  int buildDepth_ = 0;
  std::vector<Ref<Component>> pendingEnable_;
  // Children of the objects an activation walk is visiting, innermost last.
  std::vector<GameObject*> walkStack_;
  Time time_;
  double fixedAccumulator_ = 0;
  std::vector<std::shared_ptr<SceneSystem>> systems_;
  // A service's type with its name's hash, which is taken once per type: the
  // game looks services up several times a frame, and hashing a type hashes
  // its whole name.
  struct ServiceKey {
    const std::type_info* type;
    size_t hash;
    bool operator==(const ServiceKey& o) const { return *type == *o.type; }
  };
  struct ServiceKeyHash {
    size_t operator()(const ServiceKey& k) const noexcept { return k.hash; }
  };
  template <class T>
  static ServiceKey serviceKey() {
    static const size_t hash = typeid(T).hash_code();
    return {&typeid(T), hash};
  }
  std::unordered_map<ServiceKey, std::shared_ptr<void>, ServiceKeyHash> services_;
  // Each service type's answer, at a place the type takes once per process
  // (a type seen under two places only asks the map twice).
  static size_t nextServiceSlot();
  template <class T>
  static size_t serviceSlot() {
    static const size_t slot = nextServiceSlot();
    return slot;
  }
  struct CachedService {
    void* service = nullptr;
    bool known = false;
  };
  mutable std::vector<CachedService> serviceCache_;
  bool tearingDown_ = false;
  bool quitRequested_ = false;
};

template <class T>
std::vector<T*> Scene::findComponents(bool includeInactive) const {
  std::vector<T*> out;
  for (auto* c : components_) {
    if (!c) continue;
    if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
    if (auto* t = detail::componentAs<T>(c)) out.push_back(t);
  }
  return out;
}

}  // namespace eng
