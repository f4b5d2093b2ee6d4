// UI work of the widget kit on the headless backend: a full repaint of the
// gallery form (every control painted and the frame composed), one keystroke
// in an edit (the edit repainted and the frame composed), and one auto-repeat
// tick of an up-down (position, edit text, repaint). Peer for the full
// repaint: Pillow's ImageDraw filling a 600 × 400 picture with rectangles and
// text lines of about the same amount, run as a subprocess.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/widgets/Gallery.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>

#include "support/BenchMain.h"

using namespace vx;

namespace {

// One gallery form on the headless backend serves every measurement here, whether the Google
// Benchmark cases or the printed table runs. Each operation changes the form and then drives the
// paint to its end, by presenting directly or by pumping the message queue. State carries over
// between calls: the edit keeps its text and the up-down its position, so both operations steer
// back before they reach a limit. The table times the same operations, then runs a generated
// Python script and reads its single figure through a pipe.
struct Scene {
  std::unique_ptr<TForm> form;
  TEdit* edit = nullptr;
  TUpDown* ud = nullptr;
  Scene() {
    SelectBackend("headless");
    form.reset(CreateGalleryForm(nullptr));
    form->Show();
    Application().ProcessMessages();
    // Only the form's direct children are searched. Both names must be found with these types,
    // since the casts are unchecked and the keystroke and tick operations use the pointers without
    // a test.
    for (int i = 0; i < form->ControlCount(); ++i) {
      if (form->Controls(i)->Name() == "NameEdit") edit = static_cast<TEdit*>(form->Controls(i));
      if (form->Controls(i)->Name() == "QualityUpDown") ud = static_cast<TUpDown*>(form->Controls(i));
    }
  }
  // Walks the tree depth first; a child that is not a TWinControl fails the cast and is passed
  // over, so only windowed controls are invalidated by name.
  void InvalidateAll(TWinControl* w) {
    w->Invalidate();
    for (int i = 0; i < w->ControlCount(); ++i)
      if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) InvalidateAll(c);
  }
  void FullRepaint() {
    InvalidateAll(form.get());
    form->PresentNow();
  }
  void Keystroke() {
    TRawEvent e;
    e.What = TRawEvent::reChar;
    // The character is addressed to the form's window rather than to the edit, so it takes the
    // route of real keyboard input.
    e.Window = form->Handle();
    e.Key = 'a';
    Headless()->Inject(e);
    Application().ProcessMessages();
    // Keeps the text length bounded, so the cost of a key does not grow with the number of runs.
    // If each key adds one character, the text goes from 18 to 61 and is then put back, once in 43
    // keys.
    if (edit->Text().size() > 60) edit->SetText("Sunset at the pier");
  }
  void RepeatTick() {
    // At the maximum the tick steps back, and the next one steps up again, so the position keeps
    // changing instead of sticking at the limit where a step would have nothing to do.
    ud->Step(ud->Position() >= ud->Max() ? btPrev : btNext);
    Application().ProcessMessages();
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_GalleryRepaint(benchmark::State& st) {
  for (auto _ : st) TheScene().FullRepaint();
}
BENCHMARK(BM_GalleryRepaint)->Unit(benchmark::kMillisecond);
void BM_EditKeystroke(benchmark::State& st) {
  for (auto _ : st) TheScene().Keystroke();
}
BENCHMARK(BM_EditKeystroke)->Unit(benchmark::kMicrosecond);
void BM_UpDownTick(benchmark::State& st) {
  for (auto _ : st) TheScene().RepeatTick();
}
BENCHMARK(BM_UpDownTick)->Unit(benchmark::kMicrosecond);

// Sorts the n times and takes the middle one: for 31 runs that is index 15, with 15 times on
// either side. n must be at least 1.
double MedianMs(const std::function<void()>& f, int n) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string Machine() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

void Table() {
  // Fetched before the first timing, so building and showing the form is not counted in the
  // repaint figure.
  Scene& s = TheScene();
  double repaint = MedianMs([&] { s.FullRepaint(); }, 31);
  double key = MedianMs([&] { s.Keystroke(); }, 101);
  double tick = MedianMs([&] { s.RepeatTick(); }, 101);
  // An assumed workload of the same order as the gallery's fills, frame
  // rings and captions; the ratio is a rough yardstick, not a like-for-like race.
  const int kRects = 900, kTexts = 70;
  std::string py = "/tmp/vx_bench_widgets_peer.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python is started on it.
  std::ofstream(py) << "import time\n"
                       "from PIL import Image, ImageDraw, ImageFont\n"
                       "font = ImageFont.load_default()\n"
                       "ts = []\n"
                       "for k in range(31):\n"
                       "    a = time.perf_counter()\n"
                       "    img = Image.new('RGB', (600, 400), (240, 240, 240))\n"
                       "    d = ImageDraw.Draw(img)\n"
                       "    for i in range("
                    << kRects
                    << "):\n"
                       "        x = (i * 37) % 560; y = (i * 53) % 370\n"
                       "        d.rectangle((x, y, x + 30, y + 20), fill=(i % 256, 128, 64))\n"
                       "    for i in range("
                    << kTexts
                    << "):\n"
                       "        d.text(((i * 41) % 500, (i * 29) % 380), 'Scrolled content', font=font, fill=(0, 0, 0))\n"
                       "    ts.append((time.perf_counter() - a) * 1000)\n"
                       "ts.sort()\n"
                       "print(ts[len(ts) // 2])\n";
  // -1 stands for "no figure". It survives a failed popen, and a script that stops early prints
  // nothing, so fscanf does not return 1 and the row shows n/a.
  double peer = -1;
  if (FILE* p = popen(("/usr/bin/python3 " + py + " 2>/dev/null").c_str(), "r")) {
    if (std::fscanf(p, "%lf", &peer) != 1) peer = -1;
    pclose(p);
  }
  std::printf("machine: %s\n", Machine().c_str());
  std::printf("%-40s %10s %12s %8s\n", "task", "ours ms", "Pillow ms", "ratio");
  if (peer > 0)
    std::printf("%-40s %10.3f %12.3f %8.2f\n", "gallery 600x400 full repaint", repaint, peer, peer / repaint);
  else
    std::printf("%-40s %10.3f %12s %8s\n", "gallery 600x400 full repaint", repaint, "n/a", "");
  std::printf("%-40s %10.3f\n", "edit keystroke (repaint + compose)", key);
  std::printf("%-40s %10.3f\n", "up-down repeat tick", tick);
  std::printf("(ratio = Pillow time / our time; above 1 means we are faster)\n");
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
