#include "ProcTestUtil.h"
#include <vexora/proc/Effects.h>

using namespace vx;
using namespace vxt;

TEST(Morphology, SlidingWindowEqualsThePlainScanTiesIncluded) {
  // Few levels give many equal greys and many equal-grey different colours
  // (the grey weights add up to 99, so neighbouring levels collide).
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (int levels : {2, 5, 256})
      for (int kind = 0; kind < 4; ++kind)
        for (int n : {0, 1, 2, 4, 30}) {
          TBitmap a, b;
          RandomPicture(a, 17, 11, seed * 31 + levels, levels);
          b.Assign(&a);
          const int x1 = seed == 2 ? 3 : 0, y1 = seed == 3 ? 2 : 0;
          algo::MorphFilter(&a, n, kind, x1, y1, 15, 9);
          algo::MorphFilterPlain(&b, n, kind, x1, y1, 15, 9);
          ASSERT_TRUE(SamePixels(a, b)) << "seed " << seed << " levels " << levels << " kind " << kind << " n " << n;
        }
}

TEST(Morphology, GreyPicturesEqualImageMagick) {
  // Grey values two apart keep their grey levels distinct, so the extreme
  // grey names one value as it does for the peer.
  TBitmap src(19, 14);
  std::mt19937 rng(5);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 19; ++x) {
      uint8_t v = static_cast<uint8_t>(2 * (rng() % 128));
      Px(src, x, y) = CreateRGB(v, v, v);
    }
  const char* names[] = {"Dilate", "Erode", "Open", "Close"};
  for (int kind = 0; kind < 4; ++kind)
    for (int n : {1, 2, 3}) {
      TBitmap ours, peer;
      ours.Assign(&src);
      algo::MorphFilter(&ours, n, kind, 0, 0, 18, 13);
      ImageMagick(src, std::string("-virtual-pixel edge -morphology ") + names[kind] + " Square:" + std::to_string(n), peer);
      EXPECT_TRUE(SamePixels(ours, peer)) << names[kind] << " " << n;
    }
}

TEST(Morphology, WindowCentreAndGrowth) {
  TBitmap b(7, 7);
  b.Fill(clBlack);
  Px(b, 3, 3) = CreateRGB(255, 255, 255);
  TBitmap same;
  same.Assign(&b);
  algo::MorphFilter(&b, 0, 0, 0, 0, 6, 6);
  EXPECT_TRUE(SamePixels(b, same));
  algo::MorphFilter(&b, 1, 0, 0, 0, 6, 6);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 255 : 0, Px(b, x, y).r) << x << "," << y;
  // A black window never beats the start value: the centre's own colour stays.
  TBitmap dark(3, 1);
  Px(dark, 0, 0) = CreateRGB(0, 0, 0);
  Px(dark, 1, 0) = CreateRGB(1, 0, 0);  // grey 0 too
  Px(dark, 2, 0) = CreateRGB(0, 0, 0);
  algo::MorphFilter(&dark, 1, 0, 0, 0, 2, 0);
  EXPECT_EQ(CreateRGB(1, 0, 0), Px(dark, 1, 0));
  EXPECT_EQ(CreateRGB(0, 0, 0), Px(dark, 0, 0));
}
