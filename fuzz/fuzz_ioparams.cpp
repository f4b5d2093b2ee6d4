// Stored parameter records from outside: loading must neither crash nor
// allocate beyond the input, and what loads must store again consistently.
#include <cstdint>
#include <cstdlib>

#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Streams.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TReadOnlyMemoryStream in(data, size);
  vx::TIOParamsVals p;
  p.LoadFromStream(&in);
  if (p.ColorMap.size() != static_cast<size_t>(p.ColorMapCount)) std::abort();
  if (p.ColorMap.size() * 3 > size) std::abort();
  (void)p.GetFileTypeStr();
  vx::TMemoryStream out;
  p.SaveToStream(&out);
  out.SetPosition(0);
  vx::TIOParamsVals q;
  if (!q.LoadFromStream(&out) || q.ColorMapCount != p.ColorMapCount || q.FileName != p.FileName) std::abort();
  return 0;
}
