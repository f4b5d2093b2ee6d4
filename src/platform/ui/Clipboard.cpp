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

bool TClipboard::HasFormat(unsigned Format) const { return GetAsHandle(Format) != 0; }

}  // namespace vx
