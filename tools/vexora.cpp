// vexora: the command-line face of the library.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/Commands.h"

int main(int argc, char** argv) { return vx::tool::Main(argc, argv); }
