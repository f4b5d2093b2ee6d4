/*
 * Keeps the process-wide list of component classes, one vector that registration appends to and
 * lookups scan from the front. Entries point to class descriptions without copying them, so a
 * description must outlive its registration.
 */
#include <vexora/platform/core/ClassRegistry.h>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

namespace {
// Built on first use, so registering from another unit's static initialiser works.
std::vector<TRegisteredComponent>& Registry() {
  static std::vector<TRegisteredComponent> r;
  return r;
}
}  // namespace

const TPropInfo* TComponentClassInfo::FindProperty(const std::string& Name) const {
  for (const TPropInfo& p : Properties)
    if (p.Name == Name) return &p;
  return nullptr;
}

const TEventInfo* TComponentClassInfo::FindEvent(const std::string& Name) const {
  for (const TEventInfo& e : Events)
    if (e.Name == Name) return &e;
  return nullptr;
}

void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> Classes) {
  auto& r = Registry();
  // Classes ahead of a refused one stay registered when the exception leaves.
  for (TComponentClass c : Classes) {
    if (!c || c->ClassName.empty() || !c->Create)
      throw EComponentError("component class without a name or factory on page \"" + Page + "\"");
    bool known = false;
    for (const TRegisteredComponent& e : r) {
      if (e.Class == c) {
        known = true;
        break;
      }
      if (e.Class->ClassName == c->ClassName)
        throw EComponentError("a class named " + c->ClassName + " is already registered");
    }
    if (!known) r.push_back({Page, c});
  }
}

// Refers to the live vector: a later registration may invalidate iterators into it.
const std::vector<TRegisteredComponent>& RegisteredComponents() { return Registry(); }

TComponentClass FindComponentClass(const std::string& ClassName) {
  for (const TRegisteredComponent& e : Registry())
    if (e.Class->ClassName == ClassName) return e.Class;
  return nullptr;
}

void UnregisterAllComponents() { Registry().clear(); }

bool IsStoredProp(TComponent* Instance, const TPropInfo& Prop) {
  if (!Prop.Default) return true;
  // Variants of different alternatives are unequal, so a Default of int64_t 1 never matches a
  // getter returning bool true.
  return Prop.Get(Instance) != *Prop.Default;
}

}  // namespace vx
