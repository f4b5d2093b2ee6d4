// A set of 32-bit keys in a table of 2^bits slots, hashed by the low bits.
// A slot is empty, holds one key, or heads a chain of nodes (in insertion
// order). Chains are indices into a node pool, so a slot is wide enough on
// any platform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/platform/core/Classes.h>

namespace vx {

class THash1 : public TObject {
 public:
  // Slot states.
  static constexpr uint8_t hsEmpty = 0, hsKey = 1, hsChain = 2;

  // 2^bits slots; bits is clamped to 0..30.
  explicit THash1(int bits);
  std::string ClassName() const override { return "THash1"; }

  uint32_t HashFunc(uint32_t key) const { return key & FMask; }
  // false when the key is already present.
  bool Insert(uint32_t key);
  bool KeyPresent(uint32_t key) const;

  int Bits() const { return FBits; }
  size_t SlotCount() const { return FStates.size(); }
  size_t KeyCount() const { return FKeyCount; }
  uint8_t SlotState(size_t slot) const { return slot < FStates.size() ? FStates[slot] : hsEmpty; }
  // The keys of a slot in chain order (empty for an empty slot).
  std::vector<uint32_t> SlotKeys(size_t slot) const;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  struct Node {
    uint32_t Key;
    size_t Next;
  };
  size_t NewNode(uint32_t key);

  int FBits = 0;
  uint32_t FMask = 0;
  // hsKey: the key itself; hsChain: index of the first node.
  std::vector<size_t> FSlots;
  std::vector<uint8_t> FStates;
  std::vector<Node> FNodes;
  size_t FKeyCount = 0;
};

}  // namespace vx
