/*
 * Emulates movable global memory on top of the C heap. A handle is the address of a small Block
 * header that points to separately allocated data, so GlobalReAlloc can move the data while the
 * handle stays the same. Get checks the header's mark before the other calls use it.
 */
#include "platform/GlobalMem.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vx {

namespace {
struct Block {
  uint32_t magic;
  unsigned locks;
  size_t size;
  unsigned char* data;
};
constexpr uint32_t kMagic = 0x564D4742;  // marks live blocks
size_t gAlive = 0;

Block* Get(HGLOBAL h) {
  auto* b = reinterpret_cast<Block*>(h);
  return (b && b->magic == kMagic) ? b : nullptr;
}
}  // namespace

HGLOBAL GlobalAlloc(unsigned Flags, size_t Bytes) {
  auto* b = new (std::nothrow) Block{kMagic, 0, Bytes, nullptr};
  if (!b) return 0;
  // Zero bytes still allocate one, so a null pointer can only mean failure; size keeps the
  // requested 0.
  b->data = static_cast<unsigned char*>((Flags & GMEM_ZEROINIT) ? std::calloc(Bytes ? Bytes : 1, 1)
                                                                 : std::malloc(Bytes ? Bytes : 1));
  if (!b->data) {
    delete b;
    return 0;
  }
  ++gAlive;
  return reinterpret_cast<HGLOBAL>(b);
}

void* GlobalLock(HGLOBAL h) {
  Block* b = Get(h);
  if (!b) return nullptr;
  ++b->locks;
  return b->data;
}

bool GlobalUnlock(HGLOBAL h) {
  Block* b = Get(h);
  if (!b || b->locks == 0) return false;
  // True means still locked: after two locks, the first unlock returns true and the second false.
  return --b->locks > 0;
}

size_t GlobalSize(HGLOBAL h) {
  Block* b = Get(h);
  return b ? b->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t Bytes, unsigned Flags) {
  Block* b = Get(h);
  if (!b) return 0;
  auto* p = static_cast<unsigned char*>(std::realloc(b->data, Bytes ? Bytes : 1));
  if (!p) return 0;
  // Only the grown tail is cleared: from 10 to 16 bytes, bytes 10 to 15.
  if ((Flags & GMEM_ZEROINIT) && Bytes > b->size) std::memset(p + b->size, 0, Bytes - b->size);
  b->data = p;
  b->size = Bytes;
  return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block* b = Get(h);
  if (!b) return h;
  std::free(b->data);
  b->magic = 0;
  delete b;
  --gAlive;
  return 0;
}

size_t GlobalBlocksAlive() { return gAlive; }

}  // namespace vx
