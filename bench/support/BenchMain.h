// The main() of the side-by-side benchmarks: without --benchmark_* flags it
// prints the table of our figures beside the peers'; with them it runs the
// Google Benchmark cases.
#pragma once
#include <benchmark/benchmark.h>

#include <cstring>

namespace vxbench {

inline int TableOrBenchmarkMain(int argc, char** argv, void (*Table)()) {
  bool gb = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark", 11) == 0) gb = true;
  if (!gb) {
    Table();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vxbench
