// An in-process clipboard. It carries blocks of global memory by format;
// the image format is the packed device-independent bitmap (header,
// palette, bottom-up rows). Open fails while it is already open, as the
// system clipboard does when another window holds it; tests can make every
// open fail. A block handed over with SetAsHandle belongs to the clipboard.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include <vexora/platform/core/GlobalMem.h>

namespace vx {

constexpr unsigned cfText = 1;
constexpr unsigned cfDIB = 8;

class TClipboard {
 public:
  ~TClipboard();
  bool Open();
  void Close();
  bool IsOpen() const { return FOpen; }
  // Frees every block. Needs the clipboard open (else false).
  bool Clear();
  // Hands Block over (freed on the next Clear, or right away when not open).
  bool SetAsHandle(unsigned Format, HGLOBAL Block);
  // The clipboard's own block (do not free); 0 when the format is absent.
  HGLOBAL GetAsHandle(unsigned Format) const;
  bool HasFormat(unsigned Format) const;
  // Text as UTF-8 (the cfText block, NUL-terminated). SetAsText replaces
  // the whole content and fails while the clipboard is held elsewhere.
  bool SetAsText(const std::string& Text);
  // Empty when there is no text.
  std::string AsText() const;
  // Test hook: every Open fails while set.
  void SetOpenBlocked(bool v) { FBlocked = v; }

 private:
  std::map<unsigned, HGLOBAL> FBlocks;
  bool FOpen = false;
  bool FBlocked = false;
};

TClipboard& Clipboard();

}  // namespace vx
