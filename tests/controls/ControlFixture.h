// The headless form of the view tests, with helpers to place a control on
// it and to compare pictures.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "views/ViewFixture.h"

namespace vxtest {

class ControlForm : public HeadlessForm {
 protected:
  template <class C>
  C* Place(int w, int h, int left = 0, int top = 0) {
    auto* c = new C(form);
    c->SetParent(form);
    c->SetBounds(left, top, w, h);
    Pump();
    return c;
  }
};

struct Counter : vx::TObject {
  int n = 0;
  void On(vx::TObject*) { ++n; }
  vx::TNotifyEvent Event() { return vx::TNotifyEvent(this, &Counter::On); }
};

// Index of the first differing pixel of two 24-bit pictures ("" when equal).
inline std::string FirstDifference(const vx::TBitmap& a, const vx::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return "sizes " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " and " +
           std::to_string(b.Width()) + "x" + std::to_string(b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace vxtest
