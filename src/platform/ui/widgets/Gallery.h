// A form holding one of every standard control in a typical state, for the
// documentation picture, for comparing the headless and X11 frames, and as
// an example of a form written in code.
#pragma once

#include <vexora/platform/ui/Forms.h>

namespace vx {

constexpr int kGalleryWidth = 600;
constexpr int kGalleryHeight = 400;

// A new form (owned by Owner) at (40, 40), kGalleryWidth × kGalleryHeight.
TForm* CreateGalleryForm(TComponent* Owner);

}  // namespace vx
