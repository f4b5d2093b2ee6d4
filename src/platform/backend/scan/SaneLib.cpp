#include <vexora/platform/backend/scan/SaneLib.h>

namespace vx {

namespace {
const char* const kNames[] = {"libsane.so.1", "libsane.so"};
}

bool TSaneLib::Resolve() {
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(FLib.Symbol(name));
    return fn != nullptr;
  };
  return get(init, "sane_init") && get(exit, "sane_exit") && get(get_devices, "sane_get_devices") &&
         get(open, "sane_open") && get(close, "sane_close") &&
         get(get_option_descriptor, "sane_get_option_descriptor") && get(control_option, "sane_control_option") &&
         get(get_parameters, "sane_get_parameters") && get(start, "sane_start") && get(read, "sane_read") &&
         get(cancel, "sane_cancel");
}

bool TSaneLib::Open() {
  if (FOpen) return true;
  if (!FInit) {
    // libsane is started once for the process and left running: its loader
    // keeps the backends' state, and not every backend expects to be
    // stopped, unloaded and started again (devices are released by
    // sane_close).
    bool loaded = false;
    for (const char* n : kNames)
      if ((loaded = FLib.Load(n))) break;
    if (!loaded) return false;
    if (!Resolve()) {
      FLib.Unload();
      return false;
    }
    SANE_Int version = 0;
    if (init(&version, nullptr) != SANE_STATUS_GOOD) {
      FLib.Unload();
      return false;
    }
    FInit = true;
  }
  FOpen = true;
  return true;
}

void TSaneLib::Close() { FOpen = false; }

bool SaneLibraryPresent() {
  static const bool present = [] {
    for (const char* n : kNames) {
      TDynLib l;
      if (l.Load(n) && l.Symbol("sane_init")) return true;
    }
    return false;
  }();
  return present;
}

}  // namespace vx
