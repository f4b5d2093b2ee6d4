// Which source manager stands behind the scanner entry point, and loading
// it: a TWAIN source manager library loaded at run time, SANE presented as
// a source manager (libsane, also loaded at run time), or the in-process
// test source. Each call of the acquisition layer loads and unloads one.
#pragma once
#include <cstddef>
#include <string>

#include <vexora/platform/backend/scan/TwainProtocol.h>
#include <vexora/platform/core/DynLib.h>

namespace vx {

enum TScanManagerKind {
  smAuto,   // an explicit TWAIN manager path, else VX_SCAN_MANAGER, else TWAIN, else SANE
  smTwain,  // the TWAIN manager library (path set below, VX_TWAIN_DSM, or libtwaindsm.so)
  smSane,   // SANE's devices as sources
  smFake,   // the in-process test source (FakeTwain.h)
  smNone    // no manager: every operation fails
};

// Application settings. An empty path means VX_TWAIN_DSM, else the
// library's usual names.
void VXSetScanManager(TScanManagerKind Kind);
TScanManagerKind VXGetScanManager();
void VXSetTwainDsmPath(const std::string& Path);
std::string VXGetTwainDsmPath();

// Memory blocks handed across the entry point (containers, native images).
// Size is 0 when the manager cannot tell a block's size.
struct TTwainMemory {
  DSM_MEMALLOCATE Alloc = nullptr;
  DSM_MEMFREE Free = nullptr;
  DSM_MEMLOCK Lock = nullptr;
  DSM_MEMUNLOCK Unlock = nullptr;
  size_t (*Size)(TW_HANDLE) = nullptr;
};
// Blocks of the platform's global memory (size known): what the in-process
// managers use and answer for their entry-point record.
const TTwainMemory& TwGlobalMemory();
// Plain heap blocks whose handle is their address (size unknown): the
// convention of managers that give no entry-point record.
const TTwainMemory& TwHeapMemory();
// Fills an entry-point record with the global-memory functions.
void TwFillEntryPoint(TW_ENTRYPOINT& E, DSM_ENTRYPROC Entry);

class TScanManagerLib {
 public:
  TScanManagerLib() = default;
  ~TScanManagerLib() { Unload(); }
  TScanManagerLib(const TScanManagerLib&) = delete;
  TScanManagerLib& operator=(const TScanManagerLib&) = delete;

  // Picks and loads the manager the settings name; false when none loads.
  bool Load();
  void Unload();
  bool Loaded() const { return FEntry != nullptr; }
  DSM_ENTRYPROC Entry() const { return FEntry; }
  TScanManagerKind Kind() const { return FKind; }
  // A loaded library (not an in-process manager).
  bool External() const { return FKind == smTwain; }
  // After the manager was opened: asks it for its memory functions (a
  // loaded library that gives none keeps the plain heap).
  void QueryMemory(TW_IDENTITY* App);
  const TTwainMemory& Memory() const { return *FMemory; }

 private:
  bool LoadTwain();
  TDynLib FLib;
  DSM_ENTRYPROC FEntry = nullptr;
  TScanManagerKind FKind = smNone;
  TTwainMemory FQueried;
  const TTwainMemory* FMemory = &TwGlobalMemory();
};

}  // namespace vx
