// A vector view on the headless window system, without a frame so that
// client and outer coordinates agree.
#pragma once
#include "views/ViewFixture.h"
#include <vexora/vect/VexoraVect.h>

namespace vxtest {

class VectForm : public HeadlessForm {
 protected:
  TVexoraVect* MakeVect(int w, int h, int bw, int bh, TColor fill = clWhite) {
    auto* v = new TVexoraVect(form);
    v->SetBorderStyle(bsNone);
    v->SetParent(form);
    v->SetBounds(0, 0, w, h);
    v->Bitmap()->SetPixelFormat(pf24bit);
    v->Bitmap()->SetSize(bw, bh);
    v->Bitmap()->Fill(fill);
    v->SetBackGround(clGray);
    v->Update();
    Pump();
    return v;
  }
  // A record ready for AddVObject.
  static TVXVObject Obj(TVXVObjectKind k, int x1, int y1, int x2, int y2, TColor pen = clBlack) {
    TVXVObject o;
    o.Kind = k;
    o.X1 = x1;
    o.Y1 = y1;
    o.X2 = x2;
    o.Y2 = y2;
    o.PenColor = pen;
    return o;
  }
};

}  // namespace vxtest
