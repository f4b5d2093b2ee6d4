// Each banded operation gives the same bytes and the same progress events
// with one thread as with several.
#include <gtest/gtest.h>
#include <vexora/imaging/Resample.h>
#include <vexora/platform/core/ThreadPool.h>
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/Convolution.h>
#include <vexora/proc/Effects.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/Histogram.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ProcTestUtil.h"

namespace {

using namespace vx;
using namespace vxt;

// One log serves twice, as the receiver of the progress events and as the sender handed to the
// operation, so it must be a TObject. The sender argument is ignored and only the percentages are
// compared.
struct Log : TObject {
  std::vector<int> per;
  void On(TObject*, int p) { per.push_back(p); }
};

// The operation works on the bitmap in place, which lets one test body compare results of every
// kind.
struct TOp {
  const char* name;
  std::function<void(TBitmap&, TProgressEvent, Log*)> run;
};

// googletest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TOp& op, std::ostream* os) { *os << op.name; }

// Changes a copy, so the shared preset table stays as it was for the other tests. With the centre
// weight set here, a channel value of 2 already adds 4000000000, above the signed 32-bit limit of
// 2147483647.
TGraphFilter Wide() {
  TGraphFilter f = VXFiltPres[fpHighPass2];
  f.Values[1][1] = 2000000000;  // sums past 32 bits
  f.Divisor = 7;
  return f;
}

// Each entry must leave its result in b. Operations that write to a separate target therefore copy
// it back with Assign.
const TOp kOps[] = {
    {"ResampleLanczosDown",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       // For the 301 × 211 source this gives 153 × 71.
       TBitmap t(b.Width() / 2 + 3, b.Height() / 3 + 1, pf24bit);
       algo::Resample(&b, &t, rfLanczos3, ev, l);
       b.Assign(&t);
     }},
    {"ResampleMitchellUp",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       TBitmap t(b.Width() * 2 - 1, b.Height() * 2 + 5, pf24bit);
       algo::Resample(&b, &t, rfMitchell, ev, l);
       b.Assign(&t);
     }},
    {"QuickResample",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       // Narrows and heightens in one call: 301 × 211 becomes 100 × 422.
       TBitmap t(b.Width() / 3, b.Height() * 2, pf24bit);
       algo::QuickResample(&b, &t, rfBSpline, ev, l);
       b.Assign(&t);
     }},
    {"Rotate30Antialiased", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::Rotate24(&b, 30, true, clRed, ev, l); }},
    {"RotateMinus100", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::Rotate24(&b, -100, false, clBlue, ev, l); }},
    {"Filter3x3Region",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       // ApplyFilter takes the receiver and the sender in one record, not as two arguments. The
       // corners 5,3 and 292,209 leave a margin on all four sides of the picture.
       TProgressRec p;
       p.ProgressEvent = ev;
       p.Sender = l;
       algo::ApplyFilter(&b, VXFiltPres[fpBlur], 5, 3, b.Width() - 9, b.Height() - 2, p);
     }},
    {"Filter3x3Wide",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       TProgressRec p;
       p.ProgressEvent = ev;
       p.Sender = l;
       algo::ApplyFilter(&b, Wide(), 0, 0, b.Width() - 1, b.Height() - 1, p);
     }},
    {"HSLvar", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::HSLvar(&b, 40, -20, 10, 0, 0, 9999, 9999, ev, l); }},
    {"HSVvarRegion",
     [](TBitmap& b, TProgressEvent ev, Log* l) { algo::HSVvar(&b, 30, 5, -7, 7, 20, 150, 170, ev, l); }},
    {"Contrast",
     [](TBitmap& b, TProgressEvent ev, Log* l) { algo::ContrastRGB(&b, 30, 100, 120, 140, 0, 0, 9999, 9999, ev, l); }},
    {"Negative", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::Negative(&b, 3, 0, 200, 150, ev, l); }},
    {"ConvertToGray", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::ConvertToGray(&b, 0, 0, 9999, 9999, ev, l); }},
    {"HistEqualize",
     [](TBitmap& b, TProgressEvent ev, Log* l) {
       // The far corner 9999,9999 lies well outside the picture, so the operation is handed a
       // region larger than the bitmap.
       algo::HistEqualize(&b, CreateRGB(20, 30, 40), CreateRGB(200, 210, 220), 0, 0, 9999, 9999, ev, l);
     }},
    {"HistAutoEqualize",
     [](TBitmap& b, TProgressEvent ev, Log* l) { algo::HistAutoEqualize(&b, 2, 2, 180, 190, ev, l); }},
    {"HistAutoEqualizeWhole", [](TBitmap& b, TProgressEvent ev, Log* l) {
       algo::HistAutoEqualize(&b, 0, 0, 9999, 9999, ev, l);
     }},
    {"Maximum7", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::MorphFilter(&b, 7, 0, 0, 0, 9999, 9999, ev, l); }},
    {"OpenRegion", [](TBitmap& b, TProgressEvent ev, Log* l) { algo::MorphFilter(&b, 2, 2, 10, 5, 160, 190, ev, l); }},
};

class SameWithThreads : public ::testing::TestWithParam<TOp> {
 protected:
  // The thread count outlives a test, and TearDown runs even when an assertion has failed, so no
  // count leaks into the next test.
  void TearDown() override { VXSetThreads(0); }
};

TEST_P(SameWithThreads, BytesAndProgress) {
  const TOp& op = GetParam();
  TBitmap src;
  // Smooth areas and noise both: 301 × 211 gives bands of uneven sizes.
  RandomPicture(src, 301, 211, 11, 7);
  // Overwrites the top 60 rows with a gradient. Red wraps at 256, so x = 300 gives 44 and there is
  // a sharp edge at x = 256; blue ends at 59 * 4 = 236.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 301; ++x) Px(src, x, y) = CreateRGB(static_cast<uint8_t>(x), 90, static_cast<uint8_t>(y * 4));
  TBitmap one, many;
  Log l1, ln;
  VXSetThreads(1);
  // Operations change their bitmap, so each run starts from a new copy of src.
  one.Assign(&src);
  op.run(one, TProgressEvent(&l1, &Log::On), &l1);
  for (int threads : {2, 4}) {
    VXSetThreads(threads);
    many.Assign(&src);
    // The same log is used for both thread counts. Without this, the events of the run with 2
    // threads would stand before those of the run with 4.
    ln.per.clear();
    op.run(many, TProgressEvent(&ln, &Log::On), &ln);
    EXPECT_TRUE(SamePixels(one, many)) << op.name << " with " << threads << " threads";
    EXPECT_EQ(l1.per, ln.per) << op.name << " with " << threads << " threads";
  }
  // Two empty logs would compare equal, so this makes sure that the comparison above had events to
  // compare.
  EXPECT_FALSE(l1.per.empty()) << op.name;
  // The same without a progress receiver.
  VXSetThreads(4);
  many.Assign(&src);
  op.run(many, {}, nullptr);
  EXPECT_TRUE(SamePixels(one, many)) << op.name;
}

// The name becomes part of the test's name, so entries in kOps need unique names made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ops, SameWithThreads, ::testing::ValuesIn(kOps),
                         [](const ::testing::TestParamInfo<TOp>& i) { return std::string(i.param.name); });

}  // namespace
