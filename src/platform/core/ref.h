#pragma once
// Generational handles. Every reference that outlives a call is a Ref: it reads
// as absent once its object has been destroyed (at the end of the frame that
// asked for it), so game code never touches freed memory.
#include <cstdint>
#include <type_traits>

namespace eng {

class Scene;
class GameObject;
class Component;

// Slot 0 is never handed out, so a zero handle is null.
struct ObjectHandle {
  Scene* scene = nullptr;
  uint32_t slot = 0;
  uint32_t generation = 0;
  GameObject* resolve() const;  // nullptr when null or stale
  bool operator==(const ObjectHandle&) const = default;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p);  // NOLINT: converting from a live pointer is the common case
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : handle_(o.handle()), ptr_(o.rawUnchecked()) {}

  T* get() const {
    if (!ptr_) return nullptr;
    return handle_.resolve() ? ptr_ : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  void reset() { *this = Ref(); }

  const ObjectHandle& handle() const { return handle_; }
  T* rawUnchecked() const { return ptr_; }

 private:
  ObjectHandle handle_;
  T* ptr_ = nullptr;
};

}  // namespace eng
