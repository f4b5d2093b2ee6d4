// THistogramBox: the histogram of the picture a processing component is
// attached to (its processing rectangle), as bars or lines for any of the
// red, green, blue and grey counts, with optional value labels and a colour
// ramp under the plot. The application calls Update after the picture
// changes.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <vexora/controls/BufferedControl.h>
#include <vexora/platform/graphics/Graphics.h>
#include <vexora/proc/Histogram.h>

namespace vx {

class TVexoraProc;

enum THistogramKindItem : uint8_t { hkRed, hkGreen, hkBlue, hkGray };
using THistogramKind = uint8_t;  // bit set of THistogramKindItem
constexpr THistogramKind HK(THistogramKindItem i) { return static_cast<THistogramKind>(1u << i); }
enum THistogramLabel : uint8_t { hlVertical, hlHorizontal };
using THistogramLabels = uint8_t;  // bit set of THistogramLabel
constexpr THistogramLabels HL(THistogramLabel i) { return static_cast<THistogramLabels>(1u << i); }
enum THistogramStyle { hsBars, hsLines };

class THistogramBox : public TBufferedControl {
 public:
  explicit THistogramBox(TComponent* AOwner = nullptr);
  ~THistogramBox() override;
  std::string ClassName() const override { return "THistogramBox"; }

  TVexoraProc* AttachedVexoraProc() const { return FProc; }
  void SetAttachedVexoraProc(TVexoraProc* Proc);
  TColor Background() const { return FBackground; }
  void SetBackground(TColor c);
  THistogramKind HistogramKind() const { return FKind; }
  void SetHistogramKind(THistogramKind k);
  THistogramLabels Labels() const { return FLabels; }
  void SetLabels(THistogramLabels l);
  bool CompBar() const { return FCompBar; }
  void SetCompBar(bool v);
  THistogramStyle HistogramStyle() const { return FStyle; }
  void SetHistogramStyle(THistogramStyle s);
  // The label font; setting copies the given font.
  TFont* Font() { return &FFont; }
  void SetFont(TFont* F) { FFont.Assign(F); }
  // Left edge of the plot in the parent's coordinates (set by Update).
  int PlotLeft() const { return FPlotLeft; }

  // Draws the histogram again into the off-screen picture and repaints.
  void Update() override;

 protected:
  void Redraw() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void FontChanged(TObject*) { Update(); }

  TVexoraProc* FProc = nullptr;
  TColor FBackground = clWhite;
  THistogramKind FKind = HK(hkGray);
  THistogramLabels FLabels = HL(hlVertical) | HL(hlHorizontal);
  bool FCompBar = true;
  THistogramStyle FStyle = hsBars;
  TFont FFont;
  int FPlotLeft = 0;
};

}  // namespace vx
