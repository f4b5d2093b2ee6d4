// Loads the design-time plug-in the way a form designer does and reports
// what its Register put on the palette: one line "PAGE<TAB>CLASS" per
// registration in order, then "made CLASS" for each factory whose instance
// has that class and that owner. Everything made is freed by its owner
// before the plug-in is unloaded. Exit status 0 only if every step worked.
#include <dlfcn.h>

#include <cstdio>
#include <memory>

#include <vexora/platform/core/ClassRegistry.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vx_design_host PLUGIN.so\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  auto reg = reinterpret_cast<void (*)()>(dlsym(lib, "Register"));
  if (!reg) {
    std::fprintf(stderr, "no Register entry point\n");
    return 1;
  }
  reg();
  int status = 0;
  {
    auto owner = std::make_unique<vx::TComponent>(nullptr);
    for (const vx::TRegisteredComponent& e : vx::RegisteredComponents())
      std::printf("%s\t%s\n", e.Page.c_str(), e.Class->ClassName.c_str());
    for (const vx::TRegisteredComponent& e : vx::RegisteredComponents()) {
      vx::TComponent* c = e.Class->Create(owner.get());
      if (c && c->ClassName() == e.Class->ClassName && c->Owner() == owner.get()) {
        std::printf("made %s\n", c->ClassName().c_str());
      } else {
        std::printf("wrong instance for %s\n", e.Class->ClassName.c_str());
        status = 1;
      }
    }
    if (owner->ComponentCount() != static_cast<int>(vx::RegisteredComponents().size())) status = 1;
  }
  vx::UnregisterAllComponents();
  dlclose(lib);
  return status;
}
