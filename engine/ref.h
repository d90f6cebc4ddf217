#pragma once
// Weak references to engine objects and components: a Ref reads as null once its
// target has been destroyed, so a cached window or a pending callback never
// touches freed memory.

#include <memory>

namespace engine {

// Base of everything a Ref can point to.
class Trackable {
 public:
  Trackable() : token_(std::make_shared<char>(0)) {}
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() = default;
  std::weak_ptr<void> Token() const { return token_; }

 private:
  std::shared_ptr<void> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) : target_(target) {  // NOLINT: implicit on purpose
    if (target) token_ = target->Token();
  }
  T* Get() const { return token_.expired() ? nullptr : target_; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { *this = Ref(); }
  // True when a target was set and has gone since.
  bool Expired() const { return target_ && token_.expired(); }

 private:
  T* target_ = nullptr;
  std::weak_ptr<void> token_;
};

}  // namespace engine
