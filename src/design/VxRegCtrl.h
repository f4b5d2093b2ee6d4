// The plug-in's entry point: a form designer that loads vxdesign resolves
// Register and calls it once; it puts the library's components on the
// "Vexora" palette page, one registration per class.
#pragma once

extern "C" void Register();

namespace vx::design {
// The palette page the components are placed on.
inline constexpr const char* kPaletteName = "Vexora";
}  // namespace vx::design
