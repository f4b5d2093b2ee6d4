// The headless form fixture with a helper that puts an image view on it.
#pragma once
#include <vexora/views/VexoraView.h>
#include "support/HeadlessForm.h"

namespace vxtest {

class HeadlessViewForm : public HeadlessForm {
 protected:
  // A view without a frame, so that its client area is its outer size.
  TVexoraView* MakeView(int w, int h, int bw, int bh, TColor fill = clWhite) {
    auto* v = new TVexoraView(form);
    v->SetBorderStyle(bsNone);
    v->SetParent(form);
    v->SetBounds(0, 0, w, h);
    v->Bitmap()->SetSize(bw, bh);
    v->Bitmap()->Fill(fill);
    v->Update();
    Pump();
    return v;
  }

};

}  // namespace vxtest
