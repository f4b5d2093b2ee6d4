/*
 * Puts the library's component classes on the designer's palette page, handing the class
 * descriptions to RegisterComponents one at a time.
 */
#include <vexora/design/VxRegCtrl.h>

#include <vexora/design/ClassInfo.h>

using namespace vx;
using namespace vx::design;

// C linkage keeps the name unmangled, so a lookup of plain Register finds it; the attribute
// exports it even from a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) void Register() {
  RegisterComponents(kPaletteName, {VexoraClass()});
  RegisterComponents(kPaletteName, {VexoraProcClass()});
  RegisterComponents(kPaletteName, {VexoraViewClass()});
  RegisterComponents(kPaletteName, {VexoraMViewClass()});
  RegisterComponents(kPaletteName, {VexoraVectClass()});
  RegisterComponents(kPaletteName, {VexoraVideoViewClass()});
  RegisterComponents(kPaletteName, {VexoraIOClass()});
  RegisterComponents(kPaletteName, {VexoraMIOClass()});
  RegisterComponents(kPaletteName, {HistogramBoxClass()});
  RegisterComponents(kPaletteName, {RulerBoxClass()});
  RegisterComponents(kPaletteName, {VXGradientBarClass()});
  RegisterComponents(kPaletteName, {HSVBoxClass()});
  RegisterComponents(kPaletteName, {OpenVexoraDialogClass()});
  RegisterComponents(kPaletteName, {SaveVexoraDialogClass()});
}
