// Form descriptions: writing a form of every registered component and
// reading it back into live components (parse, checks against the registry,
// components made and their properties set), side by side in one run with
// Python's json module parsing and writing the same text (timed inside
// Python around json.loads and json.dumps alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "prim_bench_util.h"
#include "support/BenchMain.h"
#include <vexora/design/FormFile.h>
#include <vexora/design/VxRegCtrl.h>
#include <vexora/platform/core/ClassRegistry.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Controls.h>
#include <vexora/platform/ui/Forms.h>

namespace {

using namespace vx;

// FormText and MakeInCode both loop with this count, so the form read from text and the one made
// in code hold the same number of components.
constexpr int kCopies = 20;  // of each registered class

// A form with kCopies of every class, each with one changed value.
const std::string& FormText() {
  // Built on the first call and kept for the rest of the run, so a caller that touches FormText
  // before its timed loop keeps this work out of the figures.
  static const std::string text = [] {
    SelectBackend("headless");
    // Registration is done just when the registry is still empty, so classes registered earlier
    // are not registered a second time.
    if (RegisteredComponents().empty()) Register();
    TForm f(nullptr);
    f.SetName("Bench");
    int n = 0;
    for (int k = 0; k < kCopies; ++k)
      for (const TRegisteredComponent& e : RegisteredComponents()) {
        TComponent* c = e.Class->Create(&f);
        // The number runs on over classes and copies (C1, C2, C3 and so on), so no two components
        // on the form share a name.
        c->SetName("C" + std::to_string(++n));
        // Components that are not controls have no parent or bounds to set. The position wraps:
        // component 650 goes to left 50, top 250.
        if (auto* ctl = dynamic_cast<TControl*>(c)) {
          ctl->SetParent(&f);
          ctl->SetBounds(n % 600, n % 400, 50, 40);
        }
        // Flips the first boolean property that has a default, then stops, so the text carries a
        // value that differs from the default. A class without such a property stays as created.
        for (const TPropInfo& p : e.Class->Properties)
          if (p.Kind == pkBoolean && p.Default && p.Name != "Visible" && p.Name != "ShowVideo") {
            p.Set(c, !std::get<bool>(*p.Default));
            break;
          }
      }
    return design::FormToText(&f);
  }();
  return text;
}

// The form is new on each call, so its construction and the destruction of its components count as
// part of the read time.
void ReadForm() {
  TForm f(nullptr);
  design::FormFromText(FormText(), "bench.json", &f);
  benchmark::DoNotOptimize(f.ComponentCount());
}

// Holds a form filled once from the text, so that WriteForm times the writing and not the reading
// before it.
struct TWritten {
  TForm Form{nullptr};
  TWritten() { design::FormFromText(FormText(), "bench.json", &Form); }
};

void WriteForm(TWritten& w) { benchmark::DoNotOptimize(design::FormToText(&w.Form).size()); }

// The same components made in code, for the cost of making them alone.
void MakeInCode() {
  // Repeats the loop of FormText without the changed property; keep the two alike, or the ratio
  // compares different components. The registry must already be filled, which calling FormText
  // first takes care of.
  TForm f(nullptr);
  int n = 0;
  for (int k = 0; k < kCopies; ++k)
    for (const TRegisteredComponent& e : RegisteredComponents()) {
      TComponent* c = e.Class->Create(&f);
      c->SetName("C" + std::to_string(++n));
      if (auto* ctl = dynamic_cast<TControl*>(c)) {
        ctl->SetParent(&f);
        ctl->SetBounds(n % 600, n % 400, 50, 40);
      }
    }
  benchmark::DoNotOptimize(f.ComponentCount());
}

void ParseOnly() { benchmark::DoNotOptimize(nlohmann::ordered_json::parse(FormText()).size()); }

void BM_ReadForm(benchmark::State& st) {
  // Builds the text before the timed loop starts.
  FormText();
  for (auto _ : st) ReadForm();
}
BENCHMARK(BM_ReadForm)->Unit(benchmark::kMillisecond);

void BM_WriteForm(benchmark::State& st) {
  FormText();
  TWritten w;
  for (auto _ : st) WriteForm(w);
}
BENCHMARK(BM_WriteForm)->Unit(benchmark::kMillisecond);

// Prints the fastest of 20 runs in seconds, loads first and dumps second, the order in which Table
// reads them back.
const char* kPeer = R"(
import json, sys, time
text = open(sys.argv[1]).read()
def best(f, n=20):
  t = 1e30
  for _ in range(n):
    s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
  return t
doc = json.loads(text)
print(best(lambda: json.loads(text)), best(lambda: json.dumps(doc, indent=2)))
)";

void Table() {
  std::printf("machine: %s\n", vxbench::Machine().c_str());
  const std::string& text = FormText();
  auto dir = vxbench::Scratch("design");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Python opens it.
  std::ofstream(dir / "form.json") << text;
  std::ofstream(dir / "peer.py") << kPeer;
  double read = vxbench::Best(20, ReadForm);
  TWritten w;
  double write = vxbench::Best(20, [&] { WriteForm(w); });
  double parse = vxbench::Best(20, ParseOnly);
  double code = vxbench::Best(20, MakeInCode);
  std::string out = vxbench::Capture("/usr/bin/python3 " + (dir / "peer.py").string() + " " +
                                     (dir / "form.json").string() + " 2>/dev/null");
  // Both stay 0 when Python prints nothing, and the test of pyLoad further down then reports it as
  // not available.
  double pyLoad = 0, pyDump = 0;
  std::istringstream(out) >> pyLoad >> pyDump;
  std::printf("\nform of %zu components (%d of each of %zu classes), %zu bytes of JSON\n",
              RegisteredComponents().size() * kCopies, kCopies, RegisteredComponents().size(), text.size());
  std::printf("%-48s %10s\n", "", "ms");
  std::printf("%-48s %10.3f\n", "ours: read into live components", read * 1e3);
  std::printf("%-48s %10.3f\n", "ours: the JSON parse alone (nlohmann)", parse * 1e3);
  // Here the ratio is the part of the read time that making the components takes: 2 ms in code
  // against 4 ms for the read gives 0.50.
  std::printf("%-48s %10.3f   ratio %.2f\n", "the same components made in code, no file", code * 1e3, code / read);
  std::printf("%-48s %10.3f\n", "ours: write from live components", write * 1e3);
  if (pyLoad > 0) {
    std::printf("%-48s %10.3f   ratio %.2f\n", "python json.loads (text to dicts only)", pyLoad * 1e3, pyLoad / read);
    std::printf("%-48s %10.3f   ratio %.2f\n", "python json.dumps (dicts to text only)", pyDump * 1e3, pyDump / write);
  } else {
    std::printf("python: not available\n");
  }
  std::printf("\nratio = peer time / our time (above 1: we are faster)\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) { return vxbench::TableOrBenchmarkMain(argc, argv, Table); }
