// The base of every control that shows a raster image. It holds no bitmap
// of its own: it keeps the background colour, the border style, the
// resolution of the image shown and the registry through which attached
// components learn that the bitmap object was replaced.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <vexora/foundation/ViewLink.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

class TVXView : public TCustomControl, public TVXViewLink {
 public:
  explicit TVXView(TComponent* AOwner);
  ~TVXView() override;
  std::string ClassName() const override { return "TVXView"; }

  TColor Background() const { return FBackground; }
  virtual void SetBackGround(TColor Value) override;
  virtual TBitmap* GetFBitmap() override { return nullptr; }
  int DPIX() const { return FDPIX; }
  int DPIY() const { return FDPIY; }
  virtual void SetDPIX(int Value) { FDPIX = Value; }
  virtual void SetDPIY(int Value) { FDPIY = Value; }
  void SetDPI(int X, int Y) override {
    SetDPIX(X);
    SetDPIY(Y);
  }
  virtual void ImageChange() override {}

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);

  void RegisterBitmapChangeEvent(TVXBitmapChangeEvent Event) override;
  void RemoveBitmapChangeEvent(TVXBitmapChangeEvent Event) override;
  void CallBitmapChangeEvents();
  int BitmapChangeEventCount() const { return static_cast<int>(FEvents.size()); }

  // The attach side, for components that link to a view.
  TComponent* ViewComponent() override { return this; }
  int GetDPIX() override { return FDPIX; }
  int GetDPIY() override { return FDPIY; }
  TColor GetBackground() override { return FBackground; }
  void Update() override { TCustomControl::Update(); }

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  struct TEntry {
    TVXBitmapChangeEvent Event;
    uint64_t Serial;
  };
  TBorderStyle FBorderStyle = bsSingle;
  std::vector<std::unique_ptr<TEntry>> FEvents;
  uint64_t FNextSerial = 1;
  TColor FBackground = clBtnFace;
  int FDPIX = 0;
  int FDPIY = 0;
};

}  // namespace vx
