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

  // Bind a member function of a receiver.
  template <class C, class M>
  TMethod(C* receiver, M C::*method) : obj_(const_cast<std::remove_const_t<C>*>(receiver)) {
    using MP = M C::*;
    static_assert(sizeof(MP) <= sizeof(storage_), "member pointer too large");
    std::memcpy(storage_, &method, sizeof(MP));
    call_ = [](void* o, const unsigned char* st, A... a) -> R {
      MP mp;
      std::memcpy(&mp, st, sizeof(MP));
      return (static_cast<C*>(o)->*mp)(std::forward<A>(a)...);
    };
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
  void* obj_ = nullptr;
  R (*call_)(void*, const unsigned char*, A...) = nullptr;
  alignas(void*) unsigned char storage_[2 * sizeof(void*)] = {};
};

class TObject;
using TNotifyEvent = TMethod<void(TObject* Sender)>;

}  // namespace vx
