// The published properties of the library's components, as the registry
// describes them to a designer and to the form reader.
#pragma once
#include <vexora/platform/core/ClassRegistry.h>

namespace vx::design {

// One description per class; each lives as long as the program.
TComponentClass VexoraClass();
TComponentClass VexoraProcClass();
TComponentClass VexoraViewClass();
TComponentClass VexoraMViewClass();
TComponentClass VexoraVectClass();
TComponentClass VexoraVideoViewClass();
TComponentClass VexoraIOClass();
TComponentClass VexoraMIOClass();
TComponentClass HistogramBoxClass();
TComponentClass RulerBoxClass();
TComponentClass VXGradientBarClass();
TComponentClass HSVBoxClass();
TComponentClass OpenVexoraDialogClass();
TComponentClass SaveVexoraDialogClass();

}  // namespace vx::design
