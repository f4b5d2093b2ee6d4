// Feeds arbitrary bytes to the VXV block reader; a block that reads is
// written again and read back, so the writer sees every shape the reader
// can produce.
#include <cstddef>
#include <cstdint>

#include <vexora/platform/core/Streams.h>
#include <vexora/vect/VxvStream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx;
  TReadOnlyMemoryStream s(data, size);
  TVXVBlock b;
  try {
    algo::ReadVXVBlock(&s, b);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  std::vector<std::pair<const TBitmap*, int32_t>> slots;
  for (const auto& slot : b.Slots) slots.emplace_back(slot.Bitmap.get(), slot.Count);
  // Rebuild the child counts of the depth-first list.
  std::vector<TVXVWriteItem> items;
  for (const auto& o : b.Objects) {
    items.push_back(TVXVWriteItem{&o.Record, 0});
    if (o.Parent >= 0) ++items[static_cast<size_t>(o.Parent)].ChildCount;
  }
  TMemoryStream out;
  algo::WriteVXVBlock(&out, b.Scale, slots, items, static_cast<int32_t>(items.size()));
  out.SetPosition(0);
  TVXVBlock again;
  algo::ReadVXVBlock(&out, again);  // must not throw: what we write, we read
  if (again.Objects.size() != b.Objects.size()) __builtin_trap();
  return 0;
}
