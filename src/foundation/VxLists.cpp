/*
 * Keeps items of one fixed size as raw bytes in a single vector and finds item i at i × ItemSize.
 * Typed lists add range values on top and pass their items through the byte-level calls. Edits to
 * the items record vxlItems in the change set, while Clear empties that set and Assign takes over
 * the source's.
 */
#include <vexora/foundation/VxLists.h>

#include <cstring>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

TVXList::TVXList() { TVXList::Clear(); }

void TVXList::SetCount(int n) {
  if (n < 0) n = 0;
  FItems.resize(static_cast<size_t>(n) * static_cast<size_t>(FItemSize), 0);
  FCount = n;
  AddChange(vxlItems);
}

void TVXList::Delete(int i) {
  if (i < 0 || i >= FCount) return;
  size_t sz = static_cast<size_t>(FItemSize);
  auto first = FItems.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) * sz);
  FItems.erase(first, first + static_cast<ptrdiff_t>(sz));
  --FCount;
  AddChange(vxlItems);
}

void TVXList::Clear() {
  FCount = 0;
  FItems.clear();
  FItems.shrink_to_fit();
  // ItemSize is left alone, so a cleared list accepts the same kind of item again.
  FChanged = TVXListChanges();
}

void TVXList::Assign(const TVXList& Source) {
  if (&Source == this) return;
  FCount = Source.FCount;
  // The item size travels with the bytes, since the offsets would be wrong otherwise. Typed lists
  // check it before coming here.
  FItemSize = Source.FItemSize;
  FChanged = Source.FChanged;
  FItems = Source.FItems;
}

int TVXList::AddItem(const void* p) {
  // p may point into this list; growing can move the items.
  const auto* b = static_cast<const uint8_t*>(p);
  std::vector<uint8_t> item(b, b + FItemSize);
  SetCount(FCount + 1);
  // The address is looked up after SetCount, which may have moved the items.
  if (FItemSize > 0) std::memcpy(BaseGetItem(FCount - 1), item.data(), item.size());
  AddChange(vxlItems);
  return FCount - 1;
}

void TVXList::InsertItem(int i, const void* p) {
  if (i < 0) return;
  if (i >= FCount) {
    AddItem(p);
    return;
  }
  size_t sz = static_cast<size_t>(FItemSize);
  const auto* b = static_cast<const uint8_t*>(p);
  std::vector<uint8_t> item(b, b + sz);  // p may point into this list
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) * sz), item.begin(), item.end());
  ++FCount;
  AddChange(vxlItems);
}

int TVXList::IndexOfItem(const void* p) const {
  // Comparison is by bytes, so in a list of doubles 0.0 does not find -0.0. With item size 0 every
  // item matches, and a non-empty list returns 0.
  size_t sz = static_cast<size_t>(FItemSize);
  for (int i = 0; i < FCount; ++i)
    if (sz == 0 || std::memcmp(FItems.data() + static_cast<size_t>(i) * sz, p, sz) == 0) return i;
  return -1;
}

void* TVXList::BaseGetItem(int i) {
  if (i < 0 || i >= FCount) return nullptr;
  return FItems.data() + static_cast<size_t>(i) * static_cast<size_t>(FItemSize);
}

const void* TVXList::BaseGetItem(int i) const { return const_cast<TVXList*>(this)->BaseGetItem(i); }

void TVXList::BaseSetItem(int i, const void* p) {
  if (i < 0 || i >= FCount) return;
  // memmove, because p may point at this very item or overlap it.
  if (FItemSize > 0) std::memmove(BaseGetItem(i), p, static_cast<size_t>(FItemSize));
  AddChange(vxlItems);
}

template <class T>
void TVXValueList<T>::Assign(const TVXList& Source) {
  if (&Source == this) return;
  // A typed list reads and writes sizeof(T) bytes per item; a source with
  // another item size would make that overrun.
  if (Source.ItemSize() != static_cast<int>(sizeof(T)))
    throw EConvertError("Cannot assign a " + Source.ClassName() + " to a " + ClassName());
  TVXList::Assign(Source);
  // A source of another kind but equal item size passes the check above. Its items are copied, and
  // this list keeps its own range values.
  if (const auto* s = dynamic_cast<const TVXValueList<T>*>(&Source)) {
    FRangeMin = s->FRangeMin;
    FRangeMax = s->FRangeMax;
    FRangeStep = s->FRangeStep;
    FCurrentValue = s->FCurrentValue;
  }
}

template <class T>
T TVXValueList<T>::GetItem(int i) const {
  // Starts from zero, which is what an index out of range returns.
  T v{};
  if (const void* p = BaseGetItem(i)) std::memcpy(&v, p, sizeof(T));
  return v;
}

// The template bodies above are visible only in this unit, so both item types declared extern in
// the header are instantiated here. Another item type needs its own line.
template class TVXValueList<double>;
template class TVXValueList<int32_t>;

}  // namespace vx
