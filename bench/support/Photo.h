// The real photograph of the benchmarks: a 4000 × 3000 mosaic of the colour
// photographs python3-skimage ships (motorcycle, coffee, astronaut, rocket,
// cat, retina, deep field), each at its own scale and mirrored in turn so no
// tile is smoothed by enlarging — a synthetic picture compresses and caches
// far better than a camera's. Made once per run with Pillow; falls back to
// ImageMagick's built-in rose enlarged with grain when skimage is missing.
#pragma once
#include <string>

#include "prim_bench_util.h"

namespace vxbench {

inline const char* kPhotoScript = R"(
import sys, glob, os
from PIL import Image, ImageOps
W, H = int(sys.argv[2]), int(sys.argv[3])
d = '/usr/lib/python3/dist-packages/skimage/data/'
names = ['motorcycle_left.png', 'coffee.png', 'astronaut.png', 'rocket.jpg', 'chelsea.png', 'retina.jpg',
         'hubble_deep_field.jpg']
tiles = [Image.open(d + n).convert('RGB') for n in names if os.path.exists(d + n)]
if not tiles: sys.exit(1)
out = Image.new('RGB', (W, H))
y, k = 0, 0
while y < H:
  x, rowh = 0, 0
  while x < W:
    t = tiles[k % len(tiles)]
    if (k // len(tiles)) % 2: t = ImageOps.mirror(t)
    out.paste(t, (x, y)); x += t.size[0]; rowh = max(rowh, t.size[1]); k += 1
  y += rowh
out.save(sys.argv[1])
)";

// Fills b (24-bit) with the photograph; `what` says where it came from.
inline bool LoadPhoto(vx::TBitmap& b, int w, int h, std::string* what = nullptr) {
  auto dir = Scratch("photo");
  const std::string ppm = (dir / "photo.ppm").string();
  std::ofstream(dir / "photo.py") << kPhotoScript;
  bool ok = Sh("/usr/bin/python3 " + (dir / "photo.py").string() + " " + ppm + " " + std::to_string(w) + " " +
               std::to_string(h) + " 2>/dev/null") == 0 && LoadViaIM(ppm, b);
  if (ok && what) *what = "mosaic of python3-skimage's colour photographs at native scale";
  if (!ok) {
    ok = Sh("convert-im6.q16 rose: -resize " + std::to_string(w) + "x" + std::to_string(h) +
            "! -attenuate 0.3 +noise Gaussian " + ppm + " 2>/dev/null") == 0 && LoadViaIM(ppm, b);
    if (ok && what) *what = "ImageMagick's rose: enlarged, with Gaussian grain";
  }
  std::filesystem::remove_all(dir);
  return ok && b.Width() == w && b.Height() == h;
}

}  // namespace vxbench
