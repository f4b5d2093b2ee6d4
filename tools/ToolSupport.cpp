/*
 * Draws a progress bar on stderr, reads colour arguments, and moves standard input and output
 * through files. A progress bar stays hidden until its operation has outlasted a delay counted
 * from construction or the last Restart; Done ends its line and makes it ready for another run.
 * The stream helpers work in binary blocks, and standard input goes through a temporary file made
 * by TempPath, which the caller has to delete. Failures come back as an empty string or false, not
 * as exceptions.
 */
#include "tools/ToolSupport.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vx::tool {

namespace {
// How long an operation runs before its bar appears; VX_PROGRESS_DELAY_MS
// changes it (0 shows every bar at once, for scripts that want them).
int DelayMs() {
  // Read once, on the first call, so later changes to the environment have no effect. Empty,
  // negative, over 60000 or trailing text, as in "250ms", falls back to 300.
  static const int d = [] {
    const char* e = std::getenv("VX_PROGRESS_DELAY_MS");
    if (!e || !*e) return 300;
    char* end = nullptr;
    long v = std::strtol(e, &end, 10);
    return *end || v < 0 || v > 60000 ? 300 : static_cast<int>(v);
  }();
  return d;
}
}  // namespace

TProgressBar::TProgressBar(const std::string& What) : FWhat(What), FTty(isatty(2) != 0) { Restart(); }

TProgressBar::~TProgressBar() { Done(); }

void TProgressBar::Restart() { FStart = std::chrono::steady_clock::now(); }

void TProgressBar::OnProgress(TObject*, int per) {
  if (!FTty) return;
  // The delay holds back just the first drawing; once the bar is shown, updates pass straight
  // through.
  if (!FShown && std::chrono::steady_clock::now() - FStart < std::chrono::milliseconds(DelayMs())) return;
  per = per < 0 ? 0 : per > 100 ? 100 : per;
  // Skips the terminal write when the whole per cent has not moved, as callers may report far more
  // often than that.
  if (FShown && per == FLast) return;
  FShown = true;
  FLast = per;
  const int filled = per * 30 / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", FWhat.c_str(), filled, "##############################", 30 - filled, "",
               per);
  std::fflush(stderr);
}

void TProgressBar::Done() {
  if (FShown) std::fprintf(stderr, "\n");
  FShown = false;
  // No per cent equals -1, so nothing is left over from the finished run. The start time is not
  // touched; call Restart to have the delay apply again.
  FLast = -1;
}

bool ParseColour(const std::string& v, TRGB& c) {
  static const struct {
    const char* name;
    uint8_t r, g, b;
  } kNames[] = {{"white", 255, 255, 255}, {"black", 0, 0, 0},       {"red", 255, 0, 0},
                {"green", 0, 128, 0},     {"lime", 0, 255, 0},      {"blue", 0, 0, 255},
                {"grey", 128, 128, 128},  {"gray", 128, 128, 128},  {"yellow", 255, 255, 0},
                {"cyan", 0, 255, 255},    {"magenta", 255, 0, 255}};
  std::string low;
  for (char ch : v) low += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const auto& n : kNames)
    if (low == n.name) {
      c = CreateRGB(n.r, n.g, n.b);
      return true;
    }
  unsigned r = 0, g = 0, b = 0;
  // Takes a character left after the third number. sscanf then returns 4 instead of 3, so "1,2,3x"
  // is refused. On success "#FF8000" gives 255, 128, 0; on failure c keeps its old value.
  char tail = 0;
  if (v.size() == 7 && v[0] == '#' && std::isxdigit(static_cast<unsigned char>(v[1])) &&
      std::sscanf(v.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3) {
    c = CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
    return true;
  }
  if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0])) &&
      std::sscanf(v.c_str(), "%u,%u,%u%c", &r, &g, &b, &tail) == 3 && r < 256 && g < 256 && b < 256) {
    c = CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
    return true;
  }
  return false;
}

std::string LowerExtension(const std::string& f) {
  const size_t dot = f.rfind('.');
  const size_t slash = f.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/file" has no extension, while
  // "a.b/file.PNG" gives ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = f.substr(dot);
  for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

std::string TempPath(const std::string& Ext) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vexora-XXXXXX" + Ext;
  // mkstemps rewrites the six X in place, so it needs a writable, terminated buffer and the length
  // of the suffix after them. It also creates the file, which stays behind once the descriptor is
  // closed.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const int fd = mkstemps(buf.data(), static_cast<int>(Ext.size()));
  if (fd < 0) return "";
  close(fd);
  return std::string(buf.data());
}

std::string StdinToTempFile(std::string& Why) {
  const std::string path = TempPath("");
  if (path.empty()) {
    Why = "cannot make a temporary file for standard input";
    return "";
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::remove(path.c_str());
    Why = "cannot make a temporary file for standard input";
    return "";
  }
  char buf[1 << 16];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) ok = false;
  if (std::ferror(stdin)) ok = false;
  // Buffered data may fail to reach the disk only at fclose, so its result counts as well. A
  // partial copy is removed and not returned.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    Why = "cannot read standard input";
    return "";
  }
  return path;
}

bool CopyFileToStdout(const std::string& Path) {
  FILE* in = std::fopen(Path.c_str(), "rb");
  if (!in) return false;
  char buf[1 << 16];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
    if (std::fwrite(buf, 1, n, stdout) != n) ok = false;
  std::fclose(in);
  // Flushing first makes sure that an error in the last buffered bytes is seen too.
  return std::fflush(stdout) == 0 && ok;
}

}  // namespace vx::tool
