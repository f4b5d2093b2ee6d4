/*
 * Holds the scanner settings and loads the source list and capabilities on first use. Two flags,
 * FSourcesFilled and FCapsFilled, record what has been read, and the capability getters go through
 * FillCapabilities, which lists the sources first if needed. Selecting another source drops the
 * second flag and reads again. Changed values stay in FCaps until Update sends them.
 */
#include <vexora/io/Twain.h>

#include <cctype>
#include <cstring>

namespace vx {

TVXTWainParams::TVXTWainParams(TComponent* Owner) : FOwner(Owner) { SetDefaultParams(); }

TVXTWainParams::~TVXTWainParams() = default;

// Clearing both flags makes the next capability getter query the manager again. The transfer
// timeout and the owner keep their values.
void TVXTWainParams::SetDefaultParams() {
  FSources.clear();
  FVisibleDialog = true;
  FSelectedSource = 0;
  FSourcesFilled = false;
  FCapsFilled = false;
  FCaps.XResolution.Clear();
  FCaps.YResolution.Clear();
  FCaps.XScaling.Clear();
  FCaps.YScaling.Clear();
  FCaps.PixelType.Clear();
  FCaps.Orientation.Clear();
  FCaps.Gamma = 2.2;
  FCaps.PhysicalHeight = 0;
  FCaps.PhysicalWidth = 0;
  FCaps.FeederEnabled = false;
  FCaps.Indicators = true;
  for (double& f : FCaps.AcquireFrame) f = 0;
  FCaps.BufferedTransfer = true;
}

void TVXTWainParams::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TVXTWainParams*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  // Past this point the source is a different object, so no list is assigned to itself. FOwner is
  // not copied.
  if (s == this) return;
  FVisibleDialog = s->FVisibleDialog;
  FSelectedSource = s->FSelectedSource;
  FSourcesFilled = s->FSourcesFilled;
  FSources = s->FSources;
  FCaps.XResolution.Assign(s->FCaps.XResolution);
  FCaps.YResolution.Assign(s->FCaps.YResolution);
  FCaps.XScaling.Assign(s->FCaps.XScaling);
  FCaps.YScaling.Assign(s->FCaps.YScaling);
  FCaps.PixelType.Assign(s->FCaps.PixelType);
  FCaps.Orientation.Assign(s->FCaps.Orientation);
  FCaps.Gamma = s->FCaps.Gamma;
  FCaps.PhysicalHeight = s->FCaps.PhysicalHeight;
  FCaps.PhysicalWidth = s->FCaps.PhysicalWidth;
  FCaps.FeederEnabled = s->FCaps.FeederEnabled;
  FCaps.Indicators = s->FCaps.Indicators;
  for (int i = 0; i < 4; ++i) FCaps.AcquireFrame[i] = s->FCaps.AcquireFrame[i];
  FCaps.BufferedTransfer = s->FCaps.BufferedTransfer;
  FTransferTimeoutMs = s->FTransferTimeoutMs;
}

void TVXTWainParams::FillSourceListData() {
  if (FSourcesFilled) return;
  VXTW_GetSourceList(FSources);
  // Set before FillCapabilities, which would otherwise list the sources a second time.
  FSourcesFilled = true;
  FillCapabilities();
}

void TVXTWainParams::FillCapabilities() {
  if (FCapsFilled) return;
  // Marked first: reading the capabilities needs the source list, whose
  // filling would otherwise come back here.
  FCapsFilled = true;
  if (!FSourcesFilled) {
    VXTW_GetSourceList(FSources);
    FSourcesFilled = true;
  }
  VXTW_GetCapabilities(*this, FCaps, false);
}

// Unlike FillCapabilities this runs on each call. The flag is set first so that a getter used
// during the exchange cannot start a plain read over values still waiting to be sent.
void TVXTWainParams::Update() {
  FCapsFilled = true;
  if (!FSourcesFilled) {
    VXTW_GetSourceList(FSources);
    FSourcesFilled = true;
  }
  VXTW_GetCapabilities(*this, FCaps, true);
}

int TVXTWainParams::GetSourceCount() {
  FillSourceListData();
  return static_cast<int>(FSources.size());
}

std::string TVXTWainParams::GetSourceName(int i) {
  FillSourceListData();
  if (i < 0 || static_cast<size_t>(i) >= FSources.size()) return "";
  const char* n = FSources[static_cast<size_t>(i)].ProductName;
  // strnlen stops at the array's size, so a name that fills ProductName without a terminator is
  // still read within bounds.
  return std::string(n, strnlen(n, sizeof FSources[0].ProductName));
}

// Does not load the list: before it is filled, each index gives nullptr. The pointer refers into
// FSources and is invalid once that list is refilled or cleared.
const TW_IDENTITY* TVXTWainParams::GetSourceIdentity(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= FSources.size()) return nullptr;
  return &FSources[static_cast<size_t>(i)];
}

bool TVXTWainParams::SelectSourceByName(const std::string& Name) {
  FillSourceListData();
  for (size_t i = 0; i < FSources.size(); ++i) {
    const std::string n = GetSourceName(static_cast<int>(i));
    // A name shorter than the wanted prefix cannot match, and skipping it keeps n[k] in range
    // below. An empty Name matches the first source.
    if (n.size() < Name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < Name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(n[k])) == std::tolower(static_cast<unsigned char>(Name[k]));
    if (!same) continue;
    if (static_cast<int>(i) != FSelectedSource) SetSelectedSource(static_cast<int>(i));
    return true;
  }
  return false;
}

void TVXTWainParams::SetSelectedSource(int i) {
  if (i == FSelectedSource) return;
  FSelectedSource = i;
  // Without this reset FillCapabilities would return at once and leave the previous source's
  // values in FCaps.
  FCapsFilled = false;
  FillCapabilities();
}

// The reference points into FCaps, so edits made through it, here and in the list getters below,
// are what Update later works from.
TVXDoubleList& TVXTWainParams::GetXResolution() {
  FillCapabilities();
  return FCaps.XResolution;
}
TVXDoubleList& TVXTWainParams::GetYResolution() {
  FillCapabilities();
  return FCaps.YResolution;
}
TVXDoubleList& TVXTWainParams::GetXScaling() {
  FillCapabilities();
  return FCaps.XScaling;
}
TVXDoubleList& TVXTWainParams::GetYScaling() {
  FillCapabilities();
  return FCaps.YScaling;
}
TVXIntegerList& TVXTWainParams::GetPixelType() {
  FillCapabilities();
  return FCaps.PixelType;
}
TVXIntegerList& TVXTWainParams::GetOrientation() {
  FillCapabilities();
  return FCaps.Orientation;
}
double TVXTWainParams::GetGamma() {
  FillCapabilities();
  return FCaps.Gamma;
}
double TVXTWainParams::GetPhysicalHeight() {
  FillCapabilities();
  return FCaps.PhysicalHeight;
}
double TVXTWainParams::GetPhysicalWidth() {
  FillCapabilities();
  return FCaps.PhysicalWidth;
}

// Reads the stored frame without loading capabilities, unlike the getters above.
double TVXTWainParams::GetAcquireFrame(int i) const { return i >= 0 && i < 4 ? FCaps.AcquireFrame[i] : 0; }

void TVXTWainParams::SetAcquireFrame(int i, double v) {
  if (i >= 0 && i < 4) FCaps.AcquireFrame[i] = v;
}

}  // namespace vx
