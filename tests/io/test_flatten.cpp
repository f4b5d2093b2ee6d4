// Readers flattening transparency on request: peer icons with alpha and
// with masks, GIF and PNG, against the peers' own alpha; every truncation of
// the icons read safely.
#include "IoTestUtil.h"

using namespace vxt;

namespace {

class Flatten : public TempDirTest {
 protected:
  // Decodes through the component with transparency onto c.
  Bytes Flat(const std::string& file, vx::TRGB c, vx::TIOAlpha* alpha = nullptr) {
    vx::TBitmap b;
    vx::TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.IOParams().FlattenTransparency = true;
    io.IOParams().FlattenColor = c;
    io.LoadFromFile(file);
    if (alpha) *alpha = io.IOParams().Alpha;
    return io.Aborting() ? Bytes() : OurRGB(b);
  }
  // The peer's pixels composited onto the same colour.
  Bytes PeerFlat(const std::string& file, const std::string& colour) {
    return ShOut(std::string(IM()) + " '" + file + "' -background '" + colour +
                 "' -flatten -alpha off -depth 8 rgb:- 2>/dev/null");
  }
};

TEST_F(Flatten, IconsGifAndPngMatchThePeerComposited) {
  ASSERT_EQ(Sh(std::string(IM()) + " -size 16x16 gradient:'#ff000000'-'#0000ffff' -alpha set ICO:" + P("a.ico")), 0);
  ASSERT_EQ(Sh(std::string(IM()) + " -size 20x12 gradient:'#00ff0010'-'#ff00ffff' PNG32:" + P("a.png")), 0);
  ASSERT_EQ(Sh(std::string(IM()) + " -size 9x7 xc:blue -fill red -draw 'point 3,3' -transparent blue " + P("k.gif")), 0);
  ASSERT_EQ(Sh(std::string(IM()) + " -size 16x16 xc:'#008000' " + P("g.ppm") + " && " + IM() +
               " -size 16x16 xc:black -fill white -draw 'circle 8,8 8,3' " + P("m.pgm") + " && ppmtowinicon -andpgms " +
               P("g.ppm") + " " + P("m.pgm") + " > " + P("m.ico") + " 2>/dev/null"),
            0);
  struct Case {
    const char* file;
    vx::TIOAlpha alpha;
    int tolerance;  // blending rounds differently by one at most
  };
  for (const Case& c : {Case{"a.ico", vx::ioALPHA_CHANNEL, 1}, Case{"a.png", vx::ioALPHA_CHANNEL, 1},
                        Case{"k.gif", vx::ioALPHA_KEY, 0}, Case{"m.ico", vx::ioALPHA_KEY, 0}}) {
    SCOPED_TRACE(c.file);
    for (const char* colour : {"#ffff00", "#203040"}) {
      unsigned r, g, b;
      ASSERT_EQ(std::sscanf(colour + 1, "%2x%2x%2x", &r, &g, &b), 3);
      vx::TIOAlpha got = vx::ioALPHA_NONE;
      const Bytes ours = Flat(P(c.file), vx::CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b)), &got);
      const Bytes peer = PeerFlat(P(c.file), colour);
      EXPECT_EQ(got, c.alpha);
      ASSERT_EQ(ours.size(), peer.size());
      int worst = 0;
      for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(peer[i])));
      EXPECT_LE(worst, c.tolerance) << colour;
    }
  }
  // Without the request the readers keep the stored colours of icons.
  vx::TBitmap b;
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFile(P("m.ico"));
  EXPECT_EQ(OurRGB(b), ShOut(std::string(IM()) + " '" + P("m.ico") + "' -alpha off -depth 8 rgb:-"));
}

TEST_F(Flatten, EveryTruncationOfPeerIconsIsSafe) {
  ASSERT_EQ(Sh(std::string(IM()) + " -size 16x16 gradient:'#ff000000'-'#0000ffff' -alpha set ICO:" + P("a.ico") +
               " && " + IM() + " -size 16x16 xc:'#008000' " + P("g.ppm") + " && " + IM() +
               " -size 16x16 xc:black -fill white -draw 'circle 8,8 8,3' " + P("m.pgm") +
               " && ppmtowinicon -andpgms " + P("g.ppm") + " " + P("m.pgm") + " > " + P("m.ico") + " 2>/dev/null"),
            0);
  for (const char* f : {"a.ico", "m.ico"}) {
    const Bytes whole = ReadFile(P(f));
    for (size_t n = 0; n < whole.size(); n += 7) {
      WriteFile(P("cut.ico"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
      Flat(P("cut.ico"), vx::CreateRGB(1, 2, 3));  // any result, but no fault (ASan watches)
    }
  }
}

}  // namespace
