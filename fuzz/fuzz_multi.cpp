// Fuzz harness for the multi-image I/O component: the input loaded as a GIF
// and as a TIFF into a multi-image view on the headless backend, the view
// painted, and the pictures saved back to memory.
#include <cstdint>
#include <cstring>

#include <vexora/io/LzwCoders.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (VXInstallLzwCoders(), SelectBackend("headless"), true);
  (void)ready;
  try {
    TForm form;
    auto* view = new TVexoraMView(&form);
    view->SetParent(&form);
    view->SetBounds(0, 0, 240, 120);
    view->SetStoreType(vxtThumb);
    TVexoraMIO mio(&form);
    mio.SetAttachedMView(view);
    {
      TReadOnlyMemoryStream s(data, size);
      mio.LoadFromStreamGif(&s);
    }
    {
      TReadOnlyMemoryStream s(data, size);
      mio.LoadFromStreamTIFF(&s);
    }
    TBitmap page(240, 120, pf24bit);
    view->PaintTo(page.Canvas());
    // Small results only: saving is not what is fuzzed here.
    if (view->GetImageCount() > 0 && view->GetImageCount() <= 4) {
      TMemoryStream g, t;
      mio.SaveToStreamGif(&g);
      mio.SaveToStreamTIFF(&t);
    }
    view->SetPlaying(true);
    view->PlayFrame();
    view->SetPlaying(false);
  } catch (const Exception&) {
    // Platform errors pass through to callers; they are not faults.
  }
  return 0;
}
