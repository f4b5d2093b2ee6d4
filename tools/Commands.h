#pragma once

namespace vx::tool {
// Entry point of the vexora tool; returns the process exit status
// (0 success, 1 a file could not be read or written, 2 bad command line).
int Main(int argc, char** argv);
// vexora proc (tools/ProcCommand.cpp).
int ProcMain(int argc, char** argv);
// vexora view FILE… (tools/ViewCommand.cpp); argv[0] is "view".
int ViewMain(int argc, char** argv);
// vexora scan (tools/ScanCommand.cpp); argv[0] is "scan".
int ScanMain(int argc, char** argv);
}  // namespace vx::tool
