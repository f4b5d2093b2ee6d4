// Reads a picture in any format the library knows, halves it (or scales it
// to a given width) with the Lanczos filter and writes it in the format the
// output name's extension chooses.
//
//   convert_resize IN OUT [WIDTH]
#include <vexora/io/LzwCoders.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/proc/VexoraProc.h>
#include <vexora/Version.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [WIDTH]   (vexora %s)\n", argv[0], vx::VXVersion());
    return 2;
  }
  vx::VXInstallLzwCoders();
  vx::TBitmap picture;
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&picture);
  io.LoadFromFile(argv[1]);
  if (io.Aborting()) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  int w = argc > 3 ? std::atoi(argv[3]) : picture.Width() / 2;
  if (w < 1) w = 1;
  int h = static_cast<int>(static_cast<long long>(picture.Height()) * w / picture.Width());
  if (h < 1) h = 1;
  vx::TVexoraProc proc;
  proc.SetAttachedBitmap(&picture);
  proc.Resample(w, h, vx::rfLanczos3);
  io.SaveToFile(argv[2]);
  if (io.Aborting()) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  std::printf("%s: %dx%d\n", argv[2], picture.Width(), picture.Height());
  return 0;
}
