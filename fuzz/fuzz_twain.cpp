// A scripted scanner source driven by arbitrary bytes: one capability
// container, the page's image information, memory-transfer strips and a
// native picture, acquired as one page and as many. Layout of the input:
// flags (bit 0 native, bit 1 multi-page, bit 2 callback signalling),
// container kind, container length (2 bytes) and bytes, 42 bytes of image
// information, then strips (six 32-bit fields, a return code, a 2-byte data
// length and the data); what is left is the native picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vexora/io/Twain.h>
#include <vexora/platform/backend/scan/FakeTwain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/ui/Backend.h>

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  uint32_t Get(size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(at < n ? p[at++] : 0) << (8 * i);
    return v;
  }
  std::vector<uint8_t> Take(size_t bytes) {
    bytes = std::min(bytes, n - std::min(at, n));
    std::vector<uint8_t> r(p + at, p + at + bytes);
    at += bytes;
    return r;
  }
};

struct Sink {
  void Page(vx::TBitmap*, vx::TIOParamsVals*& r) { r = &rec; }
  vx::TIOParamsVals rec;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx;
  static const bool ready = SelectBackend("headless");
  (void)ready;
  Reader in{data ? data : reinterpret_cast<const uint8_t*>(""), size};
  const uint32_t flags = in.Get(1);
  FakeTwain().Reset();
  VXSetScanManager(smFake);
  TFakeSource s;
  s.ProductName = "Fuzz";
  const TW_UINT16 kind = static_cast<TW_UINT16>(in.Get(1));
  s.Caps[ICAP_XRESOLUTION] = TFakeContainer{kind, in.Take(in.Get(2))};
  s.Caps[ICAP_PIXELTYPE] = TFakeContainer{kind, s.Caps[ICAP_XRESOLUTION].Bytes};
  TFakePage page;
  std::vector<uint8_t> info = in.Take(sizeof(TW_IMAGEINFO));
  info.resize(sizeof(TW_IMAGEINFO), 0);
  std::memcpy(&page.Info, info.data(), sizeof page.Info);
  // Bounded here only to keep each run small; the layer's own limits are larger.
  page.Info.ImageWidth = page.Info.ImageWidth % 2048;
  page.Info.ImageLength = page.Info.ImageLength % 2048;
  for (int k = 0; k < 64 && in.at + 27 <= in.n; ++k) {
    TFakeStrip st;
    st.Columns = in.Get(4);
    st.Rows = in.Get(4);
    st.XOffset = in.Get(4);
    st.YOffset = in.Get(4);
    st.BytesPerRow = in.Get(4);
    st.BytesWritten = static_cast<int64_t>(in.Get(4)) - 1;
    st.Rc = static_cast<TW_UINT16>(in.Get(1) % 8);
    st.Data = in.Take(in.Get(2));
    page.Strips.push_back(std::move(st));
  }
  page.Dib = in.Take(in.n);
  page.Endless = flags & 8;
  s.Pages = {page, page};
  if (flags & 1) s.RejectSet = {ICAP_XFERMECH};
  FakeTwain().Sources.push_back(s);
  FakeTwain().UseCallback = flags & 4;

  TVXTWainParams params;
  params.SetVisibleDialog(false);
  params.SetTransferTimeoutMs(200);
  params.GetXResolution();
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  if (flags & 2) {
    Sink sink;
    VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&sink, &Sink::Page), &params, nullptr, pr);
  } else {
    TBitmap b;
    TIOParamsVals rec;
    VXTW_Acquire(0, &b, false, nullptr, &params, &rec, pr);
  }
  VXSetScanManager(smAuto);
  FakeTwain().Reset();
  return 0;
}
