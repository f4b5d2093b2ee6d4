#include <vexora/multi/MIOScanning.h>

#include <string>

#include <vexora/foundation/VxHint.h>

namespace vx {

namespace {

// Per page: the sink inserts a picture and names its record, then takes
// the page (the acquisition frees its bitmap when this returns).
struct TPageToSink {
  TVXMultiPageSink* Sink;
  void Page(TBitmap* Bitmap, TIOParamsVals*& IOParams) {
    IOParams = Sink->BeginPage();
    if (IOParams) Sink->EndPage(Bitmap);
  }
};

}  // namespace

TVXTWainParams& VXMIOTWainParams() {
  static TVXTWainParams p;
  return p;
}

bool VXMIOAcquire(TVexoraMIO* Sender, TVXMultiPageSink& Sink, TProgressRec& Progress) {
  TPageToSink pages{&Sink};
  return VXTW_Acquire(VXFindHandle(Sender), nullptr, true, TVXTWMultiCallBack(&pages, &TPageToSink::Page),
                      &VXMIOTWainParams(), nullptr, Progress);
}

bool VXMIOSelectSource(TVexoraMIO* Sender) {
  std::string name;
  const bool ok = VXTW_SelectImageSource(VXFindHandle(Sender), name);
  if (ok) VXMIOTWainParams().SelectSourceByName(name);
  return ok;
}

void VXInstallMIOScanning() {
  vxgMIOAcquireHook = VXMIOAcquire;
  vxgMIOSelectSourceHook = VXMIOSelectSource;
}

}  // namespace vx
