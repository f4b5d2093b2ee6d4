// Movable global memory blocks, as the clipboard and device-independent
// bitmap hand-overs use them: allocate, lock to get the address, unlock,
// query the size, reallocate, free. A handle is opaque; 0 is no block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {

using HGLOBAL = uintptr_t;

constexpr unsigned GMEM_FIXED = 0x0000;
constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;
constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Returns 0 when the block cannot be allocated (no exception).
HGLOBAL GlobalAlloc(unsigned Flags, size_t Bytes);
// Address of the block's bytes; increments the lock count. nullptr for 0.
void* GlobalLock(HGLOBAL h);
// Decrements the lock count; returns true while the block stays locked.
bool GlobalUnlock(HGLOBAL h);
size_t GlobalSize(HGLOBAL h);
// Resizes the block keeping its bytes (new bytes zero with GMEM_ZEROINIT); 0 on failure, the old block stays.
HGLOBAL GlobalReAlloc(HGLOBAL h, size_t Bytes, unsigned Flags);
// Frees the block; returns 0 on success (h on failure).
HGLOBAL GlobalFree(HGLOBAL h);
// Number of blocks alive, for leak checks in tests.
size_t GlobalBlocksAlive();

}  // namespace vx
