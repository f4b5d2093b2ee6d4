// Component classes as a form designer sees them: each class named, placed
// on a palette page, made by a factory for an owner, and described by its
// published properties (type, default, getter and setter) so that a form can
// be written and read without code of the class's own.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vexora/platform/core/Classes.h>

namespace vx {

// pkComponent: a link to another component of the form, stored by its name.
enum TPropKind { pkInteger, pkBoolean, pkFloat, pkString, pkColor, pkEnum, pkSet, pkComponent };

// Integers, colours, enumerations (the ordinal) and sets (the bit mask) are
// held as int64_t; a component link as the linked component's name.
using TPropValue = std::variant<int64_t, bool, double, std::string>;

struct TPropInfo {
  std::string Name;
  TPropKind Kind = pkInteger;
  // Element names of an enumeration (by ordinal) or of a set (by bit).
  std::vector<std::string> Names;
  // Stored only if different from this; a property without a default is
  // always stored.
  std::optional<TPropValue> Default;
  // Accepted range of an integer property (ignored for the other kinds).
  int64_t Min = INT32_MIN;
  int64_t Max = INT32_MAX;
  std::function<TPropValue(TComponent*)> Get;
  std::function<void(TComponent*, const TPropValue&)> Set;
  // Component links (pkComponent; Set is not used for them): the linked
  // component or nullptr, and the setter, false when the component is not
  // of a kind the property takes.
  std::function<TComponent*(TComponent*)> GetRef;
  std::function<bool(TComponent*, TComponent*)> SetRef;
};

// A published event. A handler travels as the event's own delegate type
// held in a std::any (a TNotifyEvent for OnClick, a TProgressEvent for
// OnProgress); Bind puts it on the instance and is false, changing nothing,
// when the handler is of another type.
struct TEventInfo {
  std::string Name;
  std::function<bool(TComponent*, const std::any&)> Bind;
};

struct TComponentClassInfo {
  std::string ClassName;
  // Makes a new instance owned by AOwner (which frees it).
  std::function<TComponent*(TComponent* AOwner)> Create;
  std::vector<TPropInfo> Properties;
  // Controls are placed in a parent window; other components are not.
  bool IsControl = false;
  std::vector<TEventInfo> Events;

  const TPropInfo* FindProperty(const std::string& Name) const;
  const TEventInfo* FindEvent(const std::string& Name) const;
};
using TComponentClass = const TComponentClassInfo*;

struct TRegisteredComponent {
  std::string Page;
  TComponentClass Class = nullptr;
};

// Adds the classes to the palette page, in order. Registering a class again
// is ignored (a designer may load a plug-in twice); another class under a
// name already taken raises EComponentError, as does a class without a name
// or factory.
void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> Classes);
// Every registration, in the order made.
const std::vector<TRegisteredComponent>& RegisteredComponents();
// The registered class of that name, or nullptr.
TComponentClass FindComponentClass(const std::string& ClassName);
// Forgets every registration (a designer unloading its plug-ins).
void UnregisterAllComponents();

// True when the property's value on Instance is to be written: it has no
// default or differs from it.
bool IsStoredProp(TComponent* Instance, const TPropInfo& Prop);

}  // namespace vx
