#include <vexora/views/VxView.h>
#include <vexora/imaging/CanvasHalftone.h>

#include <algorithm>

namespace vx {

TVXView::TVXView(TComponent* AOwner) : TCustomControl(AOwner) {
  VXInstallHalftoneStretch();
  FControlStyle |= csOpaque | csAcceptsControls | csReplicatable;
  if (!NewStyleControls) FControlStyle |= csFramed;
  FBackground = clBtnFace;
  FBorderStyle = bsSingle;
}

TVXView::~TVXView() { FEvents.clear(); }

void TVXView::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && Ctl3D()) {
      P.Style &= ~wsBorder;
      P.ExStyle |= wsexClientEdge;
    } else {
      P.Style |= wsBorder;
    }
  }
  // A resize repaints only what the view invalidates itself.
  P.WindowClassStyle &= ~(wcsHRedraw | wcsVRedraw);
}

void TVXView::SetBackGround(TColor Value) { FBackground = Value; }

void TVXView::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TVXView::RegisterBitmapChangeEvent(TVXBitmapChangeEvent Event) {
  FEvents.push_back(std::make_unique<TEntry>(TEntry{Event, FNextSerial++}));
}

void TVXView::RemoveBitmapChangeEvent(TVXBitmapChangeEvent Event) {
  for (auto it = FEvents.begin(); it != FEvents.end(); ++it)
    if ((*it)->Event == Event) {
      FEvents.erase(it);
      return;
    }
}

void TVXView::CallBitmapChangeEvents() {
  // The entries present at the start are called in order; a callback may
  // remove itself or any other entry, or register new ones (not called this
  // round), so each entry is looked up again before its call.
  std::vector<uint64_t> serials;
  serials.reserve(FEvents.size());
  for (const auto& e : FEvents) serials.push_back(e->Serial);
  for (uint64_t s : serials) {
    auto it = std::find_if(FEvents.begin(), FEvents.end(), [&](const auto& e) { return e->Serial == s; });
    if (it == FEvents.end()) continue;
    TVXBitmapChangeEvent ev = (*it)->Event;  // the entry may be freed by the call
    if (ev) ev(this);
  }
}

}  // namespace vx
