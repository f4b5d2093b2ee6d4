/*
 * Implements assignment between persistent objects, and the ownership and notification links
 * between components. Ownership is recorded in both the owner's list and FOwner, and a
 * free-notification link in both partners' lists, so a change must touch both sides. Destruction
 * cuts the notification links first, then deletes the owned components, and leaves the owner last.
 */
#include <vexora/platform/core/Classes.h>

#include <algorithm>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    // The roles turn round here: Source may know how to write itself into this object. If its
    // class does not override AssignTo, the base version raises.
    Source->AssignTo(this);
    return;
  }
  AssignTo(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  std::string src = ClassName();
  std::string dst = Dest ? Dest->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a " + src + " to a " + dst);
}

TComponent::TComponent(TComponent* AOwner) {
  // The owner's Notification runs while only the TComponent part of this object exists, so an
  // override must not use it as its derived class yet.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Free owned components, last first; each removes itself from our list.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    // With FOwner cleared, the child's destructor does not call back into RemoveComponent while
    // this owner is being torn down.
    c->FOwner = nullptr;
    delete c;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  FComponentState |= csDestroying;
  // Tell every component that asked about us; each removes its link.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // The link is mutual: drop ours from their list before notifying.
    auto& theirs = c->FFreeNotifies;
    // If this entry stayed, c's own Destroying would later call Notification on a deleted object.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Notification(this, opRemove);
  }
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= FComponents.size()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return FComponents[static_cast<size_t>(i)];
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->FOwner == this) return;
  if (c->FOwner) c->FOwner->RemoveComponent(c);
  FComponents.push_back(c);
  c->FOwner = this;
  // The flag is only switched on here; a designing component moved to an owner without it keeps
  // it.
  if (HasState(csDesigning)) c->SetDesigning(true);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c) return;
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it == FComponents.end()) return;
  // Sent while c is still listed and owned, so overrides can still inspect it.
  Notification(c, opRemove);
  FComponents.erase(it);
  c->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  auto& theirs = AComponent->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& theirs = AComponent->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Owned components hear about every removal, as the owner does.
  if (Operation == opRemove) {
    // Indexed, with the size read each time, because a handler may change the list and invalidate
    // iterators.
    for (size_t i = 0; i < FComponents.size(); ++i)
      if (FComponents[i] != AComponent) FComponents[i]->Notification(AComponent, Operation);
  }
}

void TComponent::BeginLoading() { FComponentState |= csLoading | csReading; }

void TComponent::EndLoading() {
  bool was = HasState(csLoading);
  FComponentState &= static_cast<TComponentState>(~(csLoading | csReading));
  // The flags are already clear when Loaded runs, and an EndLoading without a matching
  // BeginLoading does not call it.
  if (was) Loaded();
}

void TComponent::Loaded() {}

void TComponent::SetDesigning(bool v) {
  SetState(csDesigning, v);
  for (TComponent* c : FComponents) c->SetDesigning(v);
}

void TComponent::SetState(TComponentState s, bool on) {
  if (on) FComponentState |= s;
  else FComponentState &= static_cast<TComponentState>(~s);
}

}  // namespace vx
