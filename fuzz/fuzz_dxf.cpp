// Feeds arbitrary text to the DXF import, fitted into a small bitmap and a
// large one.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vexora/vect/DxfImport.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx;
  std::string text(reinterpret_cast<const char*>(data), size);
  TVXVObject t;
  for (int side : {1, 4000}) {
    TDXFImport out;
    algo::ImportDXFText(text, side, side, t, out);
  }
  return 0;
}
