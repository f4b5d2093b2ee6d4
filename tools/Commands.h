#pragma once

namespace vx::tool {
// Entry point of the vexora tool; returns the process exit status
// (0 success, 1 a file could not be read or written, 2 bad command line).
int Main(int argc, char** argv);
// vexora proc (tools/ProcCommand.cpp).
int ProcMain(int argc, char** argv);
// vexora view FILE… (tools/ViewCommand.cpp); argv[0] is "view".
int ViewMain(int argc, char** argv);
// vexora draw IN OUT "OBJECT ..."... (tools/DrawCommand.cpp); argv[0] is "draw".
int DrawMain(int argc, char** argv);
// info and convert of .vxv and .dxf files (tools/VectCommand.cpp): true when it handled the command.
bool VectMain(int argc, char** argv, int& Status);
}  // namespace vx::tool
