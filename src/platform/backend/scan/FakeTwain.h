// An in-process source manager with scripted sources, for the tests of
// what a real scanner cannot be made to do on demand: capability containers
// of every kind, native transfers, strips in any order or out of bounds,
// state errors, sources that never finish. Everything it is asked is logged.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <vexora/platform/backend/scan/TwainProtocol.h>

namespace vx {

struct TFakeStrip {
  TW_UINT32 Columns = 0, Rows = 0, XOffset = 0, YOffset = 0, BytesPerRow = 0;
  std::vector<uint8_t> Data;      // copied into the application's buffer, cut to its length
  TW_UINT16 Rc = TWRC_SUCCESS;    // TWRC_XFERDONE on the last strip
  int64_t BytesWritten = -1;      // reported count; -1 reports Data's size
};

struct TFakePage {
  TW_IMAGEINFO Info{};
  std::vector<TFakeStrip> Strips;
  // Native transfers: a packed device-independent bitmap handed over in a
  // global memory block, and the code the transfer returns.
  std::vector<uint8_t> Dib;
  TW_UINT16 NativeRc = TWRC_XFERDONE;
  // After the strips run out, keep answering success with the last strip.
  bool Endless = false;
};

struct TFakeContainer {
  TW_UINT16 ConType = TWON_ONEVALUE;
  std::vector<uint8_t> Bytes;
};

struct TFakeSource {
  std::string ProductName;
  std::string Manufacturer = "Vexora Labs";
  std::string ProductFamily = "Fake";
  std::map<TW_UINT16, TFakeContainer> Caps;  // answers to capability / get
  std::vector<TW_UINT16> RejectSet;          // capability / set fails for these
  bool StoreSets = true;                     // a successful set becomes the next get's answer
  TW_IMAGELAYOUT Layout{};
  bool LayoutSupported = true;
  std::vector<TFakePage> Pages;
  TW_UINT32 PreferredBuffer = 65536;
};

struct TFakeCall {
  TW_UINT32 DG = 0;
  TW_UINT16 DAT = 0, MSG = 0;
  TW_UINT16 Cap = 0, ConType = 0;   // capability calls
  std::vector<uint8_t> Container;   // the container of a set
};

class TFakeTwain {
 public:
  std::vector<TFakeSource> Sources;
  std::vector<TFakeCall> Log;
  // Event offers answered "not mine" before the transfer-ready message.
  int ReadyAfterEvents = 0;
  bool NeverReady = false;
  // The source's dialog is cancelled: a close request instead of a transfer.
  bool CancelInDialog = false;
  // Signal through the application's registered callback (as managers on
  // this platform do) instead of through event processing.
  bool UseCallback = false;
  // The selection dialog picks this source (-1: the user cancels).
  int UserSelect = 0;
  bool FailOpenSource = false;
  bool FailEnable = false;

  // Back to no sources and an empty log.
  void Reset();
  // The containers sent with capability / set for Cap, in order.
  std::vector<TFakeCall> Sets(TW_UINT16 Cap) const;
  std::vector<TFakeCall> SetsAll() const;

  // Manager state, for the tests of the state machine.
  int State() const { return FState; }
  int OpenSource() const { return FOpen; }
  int PagesTransferred() const { return FPagesDone; }

  TW_UINT16 Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                  TW_MEMREF pData);

 private:
  TW_UINT16 Fail(TW_UINT16 cc) {
    FCondition = cc;
    return TWRC_FAILURE;
  }
  void FillIdentity(TW_IDENTITY& id, int i) const;
  TW_UINT16 Capability(TW_UINT16 MSG, TW_CAPABILITY* c);
  TW_UINT16 MemXfer(TW_IMAGEMEMXFER* x);
  TW_UINT16 NativeXfer(TW_HANDLE* h);
  TFakePage* Page();

  int FState = 1;    // the source manager's state as the protocol numbers it
  int FOpen = -1;    // index of the open source
  int FEnum = 0;     // next index of get first / get next
  int FEvents = 0;
  int FPage = 0;
  int FStrip = 0;
  int FPagesDone = 0;
  bool FSignalled = false;
  TW_UINT16 FCondition = TWCC_SUCCESS;
  DSM_ENTRYPROC FCallback = nullptr;
  TW_IDENTITY FApp{};
};

TFakeTwain& FakeTwain();
TW_UINT16 FakeDSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                        TW_MEMREF pData);

}  // namespace vx
