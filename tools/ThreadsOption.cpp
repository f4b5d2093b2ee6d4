// The --threads option of every subcommand: how many threads the pixel
// loops use (1: all work on the main thread).
#include <vexora/platform/core/ThreadPool.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"

namespace vx::tool {

std::vector<char*> TakeThreads(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string s = argv[i];
    std::string v;
    if (i > 0 && s == "--threads") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vexora: --threads needs a value\n");
        return {};
      }
      v = argv[++i];
    } else if (i > 0 && s.rfind("--threads=", 0) == 0) {
      v = s.substr(10);
    } else {
      rest.push_back(argv[i]);
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < 1 || n > 256) {
      std::fprintf(stderr, "vexora: --threads must be a number from 1 to 256, not '%s'\n", v.c_str());
      return {};
    }
    VXSetThreads(static_cast<int>(n));
  }
  rest.push_back(nullptr);  // argv[argc] stays a null pointer
  return rest;
}

}  // namespace vx::tool
