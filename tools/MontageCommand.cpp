// vexora montage IN… OUT [--grid N] [--size WxH]: a contact sheet of the
// pictures named, or of every frame or page of one GIF, TIFF or AVI file.
// The sheet is what a multi-image view shows of them, painted off screen:
// cells of WxH (default 120x120) with 4-pixel borders on white, N columns
// (default: the smallest square that holds them all).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

void MontageUsage(FILE* f) {
  std::fprintf(f,
               "usage: vexora montage IN... OUT [--grid N] [--size WxH]\n"
               "  one IN with several frames or pages puts each of them on the sheet;\n"
               "  --grid N columns (default: a square), --size WxH cells (default 120x120).\n");
}

// Largest sheet the command agrees to paint.
constexpr int64_t kMaxSheetPixels = int64_t(1) << 28;

}  // namespace

int MontageMain(int argc, char** argv) {
  std::vector<std::string> pos;
  int grid = 0, cw = 120, ch = 120;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--grid" && i + 1 < argc) {
      grid = std::atoi(argv[++i]);
      if (grid < 1 || grid > 10000) throw UsageError{"--grid must be 1 to 10000 columns"};
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &cw, &ch) != 2 || cw < 4 || ch < 4 || cw > 4096 || ch > 4096)
        throw UsageError{"--size must be WxH, 4 to 4096 each"};
    } else if (a == "--help" || a == "-h") {
      MontageUsage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a + " (or a missing value)"};
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() < 2) throw UsageError{"needs at least one IN and OUT"};
  const std::string out = pos.back();
  pos.pop_back();
  for (const std::string& f : pos) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f, ec)) {
      std::fprintf(stderr, "vexora montage: %s: no such file\n", f.c_str());
      return 1;
    }
  }
  VXInstallLzwCoders();
  // The view paints into a bitmap; it needs a parent form, not a screen.
  if (!SelectBackend("headless")) return 1;
  TForm form;
  auto* view = new TVexoraMView(&form);
  view->SetBorderStyle(bsNone);
  view->SetParent(&form);
  view->SetBackGround(clWhite);
  view->SetVisibleSelection(false);
  view->SetThumbWidth(cw);
  view->SetThumbHeight(ch);
  view->SetStoreType(vxtThumb);
  TVexoraMIO mio(&form);
  mio.SetAttachedMView(view);
  if (pos.size() == 1 && PictureFrames(pos[0]) > 1) {
    mio.LoadFromFile(pos[0]);
    if (view->GetImageCount() == 0) {
      std::fprintf(stderr, "vexora montage: %s: %s\n", pos[0].c_str(),
                   mio.LastError().empty() ? "cannot read" : mio.LastError().c_str());
      return 1;
    }
  } else {
    // Named pictures load when painted, each straight to a thumbnail.
    for (const std::string& f : pos) view->SetImageFileName(view->AppendImage(), f);
  }
  view->Deselect();
  const int n = view->GetImageCount();
  for (int i = 0; i < n; ++i) view->SetImageBackground(i, clWhite);
  if (grid == 0) grid = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  view->SetGridWidth(grid);
  const int64_t rows = (n + grid - 1) / grid, cols = std::min(grid, n);
  const int64_t w = 4 + cols * (cw + 4), h = 4 + rows * (ch + 4);
  if (w * h > kMaxSheetPixels) {
    std::fprintf(stderr, "vexora montage: a sheet of %lldx%lld pixels is too large\n", static_cast<long long>(w),
                 static_cast<long long>(h));
    return 1;
  }
  view->SetBounds(0, 0, static_cast<int>(w), static_cast<int>(h));
  view->Update();
  TBitmap sheet(view->ExtentX(), view->ExtentY(), pf24bit);
  view->PaintTo(sheet.Canvas());
  TVexoraIO io;
  io.SetAttachedBitmap(&sheet);
  try {
    io.SaveToFile(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora montage: %s: %s\n", out.c_str(), e.what());
    return 1;
  }
  if (io.Aborting()) {
    std::fprintf(stderr, "vexora montage: %s: cannot write\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d pictures, %dx%d\n", out.c_str(), n, sheet.Width(), sheet.Height());
  return 0;
}

}  // namespace vx::tool
