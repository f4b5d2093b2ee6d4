// The preview forms on a 4000 x 3000 picture: a slider change on the
// processing preview form (the result of the visible part rebuilt and the
// effect applied again), a scroll of its source view (the visible part drawn
// again first), and the save-parameters form's JPEG page (encode and decode
// back). The peer does the same work with Pillow on the same pixels: crop
// the visible part, scale it to the view, apply the effect (and, for JPEG,
// encode and decode the whole picture; zoomed in, encode the whole picture
// for its size and round-trip the shown part alone), timed inside Python.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

#include "prim_bench_util.h"
#include "support/BenchMain.h"
#include <vexora/dialogs/IOPreviews.h>
#include <vexora/dialogs/ProcPreviews.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>

namespace {

using namespace vx;

constexpr int kW = 4000, kH = 3000;

// The picture is made and filled on first use and lives until the process ends, so the forms can
// keep pointing at it.
TBitmap& Photo() {
  static TBitmap* b = [] {
    auto* p = new TBitmap(kW, kH, pf24bit);
    vxbench::FillPicture(*p);
    return p;
  }();
  return *b;
}

// One processing preview form set up and ready to be driven. Slider and Scroll advance the same
// counter v, so mixing them on one scene changes the values both produce.
struct Scene {
  TfPreviews* form = nullptr;
  TfIOPreviews* io = nullptr;
  TIOParamsVals rec;
  int v = 0;
  explicit Scene(int zoom) {
    SelectBackend("headless");
    form = new TfPreviews();
    form->SetSource(&Photo());
    // The set is a bit mask; the single bit for peRGB leaves the RGB page as the one effect to
    // show.
    form->SetEffects(TPreviewEffects(1u << peRGB));
    form->SetLockDefault(true);
    form->Activate();
    // Zero keeps the zoom the form chose itself, the fitted case; 100 sets the zoom and rebuilds
    // the preview for it.
    if (zoom > 0) {
      form->SourceView()->SetZoom(zoom);
      form->RefreshPreview();
    }
  }
  // Steps through -100 to 99 and differs from the value before on each call, so there is a real
  // change to process. Starting from v = 0 the values are -93, -86, -79 and so on.
  void Slider() { form->SetValue("RgbRed", (v = (v + 7) % 200) - 100); }
  void Scroll() {
    TVexora* s = form->SourceView();
    s->SetViewXY((v = (v + 13) % 1000), v / 2);
    form->RefreshPreview();
  }
};

// Made on first use and kept, so later calls reach the same form with its counter where the last
// call left it.
Scene& AtFit() {
  static Scene* s = new Scene(0);
  return *s;
}
Scene& At100() {
  static Scene* s = new Scene(100);
  return *s;
}

// Keeps two independent forms, one fitted and one at 100%, each made when first asked for. The
// parameter hides the function At100 inside this body.
TfIOPreviews& JpegForm(bool At100 = false) {
  static TfIOPreviews* z = nullptr;
  if (At100 && !z) {
    SelectBackend("headless");
    // Static because the form is given the address of the record, which has to outlive this call.
    static TIOParamsVals rec;
    z = new TfIOPreviews();
    z->SetParams(&rec);
    z->SetPreviewParams(TPreviewParams(1u << ppJPEG));
    z->SetSource(&Photo());
    z->Activate();
    z->SourceView()->SetZoom(100);
    // Applies the page once during set-up, so a scroll starts from a form that already has a
    // result at this zoom.
    z->ApplyAct();
  }
  if (At100) return *z;
  static TfIOPreviews* f = [] {
    SelectBackend("headless");
    static TIOParamsVals rec;
    auto* p = new TfIOPreviews();
    p->SetParams(&rec);
    p->SetPreviewParams(TPreviewParams(1u << ppJPEG));
    p->SetSource(&Photo());
    p->Activate();
    return p;
  }();
  return *f;
}

void BM_SliderAtFit(benchmark::State& st) {
  for (auto _ : st) AtFit().Slider();
}
BENCHMARK(BM_SliderAtFit)->Unit(benchmark::kMillisecond);
void BM_SliderAt100(benchmark::State& st) {
  for (auto _ : st) At100().Slider();
}
BENCHMARK(BM_SliderAt100)->Unit(benchmark::kMillisecond);
void BM_ScrollAt100(benchmark::State& st) {
  for (auto _ : st) At100().Scroll();
}
BENCHMARK(BM_ScrollAt100)->Unit(benchmark::kMillisecond);
void BM_JpegPage(benchmark::State& st) {
  for (auto _ : st) JpegForm().ApplyAct();
}
BENCHMARK(BM_JpegPage)->Unit(benchmark::kMillisecond);
void BM_JpegPageAt100(benchmark::State& st) {
  for (auto _ : st) JpegForm(true).ApplyAct();
}
BENCHMARK(BM_JpegPageAt100)->Unit(benchmark::kMillisecond);
// Position counter of JpegScroll. Table has a local variable of the same name for its timing, but
// JpegScroll still works on this one.
int jpegScroll = 0;
void JpegScroll() {
  // Goes through eight places, (400, 300) up to (2800, 2100) and then (0, 0), before they repeat.
  // Table passes 8 to Best for this step; a larger count there would come back to places already
  // shown.
  jpegScroll = (jpegScroll + 1) % 8;
  // Each step shows a part not encoded yet.
  JpegForm(true).SourceView()->SetViewXY(jpegScroll * 400, jpegScroll * 300);
}
void BM_JpegScrollAt100(benchmark::State& st) {
  for (auto _ : st) JpegScroll();
}
BENCHMARK(BM_JpegScrollAt100)->Unit(benchmark::kMillisecond);

const char* kPeer = R"(
import sys, time, io
from PIL import Image
w, h, vw, vh = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
im = Image.open(sys.argv[1]); im.load()
lut = [min(255, max(0, i + 40)) for i in range(256)] + list(range(256)) * 2
def fit():
  v = im.resize((vw, vh), Image.NEAREST); return v.point(lut)
def at100():
  return im.crop((500, 250, 500 + vw, 250 + vh)).point(lut)
def jpeg():
  b = io.BytesIO(); im.save(b, 'JPEG', quality=50); b.seek(0); r = Image.open(b); r.load(); return r
def part():
  c = im.crop((400, 300, 400 + vw, 300 + vh)); b = io.BytesIO(); c.save(b, 'JPEG', quality=50); b.seek(0)
  r = Image.open(b); r.load(); return r
def jpeg100():
  b = io.BytesIO(); im.save(b, 'JPEG', quality=50); return part()
def best(f, n=5):
  t = 1e30
  for _ in range(n):
    s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
  return t
print(best(fit), best(at100), best(jpeg, 3), best(jpeg100, 3), best(part))
)";

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  auto dir = vxbench::Scratch("dialogs");
  vxbench::SavePPM(Photo(), dir / "in.ppm");
  std::ofstream(dir / "peer.py") << kPeer;
  // Both scenes are made here, so building the forms stays outside the timings of the slider and
  // the scroll.
  Scene& fit = AtFit();
  Scene& full = At100();
  const int fw = fit.form->ResultView()->GetFBitmap()->Width(), fh = fit.form->ResultView()->GetFBitmap()->Height();
  // The size of the result at 100% is handed to Python as well, so its crop covers as many pixels
  // as our view.
  const int vw = full.form->ResultView()->GetFBitmap()->Width(), vh = full.form->ResultView()->GetFBitmap()->Height();
  double sFit = vxbench::Best(20, [&] { fit.Slider(); });
  double s100 = vxbench::Best(20, [&] { full.Slider(); });
  double scroll = vxbench::Best(10, [&] { full.Scroll(); });
  double jpeg = vxbench::Best(3, [&] { JpegForm().ApplyAct(); });
  double jpeg100 = vxbench::Best(5, [&] { JpegForm(true).ApplyAct(); });
  double jpegScroll = vxbench::Best(8, [&] { JpegScroll(); });
  std::string out = vxbench::Capture("/usr/bin/python3 " + (dir / "peer.py").string() + " " + (dir / "in.ppm").string() +
                                     " " + std::to_string(kW) + " " + std::to_string(kH) + " " + std::to_string(vw) +
                                     " " + std::to_string(vh) + " 2>/dev/null");
  // A figure that Python did not deliver stays 0, which row prints as a dash.
  double pFit = 0, p100 = 0, pJpeg = 0, pJpeg100 = 0, pPart = 0;
  std::istringstream(out) >> pFit >> p100 >> pJpeg >> pJpeg100 >> pPart;
  std::printf("\npreview forms on a %d x %d picture (result %dx%d at fit, %dx%d at 100%%)\n", kW, kH, fw, fh, vw, vh);
  std::printf("%-44s %10s %10s %8s\n", "", "ours ms", "Pillow ms", "ratio");
  // Times come in as seconds and are printed as milliseconds. With 2 ms for ours and 5 ms for the
  // peer the ratio is 2.50.
  auto row = [](const char* n, double o, double p) {
    if (p > 0) std::printf("%-44s %10.3f %10.3f %8.2f\n", n, o * 1e3, p * 1e3, p / o);
    else std::printf("%-44s %10.3f %10s\n", n, o * 1e3, "-");
  };
  row("slider change, RGB page, source fitted", sFit, pFit);
  row("slider change, RGB page, zoom 100%", s100, p100);
  // Compared with the same peer figure as the slider at 100%, since the Python function crops the
  // visible part again on each run anyway.
  row("scroll at 100% (visible part drawn again)", scroll, p100);
  row("JPEG page, fitted: encode + decode whole picture", jpeg, pJpeg);
  row("JPEG page, 100%: whole encode + shown part", jpeg100, pJpeg100);
  row("JPEG page, 100%: scroll to a part not shown yet", jpegScroll, pPart);
  std::printf("\nratio = peer time / our time (above 1: we are faster); budget for a slider change: 100 ms\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
