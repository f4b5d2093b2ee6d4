// Acquisition of pages from scanners and cameras over a source manager's
// entry point: the scanner parameters with their capability lists, source
// listing and selection, capability reading and negotiation, and the
// acquisition itself (memory or native transfers, one page or many through
// a callback) with the modal loop that runs while a source is enabled.
// Which manager answers is chosen in platform/backend/scan/ScanManager.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/codecs/IOParams.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/foundation/VxLists.h>
#include <vexora/platform/backend/scan/TwainProtocol.h>
#include <vexora/platform/core/Classes.h>
#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/ui/Messages.h>

namespace vx {

struct TVXTWSourceCaps {
  TVXDoubleList XResolution;
  TVXDoubleList YResolution;
  TVXDoubleList XScaling;
  TVXDoubleList YScaling;
  TVXIntegerList PixelType;  // 0 black and white, 1 grey, 2 RGB
  double Gamma = 2.2;
  double PhysicalHeight = 0;  // inches
  double PhysicalWidth = 0;
  bool FeederEnabled = false;
  TVXIntegerList Orientation;
  bool Indicators = true;
  double AcquireFrame[4] = {0, 0, 0, 0};  // left, top, right, bottom, inches
  bool BufferedTransfer = true;
};

class TVXTWainParams : public TPersistent {
 public:
  explicit TVXTWainParams(TComponent* Owner = nullptr);
  ~TVXTWainParams() override;
  std::string ClassName() const override { return "TVXTWainParams"; }

  TComponent* Owner() const { return FOwner; }
  bool VisibleDialog() const { return FVisibleDialog; }
  void SetVisibleDialog(bool v) { FVisibleDialog = v; }
  int SelectedSource() const { return FSelectedSource; }
  // When i differs: stores it and reads the capabilities of that source again.
  void SetSelectedSource(int i);

  void SetDefaultParams();
  void Assign(TPersistent* Source) override;
  void FillSourceListData();
  void FillCapabilities();
  // Sends the changed values to the source, then reads everything back.
  void Update();

  int GetSourceCount();
  // Product name of source i, empty when i is out of range.
  std::string GetSourceName(int i);
  // The first source whose product name starts with Name, ignoring case.
  bool SelectSourceByName(const std::string& Name);
  // The identity of source i (nullptr when out of range).
  const TW_IDENTITY* GetSourceIdentity(int i) const;

  TVXDoubleList& GetXResolution();
  TVXDoubleList& GetYResolution();
  TVXDoubleList& GetXScaling();
  TVXDoubleList& GetYScaling();
  TVXIntegerList& GetPixelType();
  TVXIntegerList& GetOrientation();
  double GetGamma();
  double GetPhysicalHeight();
  double GetPhysicalWidth();
  bool GetFeederEnabled() const { return FCaps.FeederEnabled; }
  void SetFeederEnabled(bool v) { FCaps.FeederEnabled = v; }
  bool GetIndicators() const { return FCaps.Indicators; }
  void SetIndicators(bool v) { FCaps.Indicators = v; }
  bool GetBufferedTransfer() const { return FCaps.BufferedTransfer; }
  void SetBufferedTransfer(bool v) { FCaps.BufferedTransfer = v; }
  // i = 0 left, 1 top, 2 right, 3 bottom; other indices read 0 and write nothing.
  double GetAcquireFrame(int i) const;
  void SetAcquireFrame(int i, double v);

  // A source that stops sending data for this long (milliseconds of real
  // time) ends the transfer as failed; so does an enabled source without a
  // dialog that never asks for a transfer.
  int TransferTimeoutMs() const { return FTransferTimeoutMs; }
  void SetTransferTimeoutMs(int v) { FTransferTimeoutMs = v > 0 ? v : 1; }

  // The capabilities as read, for the free functions.
  TVXTWSourceCaps& Caps() { return FCaps; }
  std::vector<TW_IDENTITY>& SourceList() { return FSources; }
  bool CapabilitiesFilled() const { return FCapsFilled; }
  bool SourceListFilled() const { return FSourcesFilled; }

 private:
  TComponent* FOwner = nullptr;
  bool FVisibleDialog = true;
  std::vector<TW_IDENTITY> FSources;  // owned copies
  int FSelectedSource = 0;
  bool FSourcesFilled = false;
  bool FCapsFilled = false;
  TVXTWSourceCaps FCaps;
  int FTransferTimeoutMs = 30000;
};

// Called once per page in multi-page mode, after the page's pixels were
// transferred. Bitmap belongs to the acquisition and is freed when the call
// returns; IOParams names the record that is to describe this page (it may
// be changed to another record, or left as nullptr), which the acquisition
// fills from the page's image information after the call.
using TVXTWMultiCallBack = TMethod<void(TBitmap* Bitmap, TIOParamsVals*& IOParams)>;

// Shows the manager's selection dialog; Name := the chosen product name.
// Parent 0 uses a hidden proxy window; a non-zero handle that is no window gives false.
bool VXTW_SelectImageSource(HWND Parent, std::string& Name);
// Empties List, then appends the identity of every source the manager lists.
void VXTW_GetSourceList(std::vector<TW_IDENTITY>& List);
// Reads the selected source's capabilities into Params (sending the changed
// values first when Send).
void VXTW_GetCapabilities(TVXTWainParams& Params, TVXTWSourceCaps& Capabilities, bool Send);
// True when an image was transferred. Single-page: into Bitmap, described in
// IOParams. Multi-page: each page through CallBack; Bitmap is not used and
// IOParams may be nullptr.
bool VXTW_Acquire(HWND Parent, TBitmap* Bitmap, bool MultiPage, TVXTWMultiCallBack CallBack,
                  TVXTWainParams* Params, TIOParamsVals* IOParams, TProgressRec& Progress);

// Why the last acquisition in this thread ended (empty after success):
// the state at which the first error happened, its return and condition codes.
struct TVXTWError {
  int State = 0;
  int ReturnCode = 0;
  int ConditionCode = 0;
  std::string Reason;
};
const TVXTWError& VXTW_LastError();

namespace algo {
// Copies one strip of Columns × Rows source pixels at (XOffset, YOffset)
// into Bitmap: 24 bits red-green-blue to blue-green-red, 8-bit grey (and the
// high byte of 16-bit grey) as grey triples, 48-bit colour by high bytes,
// 1 bit into a 1-bit bitmap from bit XOffset. Every value is checked: false
// (nothing written) when the strip does not lie inside the bitmap, the rows
// do not fit in Size bytes, or the depth cannot be taken.
bool TwainCopyStrip(TBitmap* Bitmap, int BitsPerPixel, int SamplesPerPixel, const uint8_t* Data, size_t Size,
                    uint32_t BytesPerRow, uint32_t Columns, uint32_t Rows, uint32_t XOffset, uint32_t YOffset);
}  // namespace algo

}  // namespace vx
