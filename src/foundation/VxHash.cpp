/*
 * Stores keys directly in their slots until two of them collide, then moves that slot's keys into
 * a chain of pool nodes. The slot state decides how the slot value is read, as a key or as a node
 * index, so both are always changed together. There is no removal, so node indices stay valid.
 */
#include <vexora/foundation/VxHash.h>

namespace vx {

THash1::THash1(int bits) {
  FBits = bits < 0 ? 0 : (bits > 30 ? 30 : bits);
  size_t slots = size_t(1) << FBits;
  // With bits = 3 there are 8 slots and the mask is 7, so keys 5 and 13 both land in slot 5.
  FMask = static_cast<uint32_t>(slots - 1);
  FSlots.assign(slots, 0);
  FStates.assign(slots, hsEmpty);
}

size_t THash1::NewNode(uint32_t key) {
  FNodes.push_back(Node{key, kNone});
  return FNodes.size() - 1;
}

bool THash1::Insert(uint32_t key) {
  size_t h = HashFunc(key);
  switch (FStates[h]) {
    case hsEmpty:
      FSlots[h] = key;
      FStates[h] = hsKey;
      break;
    case hsKey: {
      uint32_t old = static_cast<uint32_t>(FSlots[h]);
      if (old == key) return false;
      size_t first = NewNode(old);
      FNodes[first].Next = NewNode(key);
      FSlots[h] = first;
      FStates[h] = hsChain;
      break;
    }
    default: {
      size_t n = FSlots[h];
      for (;;) {
        if (FNodes[n].Key == key) return false;
        if (FNodes[n].Next == kNone) break;
        n = FNodes[n].Next;
      }
      // Appending can move the node pool, so the new index is taken first and the link is written
      // through a fresh lookup.
      size_t added = NewNode(key);
      FNodes[n].Next = added;
      break;
    }
  }
  ++FKeyCount;
  return true;
}

bool THash1::KeyPresent(uint32_t key) const {
  size_t h = HashFunc(key);
  switch (FStates[h]) {
    case hsKey:
      return static_cast<uint32_t>(FSlots[h]) == key;
    case hsChain:
      for (size_t n = FSlots[h]; n != kNone; n = FNodes[n].Next)
        if (FNodes[n].Key == key) return true;
      return false;
    default:
      return false;
  }
}

std::vector<uint32_t> THash1::SlotKeys(size_t slot) const {
  std::vector<uint32_t> r;
  if (slot >= FStates.size()) return r;
  if (FStates[slot] == hsKey) r.push_back(static_cast<uint32_t>(FSlots[slot]));
  if (FStates[slot] == hsChain)
    for (size_t n = FSlots[slot]; n != kNone; n = FNodes[n].Next) r.push_back(FNodes[n].Key);
  return r;
}

}  // namespace vx
