#pragma once
#include <string>
#include <vector>

namespace vx::tool {
// Entry point of the vexora tool; returns the process exit status
// (0 success, 1 a file could not be read or written, 2 bad command line).
int Main(int argc, char** argv);
// vexora proc (tools/ProcCommand.cpp).
int ProcMain(int argc, char** argv);
// vexora view FILE… (tools/ViewCommand.cpp); argv[0] is "view".
int ViewMain(int argc, char** argv);
// The grid, player and pager of `vexora view` (tools/MultiView.cpp).
bool MultiViewWanted(const std::vector<std::string>& Files, bool Thumbs);
int MultiViewMain(const std::vector<std::string>& Files, int W, int H, bool Thumbs, int ExitAfterMs);
// Frames or pages of a GIF, TIFF or AVI file (1 for single pictures and unreadable files).
int PictureFrames(const std::string& Name);
// vexora montage IN… OUT (tools/MontageCommand.cpp); argv[0] is "montage".
int MontageMain(int argc, char** argv);
}  // namespace vx::tool
