// The view base: the bitmap-change registry (identity of callback and
// receiver, changes made from inside a callback), the resolution slots, and
// the I/O component attached to an image view.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include <vexora/io/VexoraIO.h>

using namespace vx;
using namespace vxtest;

namespace {
// Logs its name on each call and can then remove itself, another listener or both, which changes
// the registry while it is being walked.
struct Listener {
  TVXView* view = nullptr;
  std::vector<std::string>* log = nullptr;
  std::string name;
  Listener* victim = nullptr;
  bool removeSelf = false;
  void On(TObject*) {
    // Logged before any removal, so an entry that removes itself still leaves a trace of its last
    // call.
    log->push_back(name);
    // A freshly built event is enough for removal, because entries are matched by receiver and
    // method.
    if (removeSelf) view->RemoveBitmapChangeEvent(TVXBitmapChangeEvent(this, &Listener::On));
    if (victim) view->RemoveBitmapChangeEvent(TVXBitmapChangeEvent(victim, &Listener::On));
  }
  void Other(TObject*) { log->push_back(name + "-other"); }
};

// Counts calls to the two resolution setters, to show that SetDPI goes through the virtual methods
// and does not write the values directly.
struct MeasuringView : TVXView {
  explicit MeasuringView(TComponent* o) : TVXView(o) {}
  int xs = 0, ys = 0;
  void SetDPIX(int v) override {
    TVXView::SetDPIX(v);
    ++xs;
  }
  void SetDPIY(int v) override {
    TVXView::SetDPIY(v);
    ++ys;
  }
};
}  // namespace

class ViewBase : public HeadlessViewForm {};

TEST_F(ViewBase, RegistryMatchesCallbackAndReceiver) {
  TVXView v(nullptr);
  std::vector<std::string> log;
  Listener a{&v, &log, "a"}, b{&v, &log, "b"};
  v.RegisterBitmapChangeEvent(TVXBitmapChangeEvent(&a, &Listener::On));
  v.RegisterBitmapChangeEvent(TVXBitmapChangeEvent(&b, &Listener::On));
  v.RegisterBitmapChangeEvent(TVXBitmapChangeEvent(&a, &Listener::On));
  v.RegisterBitmapChangeEvent(TVXBitmapChangeEvent(&a, &Listener::Other));
  v.CallBitmapChangeEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "a-other"}));
  // Same method, other receiver; same receiver, other method; never registered.
  Listener c{&v, &log, "c"};
  // No entry has this receiver, so nothing is removed and the count stays at four.
  v.RemoveBitmapChangeEvent(TVXBitmapChangeEvent(&c, &Listener::On));
  EXPECT_EQ(v.BitmapChangeEventCount(), 4);
  v.RemoveBitmapChangeEvent(TVXBitmapChangeEvent(&a, &Listener::Other));
  v.RemoveBitmapChangeEvent(TVXBitmapChangeEvent(&a, &Listener::On));  // the first of two
  log.clear();
  v.CallBitmapChangeEvents();
  // Of the two equal entries the earlier one went, which leaves the later "a" behind "b".
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST_F(ViewBase, CallbacksMayRemoveThemselvesOrOthers) {
  TVXView v(nullptr);
  std::vector<std::string> log;
  Listener a{&v, &log, "a"}, b{&v, &log, "b"}, c{&v, &log, "c"}, d{&v, &log, "d"};
  a.removeSelf = true;
  b.victim = &d;  // b removes a later entry: d is not called
  for (Listener* l : {&a, &b, &c, &d}) v.RegisterBitmapChangeEvent(TVXBitmapChangeEvent(l, &Listener::On));
  v.CallBitmapChangeEvents();
  // Removing "a" during its own call must not make the walk skip "b", the entry that moves into
  // its place.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(v.BitmapChangeEventCount(), 2);
  // The last entry removes the first and then itself: nothing is read past the end.
  log.clear();
  // Only "b" and "c" are left now. "b" still names "d" as its victim, so its call also tries a
  // removal that finds nothing.
  c.victim = &b;
  c.removeSelf = true;
  v.CallBitmapChangeEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(v.BitmapChangeEventCount(), 0);
}

TEST_F(ViewBase, SetDPIRunsTheOverrides) {
  MeasuringView v(nullptr);
  EXPECT_EQ(v.DPIX(), 0);
  EXPECT_EQ(v.Background(), clBtnFace);
  EXPECT_EQ(v.BorderStyle(), bsSingle);
  v.SetDPI(300, 150);
  EXPECT_EQ(v.xs, 1);
  EXPECT_EQ(v.ys, 1);
  EXPECT_EQ(v.DPIX(), 300);
  EXPECT_EQ(v.DPIY(), 150);
}

TEST_F(ViewBase, TwoIOComponentsOnOneView) {
  TVexoraView* v = MakeView(50, 50, 10, 10);
  auto* io1 = new TVexoraIO(form);
  auto* io2 = new TVexoraIO(form);
  io1->SetAttachedVexora(v);
  io2->SetAttachedVexora(v);
  // Each attached component holds one entry in the view's registry, so the count shows who is
  // still attached.
  EXPECT_EQ(v->BitmapChangeEventCount(), 2);
  io2->SetAttachedVexora(nullptr);
  EXPECT_EQ(v->BitmapChangeEventCount(), 1);
  EXPECT_EQ(io1->AttachedVexora(), v);
  v->CallBitmapChangeEvents();
  EXPECT_EQ(io1->AttachedVexora(), v);
  // Destroying the view detaches the component through free-notification.
  delete v;
  // The form owns the component, so it is still alive here and must not keep a pointer to the
  // deleted view.
  EXPECT_EQ(io1->AttachedVexora(), nullptr);
}

TEST_F(ViewBase, LoadingIntoAViewSetsItsResolutionAndRepaints) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vx_view_io_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string file = (dir / "red.bmp").string();
  // A 30 × 20 red image with one blue pixel in the top left corner, at 300 pixels per inch; the
  // blue pixel reveals a flipped or shifted image.
  std::string cmd =
      "convert-im6.q16 -size 30x20 xc:'#ff0000' -fill '#0000ff' -draw 'point 0,0' -density 300 -units "
      "PixelsPerInch -type TrueColor BMP3:'" +
      file + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TVexoraView* v = MakeView(60, 60, 1, 1);
  v->SetBackGround(clWhite);
  auto* io = new TVexoraIO(form);
  io->SetAttachedVexora(v);
  int changes = 0;
  struct Rec {
    int* n;
    void On(TObject*) { ++*n; }
  } rec{&changes};
  v->OnImageChange = TNotifyEvent(&rec, &Rec::On);
  io->LoadFromFile(file);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(v->DPIX(), 300);
  EXPECT_EQ(v->DPIY(), 300);
  // Loading replaces both pixels and resolution, yet the owner must be told exactly once.
  EXPECT_EQ(changes, 1);
  // The load only marks the view for painting; the pixels are drawn by the pump that follows.
  EXPECT_TRUE(v->NeedsPaint());
  Pump();
  EXPECT_EQ(v->ClientPixel(0, 0), clBlue);
  EXPECT_EQ(v->ClientPixel(10, 10), clRed);
  // Column 40 lies beyond the 30 pixel wide image, so the background shows there.
  EXPECT_EQ(v->ClientPixel(40, 10), clWhite);
  fs::remove_all(dir);
}
