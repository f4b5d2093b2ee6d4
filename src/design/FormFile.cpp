/*
 * Writes a form and its components as JSON text and builds them again from such text, using the
 * registered class descriptions to decide which properties and events exist. Saving walks the
 * form's components and refuses whatever could not be read back by name. Loading has two stages:
 * Plan checks the text against the registry and the form without making anything, then
 * FormFromText carries the plan out in passes, so that entries may refer to ones further down. A
 * failure while components are being made deletes those already made and reports the file name in
 * an EComponentError. The event resolver is the one piece of state shared between calls, and has
 * to be set before a load for its handlers to be bound.
 */
#include <vexora/design/FormFile.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/ClassRegistry.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/Controls.h>

namespace vx::design {

namespace {

using Json = nlohmann::ordered_json;

// A form file is small; anything larger is not one.
constexpr int64_t kMaxFormFile = 16 << 20;
// The parser keeps its own stack, but a hostile file still should not make
// every nesting level cost memory and time: a form needs four.
constexpr int kMaxDepth = 32;
// Exactly this many components still pass. Plan compares each entry with everything already on the
// form, so the limit also bounds that work.
constexpr size_t kMaxComponents = 10000;

// A function-local static is built on first use, so SetEventResolver may be called from another
// file's static initialiser. It returns a reference because the setter assigns through it; until
// then the resolver is empty and loading only records handler names.
TEventResolver& Resolver() {
  static TEventResolver r;
  return r;
}

// Being noreturn lets callers use a value straight after the check that guards it. FormFromText
// relies on the type thrown here: an EComponentError is taken to name the file already and is
// passed on unchanged.
[[noreturn]] void Fail(const std::string& File, const std::string& What) {
  throw EComponentError(File + ": " + What);
}

// ASCII letters, digits and underscore, 1 to 255 bytes, with no digit first: "Box1" passes, "1Box"
// and "" do not. Reader and writer share this rule for handler names, so a handler that was
// written is accepted again.
bool IsIdent(const std::string& s) {
  if (s.empty() || s.size() > 255) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Counts open brackets without parsing, so it can run before the JSON parser sees the text: "[{}]"
// gives 2. Surplus closing brackets take the depth below zero, which is left for the parser to
// reject.
int NestingDepth(const std::string& t) {
  int depth = 0, most = 0;
  bool inString = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (inString) {
      // Skips the escaped character, so the quote in \" does not end the string and brackets after
      // it are still taken as text.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++depth);
      // The answer is already decided at one level past the limit, so the rest of the text is not
      // scanned.
      if (most > kMaxDepth) return most;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return most;
}

// The counterpart of JsonToValue. The variant must hold the alternative that belongs to p.Kind,
// otherwise std::get throws.
Json ValueToJson(const TPropInfo& p, const TPropValue& v) {
  switch (p.Kind) {
    case pkBoolean: return std::get<bool>(v);
    case pkFloat: return std::get<double>(v);
    case pkString:
    case pkComponent: return std::get<std::string>(v);
    case pkEnum: {
      int64_t o = std::get<int64_t>(v);
      if (o >= 0 && o < static_cast<int64_t>(p.Names.size())) return p.Names[static_cast<size_t>(o)];
      return o;  // an ordinal the class has no name for still round-trips
    }
    // Bit b stands for Names[b]: with the names A, B, C and the value 5, bits 0 and 2 are set and
    // the list is A, C. Stopping at 64 keeps the shift defined.
    case pkSet: {
      Json a = Json::array();
      uint64_t bits = static_cast<uint64_t>(std::get<int64_t>(v));
      for (size_t b = 0; b < p.Names.size() && b < 64; ++b)
        if (bits & (uint64_t{1} << b)) a.push_back(p.Names[b]);
      return a;
    }
    // Both kinds hold a plain int64_t and share the return after the switch.
    case pkInteger:
    case pkColor: break;
  }
  return std::get<int64_t>(v);
}

// The property's value from the file, or a description of what is wrong.
std::optional<TPropValue> JsonToValue(const TPropInfo& p, const Json& j, std::string& Why) {
  switch (p.Kind) {
    case pkBoolean:
      if (j.is_boolean()) return TPropValue(j.get<bool>());
      Why = "true or false expected";
      return std::nullopt;
    case pkFloat:
      // Whole numbers count as numbers here, so 3 is accepted and becomes 3.0.
      if (j.is_number() && std::isfinite(j.get<double>())) return TPropValue(j.get<double>());
      Why = "a finite number expected";
      return std::nullopt;
    case pkString:
      if (j.is_string()) return TPropValue(j.get<std::string>());
      Why = "a string expected";
      return std::nullopt;
    case pkComponent:
      // An empty string is accepted and means no link. Whether a named component exists cannot be
      // told yet; Plan checks that once it has read all entries.
      if (j.is_string() && (j.get<std::string>().empty() || IsIdent(j.get<std::string>())))
        return TPropValue(j.get<std::string>());
      Why = "the name of a component expected";
      return std::nullopt;
    case pkEnum:
      if (j.is_string()) {
        // The stored value is the position in Names, so the third name gives 2. The match is
        // exact, including case.
        auto it = std::find(p.Names.begin(), p.Names.end(), j.get<std::string>());
        if (it != p.Names.end()) return TPropValue(static_cast<int64_t>(it - p.Names.begin()));
      }
      Why = "one of the names";
      for (const std::string& n : p.Names) Why += " " + n;
      Why += " expected";
      return std::nullopt;
    case pkSet: {
      int64_t bits = 0;
      if (j.is_array()) {
        bool ok = true;
        for (const Json& e : j) {
          auto it = e.is_string() ? std::find(p.Names.begin(), p.Names.end(), e.get<std::string>()) : p.Names.end();
          // Index 62 is the last one accepted, which keeps the sign bit clear. One bad entry
          // refuses the whole list; an empty list gives 0, and a repeated name sets the same bit
          // again.
          if (it == p.Names.end() || it - p.Names.begin() >= 63) {
            ok = false;
            break;
          }
          bits |= int64_t{1} << (it - p.Names.begin());
        }
        if (ok) return TPropValue(bits);
      }
      Why = "a list of the names";
      for (const std::string& n : p.Names) Why += " " + n;
      Why += " expected";
      return std::nullopt;
    }
    case pkInteger:
    case pkColor: {
      // A color ignores the property's Min and Max and may be any signed 32-bit value. A number
      // written with a fraction, such as 5.0, is refused for both kinds because it is not stored
      // as an integer.
      int64_t lo = p.Kind == pkColor ? INT32_MIN : p.Min, hi = p.Kind == pkColor ? INT32_MAX : p.Max;
      if (j.is_number_integer()) {
        // Unsigned values above INT64_MAX come back negative from get<int64_t>.
        bool big = j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX);
        int64_t v = j.get<int64_t>();
        if (!big && v >= lo && v <= hi) return TPropValue(v);
      }
      Why = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + " expected";
      return std::nullopt;
    }
  }
  // Reached only when Kind is none of the values handled above, since each case returns.
  Why = "unusable value";
  return std::nullopt;
}

// One checked entry of the file. The info pointers refer into the class description, which must
// outlive the plan. Links are kept apart from Values because their targets may not have been made
// when the values are set.
struct TPlannedComponent {
  TComponentClass Class = nullptr;
  std::string Name, Parent;
  std::vector<std::pair<const TPropInfo*, TPropValue>> Values;
  std::vector<std::pair<const TPropInfo*, std::string>> Links;
  std::vector<std::pair<const TEventInfo*, std::string>> Events;
};

// The Has flags tell an absent entry from an empty one: a Caption of "" in the file is applied, a
// missing Caption leaves the form's own.
struct TPlannedForm {
  bool HasName = false, HasCaption = false;
  std::string Name, Caption;
  std::map<std::string, int> Bounds;  // Left, Top, Width, Height as given
  std::vector<TPlannedComponent> Components;
};

const char* const kBoundNames[] = {"Left", "Top", "Width", "Height"};

// Everything about the file is checked here, before anything is made.
TPlannedForm Plan(const std::string& Text, const std::string& File, TForm* Form) {
  // Has to come before the parse, as it is what limits the nesting the parser is given.
  if (NestingDepth(Text) > kMaxDepth) Fail(File, "nested too deeply");
  Json doc;
  try {
    doc = Json::parse(Text);
  } catch (const Json::exception& e) {
    Fail(File, std::string("not a form description (") + e.what() + ")");
  }
  if (!doc.is_object()) Fail(File, "not a form description (an object expected)");
  TPlannedForm plan;
  // Unknown entries are errors at each level rather than being skipped, so a misspelt key is
  // reported instead of quietly losing its value.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "form" && it.key() != "components") Fail(File, "unknown entry \"" + it.key() + "\"");
  if (doc.contains("form")) {
    const Json& f = doc["form"];
    if (!f.is_object()) Fail(File, "\"form\" is not an object");
    for (auto it = f.begin(); it != f.end(); ++it) {
      const std::string& k = it.key();
      if (k == "Name") {
        if (!it->is_string() || !IsIdent(it->get<std::string>())) Fail(File, "form: Name is not a name");
        plan.HasName = true;
        plan.Name = it->get<std::string>();
      } else if (k == "Caption") {
        if (!it->is_string()) Fail(File, "form: Caption is not a string");
        plan.HasCaption = true;
        plan.Caption = it->get<std::string>();
      } else if (std::find(std::begin(kBoundNames), std::end(kBoundNames), k) != std::end(kBoundNames)) {
        bool size = k == "Width" || k == "Height";
        int64_t lo = size ? 1 : -32768, hi = 32767;
        // The unsigned test is needed because get<int64_t> wraps large values:
        // 18446744073709551615 reads as -1, which would otherwise pass as a Left. Positions may be
        // negative, sizes start at 1.
        if (!it->is_number_integer() || it->get<int64_t>() < lo || it->get<int64_t>() > hi ||
            (it->is_number_unsigned() && it->get<uint64_t>() > 32767))
          Fail(File, "form: " + k + " must be a whole number from " + std::to_string(lo) + " to 32767");
        plan.Bounds[k] = static_cast<int>(it->get<int64_t>());
      } else {
        Fail(File, "form: unknown property " + k);
      }
    }
  }
  if (!doc.contains("components")) return plan;
  const Json& list = doc["components"];
  if (!list.is_array()) Fail(File, "\"components\" is not a list");
  if (list.size() > kMaxComponents) Fail(File, "more than " + std::to_string(kMaxComponents) + " components");
  // Maps a name to its index in plan.Components. Each entry is either pushed or ends the load, so
  // the index in the file's list and the index in the plan are the same.
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& c = list[i];
    const std::string where = "component " + std::to_string(i + 1);
    if (!c.is_object()) Fail(File, where + " is not an object");
    TPlannedComponent pc;
    if (!c.contains("class") || !c["class"].is_string()) Fail(File, where + " has no class");
    const std::string cls = c["class"].get<std::string>();
    pc.Class = FindComponentClass(cls);
    if (!pc.Class) Fail(File, "unknown class " + cls);
    if (!c.contains("name") || !c["name"].is_string() || !IsIdent(c["name"].get<std::string>()))
      Fail(File, where + " (" + cls + ") has no valid name");
    pc.Name = c["name"].get<std::string>();
    if (byName.count(pc.Name)) Fail(File, "duplicate name " + pc.Name);
    // The form may already own components before the load, and lookups go by name, so a clash with
    // one of those is refused as well.
    for (int k = 0; k < Form->ComponentCount(); ++k)
      if (Form->Components(k)->Name() == pc.Name) Fail(File, "name " + pc.Name + " is already on the form");
    // Class and name were read beforehand, so the keys of an entry may come in any order and
    // messages can still name the component.
    for (auto it = c.begin(); it != c.end(); ++it) {
      const std::string& k = it.key();
      if (k == "class" || k == "name") continue;
      if (k == "parent") {
        if (!it->is_string()) Fail(File, pc.Name + ": parent is not a name");
        pc.Parent = it->get<std::string>();
      } else if (k == "properties") {
        if (!it->is_object()) Fail(File, pc.Name + ": properties is not an object");
        for (auto p = it->begin(); p != it->end(); ++p) {
          const TPropInfo* info = pc.Class->FindProperty(p.key());
          if (!info) Fail(File, pc.Name + ": unknown property " + cls + "." + p.key());
          std::string why;
          std::optional<TPropValue> v = JsonToValue(*info, *p, why);
          if (!v) Fail(File, pc.Name + "." + p.key() + ": " + why);
          // A link is only a name at this point. It is resolved after all components exist, which
          // lets it point to a later entry.
          if (info->Kind == pkComponent)
            pc.Links.emplace_back(info, std::get<std::string>(*v));
          else
            pc.Values.emplace_back(info, std::move(*v));
        }
      } else if (k == "events") {
        if (!it->is_object()) Fail(File, pc.Name + ": events is not an object");
        for (auto e = it->begin(); e != it->end(); ++e) {
          const TEventInfo* info = pc.Class->FindEvent(e.key());
          if (!info) Fail(File, pc.Name + ": unknown event " + cls + "." + e.key());
          if (!e->is_string() || !IsIdent(e->get<std::string>()))
            Fail(File, pc.Name + "." + e.key() + ": the name of a handler expected");
          pc.Events.emplace_back(info, e->get<std::string>());
        }
      } else {
        Fail(File, pc.Name + ": unknown entry \"" + k + "\"");
      }
    }
    if (!pc.Parent.empty() && !pc.Class->IsControl) Fail(File, pc.Name + ": a " + cls + " has no parent");
    byName[pc.Name] = i;
    plan.Components.push_back(std::move(pc));
  }
  // Links name components of this file or already on the form.
  for (const TPlannedComponent& pc : plan.Components)
    for (const auto& [info, target] : pc.Links) {
      // byName is complete by now, so a link may point forward, backward or to its own component.
      if (target.empty() || byName.count(target)) continue;
      bool onForm = false;
      for (int k = 0; k < Form->ComponentCount() && !onForm; ++k) onForm = Form->Components(k)->Name() == target;
      if (!onForm) Fail(File, pc.Name + "." + info->Name + ": unknown component " + target);
    }
  // Parents are controls of this file (or the form), and no chain loops.
  for (const TPlannedComponent& pc : plan.Components) {
    // No parent, or the name the file gives the form, both mean the form itself.
    if (pc.Parent.empty() || (plan.HasName && pc.Parent == plan.Name)) continue;
    auto it = byName.find(pc.Parent);
    if (it == byName.end()) Fail(File, pc.Name + ": unknown parent " + pc.Parent);
    // Being a control is all the registry can tell here. Whether the parent can hold others is
    // found out by the cast to TWinControl in FormFromText.
    if (!plan.Components[it->second].Class->IsControl) Fail(File, pc.Name + ": parent " + pc.Parent + " is no control");
    size_t steps = 0;
    for (std::string p = pc.Parent; !p.empty() && !(plan.HasName && p == plan.Name);) {
      // With A in B and B in A, the walk from A goes to B, then A, and stops. The step count
      // catches a loop the start is not part of: with C in A added, the walk from C circles A and
      // B without meeting C, and the fourth step exceeds the three components.
      if (p == pc.Name || ++steps > plan.Components.size()) Fail(File, pc.Name + ": parents form a loop");
      auto at = byName.find(p);
      // An unknown name further up the chain is reported when the component that uses it has its
      // own turn in the outer loop.
      if (at == byName.end()) break;
      p = plan.Components[at->second].Parent;
    }
  }
  return plan;
}

}  // namespace

// Builds the whole text in memory and throws EComponentError for a component, link or event that
// could not be restored by name.
std::string FormToText(TForm* Form) {
  // The ordered JSON type keeps keys in the order they are added, so the same form gives the same
  // text and the form entry comes before the components.
  Json doc;
  Json f;
  // An empty name is left out because Plan would refuse it as not being an identifier.
  if (!Form->Name().empty()) f["Name"] = Form->Name();
  if (!Form->Caption().empty()) f["Caption"] = Form->Caption();
  f["Left"] = Form->Left();
  f["Top"] = Form->Top();
  f["Width"] = Form->Width();
  f["Height"] = Form->Height();
  doc["form"] = f;
  Json list = Json::array();
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* c = Form->Components(i);
    TComponentClass cls = FindComponentClass(c->ClassName());
    if (!cls) throw EComponentError("form " + Form->Name() + ": class " + c->ClassName() + " is not registered");
    Json e;
    e["class"] = cls->ClassName;
    e["name"] = c->Name();
    // Written only for a parent other than the form; the reader takes a missing parent to mean the
    // form.
    if (auto* ctl = dynamic_cast<TControl*>(c); ctl && ctl->Parent() && ctl->Parent() != Form)
      e["parent"] = ctl->Parent()->Name();
    Json props = Json::object();
    for (const TPropInfo& p : cls->Properties) {
      if (p.Kind == pkComponent) {
        // A link is written by name, so it must lead to a named component
        // of this form; anything else would come back unlinked.
        TComponent* to = p.GetRef(c);
        // An unset link is left out rather than written as an empty string.
        if (!to) continue;
        if (to->Owner() != Form || to->Name().empty())
          throw EComponentError("form " + Form->Name() + ": " + c->Name() + "." + p.Name +
                                " links a component that is not on the form");
        props[p.Name] = to->Name();
      } else if (IsStoredProp(c, p)) {
        props[p.Name] = ValueToJson(p, p.Get(c));
      }
    }
    e["properties"] = props;
    // Only bound events, in the class's order; a binding the class does not
    // publish (set in code) could not be read back, so it is refused here.
    Json events = Json::object();
    for (const TEventInfo& ev : cls->Events)
      if (auto b = c->EventBindings().find(ev.Name); b != c->EventBindings().end()) events[ev.Name] = b->second;
    for (const auto& [name, handler] : c->EventBindings())
      if (!cls->FindEvent(name) || !IsIdent(handler))
        throw EComponentError("form " + Form->Name() + ": " + c->Name() + "." + name +
                              " cannot be stored as an event");
    // Left out when empty, unlike properties, which is written even with nothing in it.
    if (!events.empty()) e["events"] = events;
    list.push_back(e);
  }
  doc["components"] = list;
  try {
    return doc.dump(2) + "\n";
  } catch (const Json::exception&) {
    // A text set in code that is not UTF-8 cannot be written faithfully.
    throw EComponentError("form " + Form->Name() + ": a text value is not valid UTF-8");
  }
}

// Replaces the resolver for later loads; an empty one turns binding off, while handler names are
// still recorded. FormFromText works on a copy, so a change made during a load counts from the
// next one.
void SetEventResolver(TEventResolver R) { Resolver() = std::move(R); }

void WriteFormFile(const std::string& FileName, TForm* Form) {
  // The text is complete before the file is opened, so a form that cannot be stored fails without
  // touching the file.
  const std::string text = FormToText(Form);
  TAtomicFileStream s(FileName);
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // Comes last, so an exception from WriteBuffer leaves the write uncommitted.
  s.Commit();
}

// Carries out the plan in passes: create and name, then parents and values, then links, then
// events, then EndLoading, and the form's own properties at the end. FileName is used only in
// messages; nothing is read from disk here.
void FormFromText(const std::string& Text, const std::string& FileName, TForm* Form) {
  TPlannedForm plan = Plan(Text, FileName, Form);
  // Made in file order, all owned by the form; on any failure every one of
  // them goes again, last first, before the form is touched.
  std::vector<TComponent*> made;
  std::map<std::string, TComponent*> byName;
  try {
    for (const TPlannedComponent& pc : plan.Components) {
      TComponent* c = pc.Class->Create(Form);
      // Recorded straight after creation, so that a throw from any later call finds the component
      // in the list to be deleted.
      made.push_back(c);
      // Loading mode starts before the name and values are set and lasts until the EndLoading
      // pass, when links and events are in place too.
      c->BeginLoading();
      c->SetName(pc.Name);
      byName[pc.Name] = c;
    }
    for (size_t i = 0; i < plan.Components.size(); ++i) {
      const TPlannedComponent& pc = plan.Components[i];
      if (auto* ctl = dynamic_cast<TControl*>(made[i])) {
        TWinControl* parent = Form;
        if (!pc.Parent.empty() && !(plan.HasName && pc.Parent == plan.Name)) {
          // Plan has made sure the name is in byName, so a null here means a control that is not a
          // TWinControl and cannot hold others.
          parent = dynamic_cast<TWinControl*>(byName[pc.Parent]);
          if (!parent) Fail(FileName, pc.Name + ": parent " + pc.Parent + " holds no controls");
        }
        ctl->SetParent(parent);
      }
      for (const auto& [info, value] : pc.Values) info->Set(made[i], value);
    }
    for (size_t i = 0; i < plan.Components.size(); ++i)
      for (const auto& [info, target] : plan.Components[i].Links) {
        // Components of this file are looked up first, then those the form already had. An empty
        // target stays null and is passed to SetRef as such.
        TComponent* to = nullptr;
        if (auto it = byName.find(target); it != byName.end()) {
          to = it->second;
        } else {
          for (int k = 0; k < Form->ComponentCount() && !to && !target.empty(); ++k)
            if (Form->Components(k)->Name() == target) to = Form->Components(k);
        }
        if (!info->SetRef(made[i], to))
          Fail(FileName, plan.Components[i].Name + "." + info->Name + ": " + target +
                             (to ? " (" + to->ClassName() + ")" : std::string()) + " cannot be linked here");
      }
    // Names are kept whatever the resolver says, so the form writes back the
    // same; a handler the resolver finds is bound now.
    const TEventResolver resolve = Resolver();
    for (size_t i = 0; i < plan.Components.size(); ++i)
      for (const auto& [info, handler] : plan.Components[i].Events) {
        // Recorded before resolving, so a handler that is not found still keeps its name on the
        // component.
        made[i]->SetEventBinding(info->Name, handler);
        if (!resolve) continue;
        std::any h;
        try {
          h = resolve(made[i], *info, handler);
        } catch (const std::exception& e) {
          // The application's own failure, named by where the form asked.
          Fail(FileName, plan.Components[i].Name + "." + info->Name + ": " + e.what());
        }
        // An empty result means the resolver knows no such handler and is no error. A handler that
        // is found but refused by Bind fails the load.
        if (h.has_value() && !info->Bind(made[i], h))
          Fail(FileName, plan.Components[i].Name + "." + info->Name + ": handler " + handler +
                             " does not fit the event");
      }
  } catch (const EComponentError&) {
    while (!made.empty()) {
      delete made.back();
      made.pop_back();
    }
    // The message already starts with the file name, so it goes on as it is; the handler below
    // adds the name for other exceptions.
    throw;
  } catch (const std::exception& e) {
    while (!made.empty()) {
      delete made.back();
      made.pop_back();
    }
    Fail(FileName, e.what());
  }
  // A component whose Loaded fails (a driver that cannot be reached) takes
  // the whole file with it, as a failed value does.
  try {
    // Kept out of the try block above because here every exception is given the file name,
    // whatever its type.
    for (TComponent* c : made) c->EndLoading();
  } catch (const std::exception& e) {
    while (!made.empty()) {
      delete made.back();
      made.pop_back();
    }
    Fail(FileName, e.what());
  }
  // From here on the file has been accepted. The form's own properties wait until now, so a failed
  // load leaves its name, caption and bounds as they were.
  if (plan.HasName) Form->SetName(plan.Name);
  if (plan.HasCaption) Form->SetCaption(plan.Caption);
  // Sides the file does not give keep the form's current value: with only Width 300 in the file,
  // Left, Top and Height stay, and all four go into one SetBounds call.
  auto bound = [&](const char* k, int v) { return plan.Bounds.count(k) ? plan.Bounds[k] : v; };
  if (!plan.Bounds.empty())
    Form->SetBounds(bound("Left", Form->Left()), bound("Top", Form->Top()), bound("Width", Form->Width()),
                    bound("Height", Form->Height()));
}

void ReadFormFile(const std::string& FileName, TForm* Form) {
  std::string text;
  {
    TFileStream s(FileName, fmOpenRead);
    int64_t size = s.Size();
    // Checked before the resize, so the reported size cannot ask for more than 16777216 bytes of
    // memory.
    if (size < 0 || size > kMaxFormFile) Fail(FileName, "larger than a form description can be");
    text.resize(static_cast<size_t>(size));
    // An empty file skips the read and goes on as empty text, which Plan then refuses as not being
    // a form description.
    if (size > 0) s.ReadBuffer(text.data(), size);
  }
  FormFromText(text, FileName, Form);
}

}  // namespace vx::design
