/*
 * Wraps dlopen, dlsym and dlclose around one owned handle; loading first releases the previous
 * library, so pointers from Symbol should not outlive the library they came from.
 */
#include <vexora/platform/core/DynLib.h>

#include <dlfcn.h>

namespace vx {

bool TDynLib::Load(const std::string& name) {
  Unload();
  handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load library";
  }
  return handle_ != nullptr;
}

void TDynLib::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* TDynLib::Symbol(const std::string& name) const {
  if (!handle_) return nullptr;
  return ::dlsym(handle_, name.c_str());
}

}  // namespace vx
