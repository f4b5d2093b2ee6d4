#include "tools/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Vxdefs.h"
#include "io/FormatRegistry.h"
#include "io/IOParams.h"
#include "platform/Streams.h"

namespace vx::tool {

namespace {
const char* kVersion = "0.1.0";

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: vexora --version\n"
               "       vexora selfcheck\n"
               "       vexora formats\n");
}

// Exercises the foundation end to end: a bitmap, a stored parameter record
// read back through a memory stream, the registry.
int SelfCheck() {
  TBitmap bmp(9, 2, pf1bit);
  bool ok = bmp.RowLen() == 4;
  TIOParamsVals a, b;
  a.FileType = ioBMP;
  a.Width = 640;
  a.Height = 480;
  TRGB pal[2] = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
  a.SetColorMap(pal, 2);
  TMemoryStream ms;
  a.SaveToStream(&ms);
  ms.SetPosition(0);
  ok = b.LoadFromStream(&ms) && ok;
  ok = ok && b.Width == 640 && b.ColorMapCount == 2 && b.ColorMap[1].r == 255;
  ok = ok && vxgFileFormats().size() >= 10;
  std::printf("selfcheck: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

int Formats() {
  for (auto* f : vxgFileFormats()) std::printf("%3d  %-28s %s\n", f->FileType, f->FullName.c_str(), f->Extensions.c_str());
  return 0;
}
}  // namespace

int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "--version" || cmd == "version") {
    std::printf("vexora %s\n", kVersion);
    return 0;
  }
  if (cmd == "selfcheck") return SelfCheck();
  if (cmd == "formats") return Formats();
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    Usage(stdout);
    return 0;
  }
  std::fprintf(stderr, "vexora: unknown command '%s'\n", cmd.c_str());
  Usage(stderr);
  return 2;
}

}  // namespace vx::tool
