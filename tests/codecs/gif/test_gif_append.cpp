// Appending a frame over the trailer writes the same bytes as inserting it
// as the last frame, so a many-frame save can skip the walk over the file.
#include <gtest/gtest.h>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

TEST(GifAppend, SameBytesAsInsertingAtTheEnd) {
  VXInstallLzwCoders();
  TBitmap pics[3] = {TBitmap(9, 7, pf24bit), TBitmap(5, 5, pf1bit), TBitmap(12, 4, pf24bit)};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) pics[0].SetPixel(x, y, RGB2TColor(x * 20, y * 30, 99));
  pics[1].SetPixel(2, 2, clWhite);
  pics[2].Fill(clTeal);
  TMemoryStream viaInsert, viaAppend;
  for (TMemoryStream* m : {&viaInsert, &viaAppend}) {
    int64_t trailer = 0;
    for (int k = 0; k < 3; ++k) {
      TIOParamsVals p;
      p.GIF_ImageIndex = k;
      p.GIF_DelayTime = 10 * k;
      p.GIF_XPos = k;
      bool failed = false;
      TProgressRec pr;
      pr.Aborting = &failed;
      if (k == 0) {
        WriteGifStream(m, &pics[k], p, pr);
      } else if (m == &viaInsert) {
        m->SetPosition(0);
        EXPECT_EQ(algo::InsertGifImStream(m, &pics[k], p, pr), k + 1);
      } else {
        m->SetPosition(trailer);
        EXPECT_TRUE(algo::AppendGifImStream(m, &pics[k], p, pr));
      }
      EXPECT_FALSE(failed);
      trailer = m->Position() - 1;
    }
  }
  EXPECT_EQ(viaAppend.Bytes(), viaInsert.Bytes());
  // Without an encoder nothing is written and the flag is set.
  VXRemoveLzwCoders();
  TIOParamsVals bare;
  bool failed = false;
  TProgressRec pr;
  pr.Aborting = &failed;
  const int64_t size = viaAppend.Size();
  viaAppend.SetPosition(size - 1);
  EXPECT_FALSE(algo::AppendGifImStream(&viaAppend, &pics[0], bare, pr));
  EXPECT_TRUE(failed);
  EXPECT_EQ(viaAppend.Size(), size);
  VXInstallLzwCoders();
}
