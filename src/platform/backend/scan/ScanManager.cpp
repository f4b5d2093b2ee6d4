/*
 * Chooses a source manager from process-wide settings and environment variables, and pairs its
 * entry function with memory functions that suit it. Load first drops whatever was held, then
 * settles the kind and sets the entry. An external library starts on plain heap blocks, while the
 * in-process managers stay on global memory. QueryMemory may later swap in the library's own
 * functions, and the next Load or Unload discards that choice.
 */
#include <vexora/platform/backend/scan/ScanManager.h>

#include <cstdlib>
#include <cstring>

#include <vexora/platform/backend/scan/FakeTwain.h>
#include <vexora/platform/backend/scan/SaneTwain.h>
#include <vexora/platform/core/GlobalMem.h>

namespace vx {

namespace {

TScanManagerKind gKind = smAuto;
std::string gDsmPath;

HGLOBAL H(TW_HANDLE h) { return reinterpret_cast<HGLOBAL>(h); }
TW_HANDLE GAlloc(TW_UINT32 n) { return reinterpret_cast<TW_HANDLE>(GlobalAlloc(GHND, n ? n : 1)); }
void GFree(TW_HANDLE h) { GlobalFree(H(h)); }
TW_MEMREF GLock(TW_HANDLE h) { return GlobalLock(H(h)); }
void GUnlock(TW_HANDLE h) { GlobalUnlock(H(h)); }
size_t GSize(TW_HANDLE h) { return GlobalSize(H(h)); }

// Asking for at least one byte keeps a null result meaning failure, since calloc may return null
// for size zero.
TW_HANDLE HAlloc(TW_UINT32 n) { return std::calloc(n ? n : 1, 1); }
void HFree(TW_HANDLE h) { std::free(h); }
TW_MEMREF HLock(TW_HANDLE h) { return h; }
void HUnlock(TW_HANDLE) {}

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

void VXSetScanManager(TScanManagerKind Kind) { gKind = Kind; }
TScanManagerKind VXGetScanManager() { return gKind; }
void VXSetTwainDsmPath(const std::string& Path) { gDsmPath = Path; }
std::string VXGetTwainDsmPath() { return gDsmPath.empty() ? EnvOr("VX_TWAIN_DSM") : gDsmPath; }

const TTwainMemory& TwGlobalMemory() {
  static const TTwainMemory m{GAlloc, GFree, GLock, GUnlock, GSize};
  return m;
}

const TTwainMemory& TwHeapMemory() {
  // A bare address does not reveal its block's length, so Size stays null and must be tested
  // before a call.
  static const TTwainMemory m{HAlloc, HFree, HLock, HUnlock, nullptr};
  return m;
}

void TwFillEntryPoint(TW_ENTRYPOINT& E, DSM_ENTRYPROC Entry) {
  E.Size = sizeof(TW_ENTRYPOINT);
  E.DSM_Entry = Entry;
  E.DSM_MemAllocate = GAlloc;
  E.DSM_MemFree = GFree;
  E.DSM_MemLock = GLock;
  E.DSM_MemUnlock = GUnlock;
}

bool TScanManagerLib::LoadTwain() {
  const std::string path = VXGetTwainDsmPath();
  bool ok = false;
  if (!path.empty()) {
    ok = FLib.Load(path);
  } else {
    for (const char* n : {"libtwaindsm.so", "libtwaindsm.so.2"})
      if ((ok = FLib.Load(n))) break;
  }
  if (!ok) return false;
  FEntry = reinterpret_cast<DSM_ENTRYPROC>(FLib.Symbol("DSM_Entry"));
  // Kind and memory are set only after this check, so a failed load leaves the state Unload
  // established.
  if (!FEntry) {
    FLib.Unload();
    return false;
  }
  FKind = smTwain;
  FMemory = &TwHeapMemory();
  return true;
}

bool TScanManagerLib::Load() {
  Unload();
  TScanManagerKind k = gKind;
  if (k == smAuto) {
    // A path outranks VX_SCAN_MANAGER: with both a path and "sane" set, TWAIN is tried and its
    // failure is final.
    if (!VXGetTwainDsmPath().empty()) {
      k = smTwain;
    } else {
      // Matching is case-sensitive; unset or unrecognised text leaves smAuto, which tries TWAIN
      // and then SANE.
      const std::string e = EnvOr("VX_SCAN_MANAGER");
      if (e == "twain") k = smTwain;
      else if (e == "sane") k = smSane;
      else if (e == "fake") k = smFake;
      else if (e == "none") k = smNone;
    }
  }
  switch (k) {
    case smTwain: return LoadTwain();
    case smSane:
      if (!SaneAvailable()) return false;
      FEntry = SaneDSM_Entry;
      FKind = smSane;
      return true;
    case smFake:
      FEntry = FakeDSM_Entry;
      FKind = smFake;
      return true;
    case smNone: return false;
    case smAuto:
      if (LoadTwain()) return true;
      if (SaneAvailable()) {
        FEntry = SaneDSM_Entry;
        FKind = smSane;
        return true;
      }
      return false;
  }
  return false;
}

void TScanManagerLib::Unload() {
  FEntry = nullptr;
  FKind = smNone;
  FLib.Unload();
  FMemory = &TwGlobalMemory();
}

void TScanManagerLib::QueryMemory(TW_IDENTITY* App) {
  if (!External() || !FEntry) return;
  TW_ENTRYPOINT ep{};
  ep.Size = sizeof ep;
  // All four functions are required together, because a block must be locked and freed by the
  // allocator that made it.
  if (FEntry(App, nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &ep) == TWRC_SUCCESS && ep.DSM_MemAllocate &&
      ep.DSM_MemFree && ep.DSM_MemLock && ep.DSM_MemUnlock) {
    FQueried = TTwainMemory{ep.DSM_MemAllocate, ep.DSM_MemFree, ep.DSM_MemLock, ep.DSM_MemUnlock, nullptr};
    // This points into the object itself, so a memberwise copy would refer to the original's
    // table.
    FMemory = &FQueried;
  }
}

}  // namespace vx
