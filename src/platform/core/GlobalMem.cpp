#include <vexora/platform/core/GlobalMem.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace vx {

namespace {
struct Block {
  unsigned locks = 0;
  size_t size = 0;
  unsigned char* data = nullptr;
};

// Handles are numbers looked up in a table, never addresses: a stale or
// foreign handle is simply unknown (0 / nullptr results) instead of a read
// of freed memory.
// One lock for the table: blocks are made and freed on any thread (video
// frames are read on several at once).
struct Table {
  std::mutex lock;
  std::unordered_map<HGLOBAL, Block> blocks;
  HGLOBAL next = 0x10;
};

// Never destroyed, so blocks freed from other static destructors stay valid;
// tests find leaks through GlobalBlocksAlive.
Table& Blocks() {
  static Table* t = new Table;
  return *t;
}

// Callers hold the table's lock.
Block* Get(HGLOBAL h) {
  if (h == 0) return nullptr;
  auto& m = Blocks().blocks;
  auto it = m.find(h);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

HGLOBAL GlobalAlloc(unsigned Flags, size_t Bytes) {
  void* p = (Flags & GMEM_ZEROINIT) ? std::calloc(Bytes ? Bytes : 1, 1) : std::malloc(Bytes ? Bytes : 1);
  if (!p) return 0;
  Table& t = Blocks();
  std::lock_guard<std::mutex> g(t.lock);
  HGLOBAL h = t.next;
  t.next += 0x10;
  try {
    t.blocks.emplace(h, Block{0, Bytes, static_cast<unsigned char*>(p)});
  } catch (const std::bad_alloc&) {
    std::free(p);
    return 0;
  }
  return h;
}

void* GlobalLock(HGLOBAL h) {
  std::lock_guard<std::mutex> g(Blocks().lock);
  Block* b = Get(h);
  if (!b) return nullptr;
  ++b->locks;
  return b->data;
}

bool GlobalUnlock(HGLOBAL h) {
  std::lock_guard<std::mutex> g(Blocks().lock);
  Block* b = Get(h);
  if (!b || b->locks == 0) return false;
  return --b->locks > 0;
}

size_t GlobalSize(HGLOBAL h) {
  std::lock_guard<std::mutex> g(Blocks().lock);
  Block* b = Get(h);
  return b ? b->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t Bytes, unsigned Flags) {
  std::lock_guard<std::mutex> g(Blocks().lock);
  Block* b = Get(h);
  if (!b) return 0;
  auto* p = static_cast<unsigned char*>(std::realloc(b->data, Bytes ? Bytes : 1));
  if (!p) return 0;
  if ((Flags & GMEM_ZEROINIT) && Bytes > b->size) std::memset(p + b->size, 0, Bytes - b->size);
  b->data = p;
  b->size = Bytes;
  return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  std::lock_guard<std::mutex> g(Blocks().lock);
  Block* b = Get(h);
  if (!b) return h;
  std::free(b->data);
  Blocks().blocks.erase(h);
  return 0;
}

size_t GlobalBlocksAlive() {
  std::lock_guard<std::mutex> g(Blocks().lock);
  return Blocks().blocks.size();
}

}  // namespace vx
