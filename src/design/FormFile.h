// Form descriptions: a form's components, their parents and the values of
// their published properties as a JSON file, written and read through the
// component class registry, so that a form needs no code of its own.
//
//   {"form": {"Name": "Form1", "Caption": "...", "Width": 640, "Height": 480},
//    "components": [{"class": "TVexoraView", "name": "View1", "parent": "Panel1",
//                    "properties": {"Zoom": 200, "ZoomFilter": "rfBell"},
//                    "events": {"OnClick": "View1Click"}}]}
//
// Every component is owned by the form; "parent" names the windowed control
// it sits in and is left out for the form itself. Only properties that differ
// from their defaults are written (and those without a default). "events"
// names the handler each bound event calls; the names are design data kept
// on the component, and an application's resolver turns them into delegates.
#pragma once
#include <any>
#include <functional>
#include <string>

#include <vexora/platform/core/ClassRegistry.h>

#include <vexora/platform/ui/Forms.h>

namespace vx::design {

// Finds the handler a form names for an event of Instance: the event's own
// delegate type in a std::any (see TEventInfo), or an empty std::any when
// the application has no handler of that name (the name is kept unbound).
using TEventResolver =
    std::function<std::any(TComponent* Instance, const TEventInfo& Event, const std::string& Handler)>;
// Used by every later FormFromText; an empty resolver binds nothing.
void SetEventResolver(TEventResolver Resolver);

// The description of Form's own components (not what they own in turn).
// Raises EComponentError for a component whose class is not registered.
std::string FormToText(TForm* Form);
// Writes it to FileName, replacing the file only once all is written.
void WriteFormFile(const std::string& FileName, TForm* Form);

// Creates the described components on Form, sets their properties and calls
// Loaded once on each when all are set. Raises EComponentError naming
// FileName and what is at fault (an unknown class or property, a bad value,
// a duplicate or unknown name, an unknown event, a handler name that is no
// identifier or a resolved handler of the wrong type); nothing of the file
// is then left on Form.
void FormFromText(const std::string& Text, const std::string& FileName, TForm* Form);
void ReadFormFile(const std::string& FileName, TForm* Form);

}  // namespace vx::design
