// Form descriptions: a form's components, their parents and the values of
// their published properties as a JSON file, written and read through the
// component class registry, so that a form needs no code of its own.
//
//   {"form": {"Name": "Form1", "Caption": "...", "Width": 640, "Height": 480},
//    "components": [{"class": "TVexoraView", "name": "View1", "parent": "Panel1",
//                    "properties": {"Zoom": 200, "ZoomFilter": "rfBell"}}]}
//
// Every component is owned by the form; "parent" names the windowed control
// it sits in and is left out for the form itself. Only properties that differ
// from their defaults are written (and those without a default).
#pragma once
#include <string>

#include <vexora/platform/ui/Forms.h>

namespace vx::design {

// The description of Form's own components (not what they own in turn).
// Raises EComponentError for a component whose class is not registered.
std::string FormToText(TForm* Form);
// Writes it to FileName, replacing the file only once all is written.
void WriteFormFile(const std::string& FileName, TForm* Form);

// Creates the described components on Form, sets their properties and calls
// Loaded once on each when all are set. Raises EComponentError naming
// FileName and what is at fault (an unknown class or property, a bad value,
// a duplicate or unknown name); nothing of the file is then left on Form.
void FormFromText(const std::string& Text, const std::string& FileName, TForm* Form);
void ReadFormFile(const std::string& FileName, TForm* Form);

}  // namespace vx::design
