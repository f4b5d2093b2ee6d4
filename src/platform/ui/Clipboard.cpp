/*
 * Keeps one block of global memory per format in a process-wide object. Writers call Open, Clear,
 * SetAsHandle and Close in that order, as SetAsText does; readers go straight to GetAsHandle and
 * need no Open.
 */
#include <vexora/platform/ui/Clipboard.h>

#include <cstring>
#include <vector>

#include <vexora/platform/ui/Backend.h>

namespace vx {

TClipboard& Clipboard() {
  static TClipboard c;
  return c;
}

TClipboard::~TClipboard() {
  for (auto& [f, h] : FBlocks) GlobalFree(h);
}

bool TClipboard::Open() {
  if (FOpen || FBlocked) return false;
  FOpen = true;
  return true;
}

void TClipboard::Close() { FOpen = false; }

bool TClipboard::Clear() {
  if (!FOpen) return false;
  for (auto& [f, h] : FBlocks) GlobalFree(h);
  FBlocks.clear();
  return true;
}

// Ownership passes to the clipboard even on failure, so a caller must not free Block after this
// call, whatever it returns.
bool TClipboard::SetAsHandle(unsigned Format, HGLOBAL Block) {
  if (!FOpen) {
    GlobalFree(Block);
    return false;
  }
  auto it = FBlocks.find(Format);
  if (it != FBlocks.end()) GlobalFree(it->second);
  FBlocks[Format] = Block;
  if (Format == cfDIB && Block) {
    // Other programs see the picture too where the window system has a clipboard.
    size_t n = GlobalSize(Block);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(Block));
    // The bytes are copied out so that the block is unlocked again before the backend runs.
    if (p) {
      std::vector<uint8_t> copy(p, p + n);
      GlobalUnlock(Block);
      Backend().OfferClipboard(copy);
    }
  }
  return true;
}

HGLOBAL TClipboard::GetAsHandle(unsigned Format) const {
  auto it = FBlocks.find(Format);
  return it == FBlocks.end() ? 0 : it->second;
}

bool TClipboard::SetAsText(const std::string& Text) {
  if (!Open()) return false;
  Clear();
  // One byte more than the text for the NUL: GHND memory comes zeroed, so copying abc into 4 bytes
  // leaves it terminated.
  HGLOBAL h = GlobalAlloc(GHND, Text.size() + 1);
  bool ok = false;
  if (h) {
    if (void* p = GlobalLock(h)) {
      std::memcpy(p, Text.data(), Text.size());
      GlobalUnlock(h);
      ok = SetAsHandle(cfText, h);
    } else {
      GlobalFree(h);
    }
  }
  Close();
  return ok;
}

std::string TClipboard::AsText() const {
  HGLOBAL h = GetAsHandle(cfText);
  if (!h) return {};
  size_t n = GlobalSize(h);
  const auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  // The block's own size bounds the text, whatever its terminator.
  std::string s(p, strnlen(p, n));
  GlobalUnlock(h);
  return s;
}

bool TClipboard::HasFormat(unsigned Format) const { return GetAsHandle(Format) != 0; }

}  // namespace vx
