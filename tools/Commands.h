#pragma once
#include <string>
#include <vector>

#include <string>

namespace vx::tool {
// Entry point of the vexora tool; returns the process exit status
// (0 success, 1 a file could not be read or written, 2 bad command line).
int Main(int argc, char** argv);

// A bad command line, thrown by any subcommand: the dispatcher prints the
// message and a pointer to the subcommand's --help, and exits with 2.
struct UsageError {
  std::string msg;
};

// Subcommand entry points: argv[0] is the subcommand's name, its options follow.
int InfoMain(int argc, char** argv);
int ConvertMain(int argc, char** argv);
int FormatsMain(int argc, char** argv);
int TestPatternMain(int argc, char** argv);
int SelfCheckMain(int argc, char** argv);
int ProcMain(int argc, char** argv);  // tools/ProcCommand.cpp
int ViewMain(int argc, char** argv);  // tools/ViewCommand.cpp
int HistMain(int argc, char** argv);  // tools/HistCommand.cpp
// The grid, player and pager of `vexora view` (tools/MultiView.cpp).
bool MultiViewWanted(const std::vector<std::string>& Files, bool Thumbs);
int MultiViewMain(const std::vector<std::string>& Files, int W, int H, bool Thumbs, int ExitAfterMs);
// Frames or pages of a GIF, TIFF or AVI file (1 for single pictures and unreadable files).
int PictureFrames(const std::string& Name);
int MontageMain(int argc, char** argv);  // tools/MontageCommand.cpp
int DrawMain(int argc, char** argv);  // tools/DrawCommand.cpp
int ScanMain(int argc, char** argv);  // tools/ScanCommand.cpp
// info and convert of .vxv and .dxf files (tools/VectCommand.cpp): true when it handled the command.
bool VectMain(int argc, char** argv, int& Status);
int GalleryMain(int argc, char** argv);  // tools/GalleryCommand.cpp
int FormMain(int argc, char** argv);  // tools/FormCommand.cpp
int CaptureMain(int argc, char** argv);  // tools/CaptureCommand.cpp
// Removes "--threads N" wherever it stands and sets the library's thread count;
// empty after a message for a bad value (tools/ThreadsOption.cpp).
std::vector<char*> TakeThreads(int argc, char** argv);
}  // namespace vx::tool
