// Entry points callers name: the PCX file writer, the I/O component's
// preview font, the platform palette of a colour table, and the toolkit's
// picture control that both components attach to.
#include "IoTestUtil.h"

#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/foundation/ImageControl.h>
#include <vexora/proc/ColorDepth.h>
#include <vexora/proc/VexoraProc.h>

using namespace vxt;
using namespace vx;

namespace {
class InterfaceNames : public TempDirTest {};
}  // namespace

TEST_F(InterfaceNames, WritePcxWritesWhatPeersRead) {
  TBitmap b;
  Pattern(b, 33, 17);
  TIOParamsVals p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  WritePcx(P("a.pcx"), &b, p, pr);
  ASSERT_FALSE(aborting);
  EXPECT_EQ(PeerRGB("pcx:" + P("a.pcx")), OurRGB(b));
  // A failed write leaves the file that was there.
  WriteFile(P("keep.pcx"), Bytes{'k'});
  TBitmap empty;
  aborting = false;
  WritePcx(P("keep.pcx"), &empty, p, pr);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(ReadFile(P("keep.pcx")), Bytes{'k'});
}

TEST_F(InterfaceNames, PreviewFontIsOwnedAndCopied) {
  TVexoraIO io;
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetSize(17);
  io.SetPreviewFont(&f);
  EXPECT_NE(io.PreviewFont(), &f);
  EXPECT_EQ(io.PreviewFont()->Name(), "DejaVu Sans");
  EXPECT_EQ(io.PreviewFont()->Size(), 17);
  io.SetPreviewFont(nullptr);
  EXPECT_EQ(io.PreviewFont()->Size(), 17);
}

TEST_F(InterfaceNames, CreateWinPaletteCopiesTheTable) {
  const TRGB pal[3] = {CreateRGB(1, 2, 3), CreateRGB(250, 128, 0), CreateRGB(9, 8, 7)};
  struct Case {
    int count, entries;
  } cases[] = {{3, 3}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    HPALETTE h = algo::CreateWinPalette(pal, c.count);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->palVersion, 0x300);
    EXPECT_EQ(h->palNumEntries, c.entries);
    for (int i = 0; i < c.entries; ++i) {
      EXPECT_EQ(h->palPalEntry[i].peRed, pal[i].r);
      EXPECT_EQ(h->palPalEntry[i].peGreen, pal[i].g);
      EXPECT_EQ(h->palPalEntry[i].peBlue, pal[i].b);
      EXPECT_EQ(h->palPalEntry[i].peFlags, 0);
    }
    DeletePalette(h);
  }
  std::vector<TRGB> many(300, CreateRGB(5, 5, 5));
  HPALETTE h = algo::CreateWinPalette(many.data(), 300);
  EXPECT_EQ(h->palNumEntries, 256);
  DeletePalette(h);
}

// Both components work on the picture control's Picture.Bitmap and let go
// of it when the control is destroyed first.
TEST_F(InterfaceNames, ComponentsAttachToThePictureControl) {
  ASSERT_EQ(Sh(std::string(IM()) + " -size 12x9 gradient:red-blue -depth 8 " + P("g.png")), 0);
  TVexoraIO io;
  TVexoraProc proc;
  {
    TImage image;
    io.SetAttachedTImage(&image);
    proc.SetAttachedTImage(&image);
    EXPECT_EQ(io.Bitmap(), image.Picture()->Bitmap());
    io.LoadFromFile(P("g.png"));
    ASSERT_FALSE(io.Aborting()) << io.LastError();
    EXPECT_EQ(image.Picture()->Bitmap()->Width(), 12);
    EXPECT_EQ(PeerRGB(P("g.png")), OurRGB(*image.Picture()->Bitmap()));
    const TRGB before = reinterpret_cast<TRGB*>(image.Picture()->Bitmap()->Scanline(0))[0];
    proc.Negative();
    const TRGB after = reinterpret_cast<TRGB*>(image.Picture()->Bitmap()->Scanline(0))[0];
    EXPECT_EQ(after.r, 255 - before.r);
    // Assigning a picture copies the bitmap.
    TBitmap other(4, 4);
    image.Picture()->SetBitmap(&other);
    EXPECT_EQ(image.Picture()->Bitmap()->Width(), 4);
  }
  EXPECT_EQ(io.AttachedTImage(), nullptr);
  EXPECT_EQ(io.Bitmap(), nullptr);
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  EXPECT_EQ(proc.AttachedBitmap(), nullptr);
  proc.Negative();
}
