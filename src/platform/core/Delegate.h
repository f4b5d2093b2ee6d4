// Method pointers with identity: a receiver object and a member function.
// Two delegates are equal when both the receiver and the method are equal,
// which lets a registry remove a callback by (callback, receiver).
#pragma once
#include <cstring>
#include <type_traits>
#include <utility>

namespace vx {

template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
 public:
  TMethod() = default;
  TMethod(std::nullptr_t) {}

  // Bind a member function of a receiver. The method may belong to a base
  // class of the receiver (binding `this` to an inherited handler); the
  // receiver is kept as that base, so the same object and method always
  // give the same delegate however the receiver's pointer was typed.
  template <class C, class B, class M, std::enable_if_t<std::is_base_of_v<B, std::remove_const_t<C>>, int> = 0>
  TMethod(C* receiver, M B::*method)
      : obj_(static_cast<B*>(const_cast<std::remove_const_t<C>*>(receiver))) {
    using MP = M B::*;
    static_assert(sizeof(MP) <= sizeof(storage_), "member pointer too large");
    std::memcpy(storage_, &method, sizeof(MP));
    call_ = &CallMember<B, MP>;  // depends on the base and method type only
  }

  // Bind a free function (no receiver).
  TMethod(R (*fn)(A...)) {
    if (!fn) return;
    std::memcpy(storage_, &fn, sizeof(fn));
    call_ = [](void*, const unsigned char* st, A... a) -> R {
      R (*f)(A...);
      std::memcpy(&f, st, sizeof(f));
      return f(std::forward<A>(a)...);
    };
  }

  bool Assigned() const { return call_ != nullptr; }
  explicit operator bool() const { return Assigned(); }
  void* Receiver() const { return obj_; }

  R operator()(A... a) const { return call_(obj_, storage_, std::forward<A>(a)...); }

  friend bool operator==(const TMethod& x, const TMethod& y) {
    return x.call_ == y.call_ && x.obj_ == y.obj_ &&
           std::memcmp(x.storage_, y.storage_, sizeof(storage_)) == 0;
  }
  friend bool operator!=(const TMethod& x, const TMethod& y) { return !(x == y); }

 private:
  template <class B, class MP>
  static R CallMember(void* o, const unsigned char* st, A... a) {
    MP mp;
    std::memcpy(&mp, st, sizeof(MP));
    return (static_cast<B*>(o)->*mp)(std::forward<A>(a)...);
  }

  void* obj_ = nullptr;
  R (*call_)(void*, const unsigned char*, A...) = nullptr;
  alignas(void*) unsigned char storage_[2 * sizeof(void*)] = {};
};

class TObject;
using TNotifyEvent = TMethod<void(TObject* Sender)>;

}  // namespace vx
