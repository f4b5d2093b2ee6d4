// The component model: objects, persistent objects that can be assigned,
// and components with an owner that frees what it owns, names, state flags
// and free-notification between components that link to each other.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <vexora/platform/core/Delegate.h>

namespace vx {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  // Deep copy from another object; raises EConvertError for an incompatible source.
  virtual void Assign(TPersistent* Source);
  std::string ClassName() const override { return "TPersistent"; }

 protected:
  // Called by Assign when this class cannot copy from Source: lets the source
  // try to copy itself into this object.
  virtual void AssignTo(TPersistent* Dest);
};

enum class TComponentStateFlag : uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = uint8_t;  // bit set of TComponentStateFlag
constexpr TComponentState Bit(TComponentStateFlag f) { return static_cast<TComponentState>(1u << static_cast<unsigned>(f)); }
constexpr TComponentState csLoading = Bit(TComponentStateFlag::csLoading);
constexpr TComponentState csReading = Bit(TComponentStateFlag::csReading);
constexpr TComponentState csWriting = Bit(TComponentStateFlag::csWriting);
constexpr TComponentState csDestroying = Bit(TComponentStateFlag::csDestroying);
constexpr TComponentState csDesigning = Bit(TComponentStateFlag::csDesigning);

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index out of range.
  TComponent* Components(int i) const;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& n) { FName = n; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t t) { FTag = t; }

  // Design data: the name of the handler each published event is bound to,
  // kept whether or not a handler of that name was found, so that a form
  // written again names the same handlers. An empty Handler unbinds.
  const std::map<std::string, std::string>& EventBindings() const { return FEventBindings; }
  void SetEventBinding(const std::string& Event, const std::string& Handler) {
    if (Handler.empty())
      FEventBindings.erase(Event);
    else
      FEventBindings[Event] = Handler;
  }

  TComponentState ComponentState() const { return FComponentState; }
  bool HasState(TComponentState s) const { return (FComponentState & s) != 0; }

  // Adopts or releases an owned component (the owner frees what it owns).
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Ask to be told (Notification with opRemove) when AComponent is destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Form loading: the designer/streaming layer brackets property reads with
  // BeginLoading/EndLoading; EndLoading calls Loaded once.
  void BeginLoading();
  void EndLoading();
  // Design-time flag: set on a component and inherited by what it owns.
  void SetDesigning(bool v);

 protected:
  // Sends the free-notifications and sets csDestroying. A derived class whose
  // linked components call back into it while they are told (a view whose
  // listeners unregister) calls this first in its own destructor, while the
  // whole object still exists; the base destructor then finds nothing left.
  void Destroying();
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void Loaded();
  void SetState(TComponentState s, bool on);

 private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  intptr_t FTag = 0;
  std::map<std::string, std::string> FEventBindings;
  TComponentState FComponentState = 0;
};

}  // namespace vx
