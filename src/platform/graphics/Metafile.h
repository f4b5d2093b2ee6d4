// Vector pictures recorded as drawing calls: plain metafiles (WMF, with or
// without the 22-byte placeable header) and enhanced metafiles (EMF). Loading
// checks the header and walks every record against the file; playing draws
// the records onto a canvas, mapped so the picture's frame fills the
// destination rectangle. Records this player does not know are skipped.
//
// Natural size: placeable metafiles from their bounding box and units per
// inch, enhanced ones from their frame (hundredths of a millimetre), both at
// the screen resolution; plain metafiles from their window extent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

class TMetafile : public TGraphic {
 public:
  std::string ClassName() const override { return "TMetafile"; }
  // False (and an empty metafile) for anything that is not a well-formed metafile.
  bool LoadFromStream(TStream* S);
  bool LoadFromFile(const std::string& FileName);
  void Clear();

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // The size Draw uses; loading sets the natural size.
  void SetWidth(int W) { FWidth = W < 0 ? 0 : W; }
  void SetHeight(int H) { FHeight = H < 0 ? 0 : H; }
  bool Enhanced() const { return FEnhanced; }
  bool Empty() const override { return FData.empty() || FWidth == 0 || FHeight == 0; }
  // Records walked at load (the end-of-file record included).
  size_t RecordCount() const { return FRecords.size(); }

  void Draw(TCanvas& Canvas, const TRect& Dest) override;

  // Largest metafile accepted (bytes).
  static constexpr int64_t kMaxBytes = int64_t(256) << 20;

 private:
  bool ParseWmf();
  bool ParseEmf();
  std::vector<uint8_t> FData;
  std::vector<std::pair<size_t, size_t>> FRecords;  // offset, length in bytes
  bool FEnhanced = false;
  int FWidth = 0, FHeight = 0;
  // Picture frame: logical units (plain metafiles) or reference-device pixels (enhanced).
  double FFrameL = 0, FFrameT = 0, FFrameR = 0, FFrameB = 0;
  int FWmfObjects = 0;
  int FEmfHandles = 0;
  double FDevPerHmm = 0;  // enhanced: reference-device pixels per 0.01 mm
  double FDevPerHmmY = 0;
};

}  // namespace vx
