/*
 * Chooses the process-wide backend from a table of factories that other components fill by name,
 * with headless built in. Backend() chooses on first use from VX_BACKEND and DISPLAY, and falls
 * back to headless when the wanted factory is absent or returns null. The window class strings are
 * kept here for backends to read when they create windows.
 */
#include <vexora/platform/ui/Backend.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vx {

namespace {
std::unique_ptr<TBackend>& Current() {
  static std::unique_ptr<TBackend> b;
  return b;
}

struct TFactoryEntry {
  TBackendFactory Make;
  TBackendProbe Probe;
};
// A function-local static is built on first use, so registration from another file's static
// initializer works whatever the initialization order.
std::map<std::string, TFactoryEntry>& Factories() {
  static std::map<std::string, TFactoryEntry> f;
  return f;
}
}  // namespace

void RegisterBackendFactory(const std::string& Name, TBackendFactory Factory, TBackendProbe Probe) {
  Factories()[Name] = TFactoryEntry{Factory, Probe};
}

namespace {
std::string& ClassNameSlot() {
  static std::string s;
  return s;
}
std::string& ClassClassSlot() {
  static std::string s;
  return s;
}
}  // namespace

void SetWindowClass(const std::string& Name, const std::string& Class) {
  ClassNameSlot() = Name;
  ClassClassSlot() = Class;
}
const std::string& WindowClassName() { return ClassNameSlot(); }
const std::string& WindowClassClass() { return ClassClassSlot(); }

bool SelectBackend(const std::string& Name) {
  if (Name == "headless") {
    Current() = std::make_unique<THeadlessBackend>();
    return true;
  }
  auto it = Factories().find(Name);
  if (it == Factories().end() || !it->second.Make) return false;
  auto x = it->second.Make();
  // Current() is left alone unless the factory delivers an object.
  if (!x) return false;
  Current() = std::move(x);
  return true;
}

bool DisplayAvailable() {
  auto it = Factories().find("x11");
  return it != Factories().end() && it->second.Probe && it->second.Probe();
}

TBackend& Backend() {
  auto& b = Current();
  if (!b) {
    const char* env = std::getenv("VX_BACKEND");
    std::string want = env ? env : "";
    if (want == "headless" || !SelectBackend(want.empty() && std::getenv("DISPLAY") ? "x11" : want))
      b = std::make_unique<THeadlessBackend>();
  }
  return *b;
}

}  // namespace vx
