// The acquisition state machine over the entry point: one context per call
// of a free function, levels opened in order and closed in reverse.
#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstring>
#include <memory>

#include <vexora/imaging/DibDecode.h>
#include <vexora/io/Twain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/backend/scan/TwainContainers.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

namespace vx {

namespace {

// Largest page the acquisition takes (pixels), and largest transfer buffer.
constexpr uint64_t kMaxPagePixels = uint64_t(1) << 28;
// The sides are tested apart from the pixel count. A page of 65535 by 65535 passes this limit but
// has about 2^32 pixels, so ReadImageInfo still refuses it for the total.
constexpr int kMaxPageSide = 65535;
// A source whose minimum buffer is larger than this is refused; one that merely prefers more is
// cut down to it.
constexpr uint32_t kMaxBuffer = 64u << 20;
// Used when the source does not answer the buffer query or names no preferred size.
constexpr uint32_t kDefaultBuffer = 64u << 10;

// One record per thread. VXTW_Acquire clears it on entry and its guard copies the context's error
// into it on the way out.
TVXTWError& LastError() {
  static thread_local TVXTWError e;
  return e;
}

// Zeroes the whole field and copies at most 33 characters, so the last byte stays a terminator
// however long s is.
void SetName(char (&dst)[34], const char* s) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, s, sizeof dst - 1);
}

// The length is bounded by the field because a source may fill all 34 bytes and leave no
// terminator.
std::string NameOf(const char (&s)[34]) { return std::string(s, strnlen(s, sizeof s)); }

using Clock = std::chrono::steady_clock;

struct TContext;
// Only VXTW_Acquire sets this, and its guard clears it. SignalCallback receives no context of
// ours, so it finds the running one here, and the public functions that open a manager return
// early while it is set.
TContext* gCurrent = nullptr;  // the one acquisition running on this thread

// Everything one call needs, from the loaded library to the first error. State follows the TWAIN
// numbering: 1 nothing loaded, 2 library loaded, 3 manager open, 4 source open, 5 source enabled,
// 6 transfer ready, 7 transfer under way. The step functions below move it, and the closing
// functions rely on it to know what still has to be undone.
struct TContext {
  int State = 1;
  TScanManagerLib Lib;
  HWND Parent = 0;
  TW_IDENTITY App{};
  TW_IDENTITY Source{};
  // Result of the latest Call. RecordError and the callers of TransferFailed read it, so no other
  // Call may come between the failure and them.
  TW_UINT16 Rc = 0;
  TW_USERINTERFACE UI{};
  TW_PENDINGXFERS Pending{};
  TVXTWError Err;
  bool ErrSet = false;
  bool ShowUI = true;
  bool MultiPage = false;
  TVXTWMultiCallBack CallBack;
  // What the caller asked for; UseMemory is what Negotiate got the source to agree to.
  bool Buffered = true;
  bool UseMemory = false;
  TVXTWainParams* Params = nullptr;
  // The selected source's product name, taken before the manager opens
  // (filling the source list needs a manager of its own).
  std::string SourceName;
  TIOParamsVals* IOParams = nullptr;
  TBitmap* Bitmap = nullptr;
  TProgressRec* Progress = nullptr;
  // Set once a page is complete. It ends MessageLoop and is the result of VXTW_Acquire, so in a
  // multi-page run one good page is enough for success.
  bool Transferred = false;
  // Set when the run must not go on; MessageLoop then disables the source.
  bool Failure = false;
  // A message the source sent through the callback (a manager may call it
  // from a thread of its own).
  std::atomic<TW_UINT16> Signalled{MSG_NULL};
  // Owned here so that the handle given to the manager stays valid until Shutdown has closed it.
  std::unique_ptr<TForm> Proxy;
  // Limits a single memory transfer, and also the wait for the first signal when no dialog is
  // shown.
  int TimeoutMs = 30000;

  // Sends one operation; a null Dest addresses the manager itself. Without an entry point the
  // result is TWRC_FAILURE, so callers need no test of their own.
  TW_UINT16 Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, void* Data) {
    Rc = Lib.Entry() ? Lib.Entry()(&App, Dest, DG, DAT, MSG, Data) : TWRC_FAILURE;
    return Rc;
  }
  TW_UINT16 Src(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, void* Data) { return Call(&Source, DG, DAT, MSG, Data); }

  // Keeps the first error only, so failures met while closing down do not hide the cause. Return
  // and condition codes are added for states 2 to 5; elsewhere just the state and the reason are
  // kept.
  void RecordError(const char* Why) {
    if (ErrSet) return;
    ErrSet = true;
    Err.State = State;
    Err.Reason = Why;
    if (State >= 2 && State <= 5) {
      Err.ReturnCode = Rc;
      // Below state 3 no manager is open that could be asked for a status.
      if (State < 3) {
        Err.ConditionCode = TWCC_SEQERROR;
      } else {
        // The entry point is called directly, not through Call, so the status query does not
        // overwrite Rc.
        TW_STATUS st{};
        const TW_UINT16 rc = Lib.Entry() ? Lib.Entry()(&App, State >= 4 ? &Source : nullptr, DG_CONTROL,
                                                       DAT_STATUS, MSG_GET, &st)
                                         : TWRC_FAILURE;
        Err.ConditionCode = rc == TWRC_SUCCESS ? st.ConditionCode : 1;
      }
    }
  }
};

// Does no work beyond storing the message, since it may run on another thread; MessageLoop picks
// it up on its own. A signal that arrives before MSG_ENABLEDS has returned waits in Signalled.
// VXTW_GetCapabilities registers this callback too, but leaves gCurrent null, so signals are
// ignored there.
TW_UINT16 SignalCallback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF) {
  if (gCurrent && DAT == DAT_NULL && (MSG == MSG_XFERREADY || MSG == MSG_CLOSEDSREQ || MSG == MSG_CLOSEDSOK))
    gCurrent->Signalled = MSG;
  return TWRC_SUCCESS;
}

void FillAppIdentity(TW_IDENTITY& id, bool Newer) {
  std::memset(&id, 0, sizeof id);
  // The manager assigns the real id when it opens and writes it into this record. Call passes the
  // same record every time, so it must not be filled again while the manager is open.
  id.Id = 0;
  id.Version.MajorNum = 1;
  id.Version.MinorNum = 0;
  id.Version.Language = TWLG_ENGLISH;
  id.Version.Country = TWCY_USA;
  SetName(id.Version.Info, "<?>");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 6;
  // A loaded manager on this platform hands out its memory functions and
  // signals through callbacks only to applications announcing the newer
  // protocol's flag.
  id.SupportedGroups = DG_CONTROL | DG_IMAGE | (Newer ? DF_APP2 : 0);
  SetName(id.Manufacturer, "<?>");
  SetName(id.ProductFamily, "<?>");
  SetName(id.ProductName, "<?>");
}

// True only for a handle that belongs to a control FindControl knows; any other handle counts as
// no window.
bool IsWindow(HWND w) { return w != 0 && FindControl(w) != nullptr; }

// A hidden pop-up window for managers that want a parent.
HWND MakeProxy(TContext& c) {
  // Returns 0 if the form cannot be made; callers that need a window have to test for it.
  try {
    c.Proxy = std::make_unique<TForm>(nullptr);
    c.Proxy->SetVisible(false);
    c.Proxy->SetBorderStyle(bsNone);
    c.Proxy->SetCaption("Acquire Proxy");
    return c.Proxy->Handle();
  } catch (const std::exception&) {
    c.Proxy.reset();
    return 0;
  }
}

// ---- protocol steps

bool LoadManager(TContext& c) {
  // The opening steps share this pattern: at the level sought or above they report success and do
  // nothing, and below the level they start from they fail. Repeated calls therefore do no harm.
  if (c.State != 1) return c.State >= 2;
  if (!c.Lib.Load()) {
    c.RecordError("no source manager");
    return false;
  }
  // Whether the newer flag is announced depends on the library found, so the identity can be
  // filled only after Load.
  FillAppIdentity(c.App, c.Lib.External());
  c.State = 2;
  return true;
}

bool OpenManager(TContext& c, HWND Window) {
  if (!LoadManager(c)) return false;
  if (c.State != 2) return c.State >= 3;
  // The operation takes the address of a window handle, hence the local copy.
  HWND w = Window;
  if (c.Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w) != TWRC_SUCCESS) {
    c.RecordError("the source manager did not open");
    return false;
  }
  // Asked only once the manager is open. The capability and transfer code takes its memory
  // functions from Lib afterwards.
  c.Lib.QueryMemory(&c.App);
  c.State = 3;
  return true;
}

// Looks for SourceName among the listed devices and opens the match. If none matches, the last one
// listed is opened: with A, B and C, asking for B stops at B, and asking for X ends on C. Without
// a name or any device the identity stays zeroed, which asks the manager for its default source.
bool OpenSource(TContext& c) {
  if (c.State != 3) return c.State >= 4;
  const std::string& want = c.SourceName;
  std::memset(&c.Source, 0, sizeof c.Source);
  if (!want.empty()) {
    TW_IDENTITY id{};
    TW_UINT16 rc = c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    bool any = false;
    while (rc == TWRC_SUCCESS) {
      c.Source = id;
      any = true;
      if (NameOf(id.ProductName) == want) break;
      rc = c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    if (!any) std::memset(&c.Source, 0, sizeof c.Source);
  }
  if (c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &c.Source) != TWRC_SUCCESS) {
    // The state is raised just for the record, so that the error names the level that could not be
    // reached. It has to drop back before returning, or CloseSource would close a source that
    // never opened.
    c.State = 4;
    c.RecordError("the source did not open");
    c.State = 3;
    return false;
  }
  c.State = 4;
  // Managers on this platform signal through a callback; others answer
  // the event offers of the loop. A refusal only means the latter.
  // The pointer-sized form first (what 64-bit managers expect), then the older one.
  TW_CALLBACK2 cb2{};
  cb2.CallBackProc = reinterpret_cast<TW_MEMREF>(&SignalCallback);
  if (c.Src(DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb2) != TWRC_SUCCESS) {
    TW_CALLBACK cb{};
    cb.CallBackProc = reinterpret_cast<TW_MEMREF>(&SignalCallback);
    c.Src(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &cb);
  }
  return true;
}

// Needs state 4, so capabilities have to be negotiated before this call. The UI record stays in
// the context because DisableSource hands the same one back.
bool EnableSource(TContext& c, HWND Window) {
  if (c.State != 4) return c.State >= 5;
  c.UI.ShowUI = c.ShowUI ? 1 : 0;
  // The source's dialog is not asked to be modal; VXTW_Acquire disables the parent window itself.
  c.UI.ModalUI = 0;
  c.UI.hParent = reinterpret_cast<TW_HANDLE>(Window);
  if (c.Src(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &c.UI) != TWRC_SUCCESS) {
    // Raised for the record only, as in OpenSource; left at 5 it would make DisableSource disable
    // a source that was never enabled.
    c.State = 5;
    c.RecordError("the source could not be enabled");
    c.State = 4;
    return false;
  }
  c.State = 5;
  return true;
}

// Takes one step down. From 7 it ends the current page and lands on 6 if more are pending,
// otherwise, or if the call fails, on 5. From 6 it drops all pending pages and lands on 5 whatever
// the reply. With three pages left the path is 7, 6, 5, so loops that run until state 5 end after
// two calls at most.
void EndTransfer(TContext& c) {
  if (c.State == 7) {
    c.Pending = TW_PENDINGXFERS{};
    if (c.Src(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &c.Pending) == TWRC_SUCCESS && c.Pending.Count != 0)
      c.State = 6;
    else
      c.State = 5;
  } else if (c.State == 6) {
    c.Pending = TW_PENDINGXFERS{};
    c.Src(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &c.Pending);
    c.State = 5;
  }
}

// Like the other closing steps it ignores the reply and lowers the state anyway, so a source that
// reports failure cannot stop the shutdown.
void DisableSource(TContext& c) {
  while (c.State > 5) EndTransfer(c);
  if (c.State != 5) return;
  c.Src(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &c.UI);
  c.State = 4;
}

// Each closing function first calls the one for the level above, so closing may start from any
// state.
void CloseSource(TContext& c) {
  DisableSource(c);
  if (c.State != 4) return;
  c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &c.Source);
  c.State = 3;
}

void CloseManager(TContext& c, HWND Window) {
  CloseSource(c);
  if (c.State != 3) return;
  HWND w = Window;
  c.Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w);
  c.State = 2;
}

void UnloadManager(TContext& c) {
  if (c.State != 2) return;
  c.Lib.Unload();
  c.State = 1;
}

// May be called at any level, also after an opening step failed, since each part checks the state
// first. The proxy goes last because MSG_CLOSEDSM still passes its handle.
void Shutdown(TContext& c, HWND Window) {
  CloseManager(c, Window);
  UnloadManager(c);
  c.Proxy.reset();
}

// ---- capabilities

bool GetCap(TContext& c, TW_UINT16 Cap, TTwContainer& Out) {
  // The source picks the container type and allocates the block; freeing it is the application's
  // part.
  TW_CAPABILITY cap{Cap, TWON_DONTCARE16, nullptr};
  if (c.Src(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) != TWRC_SUCCESS || !cap.hContainer) return false;
  const TTwainMemory& m = c.Lib.Memory();
  const void* p = m.Lock(cap.hContainer);
  // A manager that cannot tell a block's size is trusted for the head; the
  // item count is still bounded.
  const size_t size = m.Size ? m.Size(cap.hContainer) : SIZE_MAX;
  const bool ok = TwReadContainer(p, size, cap.ConType, Out);
  // Out has been filled by now, so nothing refers to the block once it is released.
  m.Unlock(cap.hContainer);
  m.Free(cap.hContainer);
  return ok;
}

// Builds the container in a block from the manager's allocator, sends it and frees it whether or
// not the source accepted. If the block cannot be locked nothing is sent.
bool SetCap(TContext& c, TW_UINT16 Cap, TW_UINT16 ConType, const std::vector<uint8_t>& Bytes) {
  const TTwainMemory& m = c.Lib.Memory();
  TW_HANDLE h = m.Alloc(static_cast<TW_UINT32>(Bytes.size()));
  if (!h) return false;
  void* p = m.Lock(h);
  if (p) std::memcpy(p, Bytes.data(), Bytes.size());
  m.Unlock(h);
  TW_CAPABILITY cap{Cap, ConType, h};
  const bool ok = p && c.Src(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) == TWRC_SUCCESS;
  m.Free(h);
  return ok;
}

bool SetOne(TContext& c, TW_UINT16 Cap, TW_UINT16 ItemType, TW_UINT32 Raw) {
  return SetCap(c, Cap, TWON_ONEVALUE, TwOneValue(ItemType, Raw));
}

bool SetBool(TContext& c, TW_UINT16 Cap, bool v) { return SetOne(c, Cap, TWTY_BOOL, v ? 0xffffu : 0u); }

template <class T>
bool ReadList(TContext& c, TW_UINT16 Cap, TVXValueList<T>& L) {
  // Cleared first, so a refusal does not leave the earlier values in the list.
  L.Clear();
  TTwContainer k;
  if (!GetCap(c, Cap, k)) return false;
  auto value = [&](TW_UINT32 raw) -> T {
    if constexpr (std::is_same_v<T, double>) return TwRawToDouble(k.ItemType, raw);
    else return static_cast<T>(TwRawToInt(k.ItemType, raw));
  };
  switch (k.ConType) {
    // An array has no current item, so no current value is set.
    case TWON_ARRAY:
      for (TW_UINT32 r : k.Items) L.Add(value(r));
      break;
    case TWON_ENUMERATION:
      // The index comes from the source: one past the items is refused.
      if (!k.CurrentValid()) return false;
      for (TW_UINT32 r : k.Items) L.Add(value(r));
      L.SetCurrentValue(value(k.Items[k.CurrentIndex]));
      break;
    case TWON_ONEVALUE:
      L.Add(value(k.Items[0]));
      L.SetCurrentValue(value(k.Items[0]));
      break;
    case TWON_RANGE:
      // A range is kept as limits and step; it is not expanded into items.
      L.SetRangeMin(value(k.Min));
      L.SetRangeMax(value(k.Max));
      L.SetRangeStep(value(k.Step));
      L.SetCurrentValue(value(k.Current));
      break;
    default: return false;
  }
  return true;
}

// Accepts a single value only. If the source answers with another container, the caller falls back
// to its default.
bool ReadOne(TContext& c, TW_UINT16 Cap, TTwContainer& k) {
  return GetCap(c, Cap, k) && k.ConType == TWON_ONEVALUE && !k.Items.empty();
}

// Sends the parts of the list marked as changed: items, then current value, then range. True means
// that nothing sent was refused, which includes the case where nothing had to be sent.
template <class T>
bool WriteList(TContext& c, TW_UINT16 Cap, TVXValueList<T>& L) {
  constexpr bool isDouble = std::is_same_v<T, double>;
  const TW_UINT16 type = isDouble ? TWTY_FIX32 : TWTY_UINT16;
  auto raw = [&](T v) -> TW_UINT32 {
    if constexpr (isDouble) return TwRawFix32(v);
    else return static_cast<TW_UINT16>(v);
  };
  const TVXListChanges ch = L.Changed();
  bool ok = true;
  if (ch.Contains(vxlItems)) {
    std::vector<TW_UINT32> items;
    for (int i = 0; i < L.Count(); ++i) items.push_back(raw(L.GetItem(i)));
    // The enumeration carries its current item as an index. With items 100, 200, 300 a current
    // value of 300 gives 2; a value that is not listed gives -1, which is sent as 0.
    const int cur = L.IndexOf(L.CurrentValue());
    ok = SetCap(c, Cap, TWON_ENUMERATION, TwEnumeration(type, items, cur < 0 ? 0 : static_cast<TW_UINT32>(cur), 0)) && ok;
  }
  // The call stands before "&& ok" so that an earlier refusal does not keep this part from being
  // sent.
  if (ch.Contains(vxlCurrentValue)) ok = SetOne(c, Cap, type, raw(L.CurrentValue())) && ok;
  if (isDouble && ch.Contains(vxlRange))
    ok = SetCap(c, Cap, TWON_RANGE,
                TwRange(type, raw(L.RangeMin()), raw(L.RangeMax()), raw(L.RangeStep()), raw(T{}),
                        raw(L.CurrentValue()))) &&
         ok;
  return ok;  // nothing changed: nothing sent
}

bool WriteFrame(TContext& c, const TVXTWSourceCaps& k) {
  // The current layout is read first so that the fields other than the frame go back as the source
  // gave them. The frame is in the unit Negotiate asked for beforehand, inches.
  TW_IMAGELAYOUT l{};
  if (c.Src(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &l) != TWRC_SUCCESS) l = TW_IMAGELAYOUT{};
  l.Frame.Left = TwDoubleToFix32(k.AcquireFrame[0]);
  l.Frame.Top = TwDoubleToFix32(k.AcquireFrame[1]);
  l.Frame.Right = TwDoubleToFix32(k.AcquireFrame[2]);
  l.Frame.Bottom = TwDoubleToFix32(k.AcquireFrame[3]);
  return c.Src(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &l) == TWRC_SUCCESS;
}

// Runs in state 4, between opening and enabling. Units come first because resolutions and the
// frame are expressed in them. Most refusals are ignored and leave the source's own setting; only
// those about the pixel layout matter, as they decide between memory and native transfer.
void Negotiate(TContext& c, TVXTWSourceCaps& k) {
  TTwContainer units;
  GetCap(c, ICAP_UNITS, units);
  SetOne(c, ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
  // Chocolate means that 0 is black; the strip copier takes samples over without inverting them.
  SetOne(c, ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE);
  WriteList(c, ICAP_XRESOLUTION, k.XResolution);
  WriteList(c, ICAP_YRESOLUTION, k.YResolution);
  WriteList(c, ICAP_XSCALING, k.XScaling);
  WriteList(c, ICAP_YSCALING, k.YScaling);
  // Types above 2, such as palette colour, become RGB, because strips can be unpacked only as
  // black and white, grey or RGB.
  if (k.PixelType.CurrentValue() > 2) k.PixelType.SetCurrentValue(2);
  bool pixelOk = WriteList(c, ICAP_PIXELTYPE, k.PixelType);
  if (pixelOk) {
    const int pt = k.PixelType.CurrentValue();
    if (pt == TWPT_GRAY) pixelOk = SetOne(c, ICAP_BITDEPTH, TWTY_UINT16, 8);
    if (pt == TWPT_RGB) {
      pixelOk = SetOne(c, ICAP_BITDEPTH, TWTY_UINT16, 24);
      // Chunky keeps the three samples of a pixel together, the layout TwainCopyStrip reads.
      pixelOk = SetOne(c, ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_CHUNKY) && pixelOk;
    }
  }
  // Memory transfer is requested only when the pixel layout was accepted. If the source refuses
  // 8-bit grey, for instance, the mechanism is not even sent and the page comes as a native
  // picture, which describes its own format.
  c.UseMemory = pixelOk && c.Buffered && SetOne(c, ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
  SetBool(c, CAP_FEEDERENABLED, k.FeederEnabled);
  WriteList(c, ICAP_ORIENTATION, k.Orientation);
  SetBool(c, CAP_INDICATORS, k.Indicators);
  WriteFrame(c, k);
}

// Resets the marks WriteList reads, so the next Negotiate sends nothing from these lists until
// they change again. The feeder, indicator and frame settings have no marks and are sent each
// time.
void ClearChanges(TVXTWSourceCaps& k) {
  for (TVXList* l : std::initializer_list<TVXList*>{&k.XResolution, &k.YResolution, &k.XScaling, &k.YScaling,
                                                    &k.PixelType, &k.Orientation})
    l->SetChanged(TVXListChanges());
}

// A capability the source does not offer is no error: scaling falls back to 1, gamma to 2.2,
// orientation to 0 and indicators to on, while resolutions and pixel types stay empty.
void ReadAll(TContext& c, TVXTWSourceCaps& k) {
  TTwContainer one;
  GetCap(c, ICAP_UNITS, one);
  // Asked here as well because VXTW_GetCapabilities may skip Negotiate, and the sizes read below
  // depend on the unit.
  SetOne(c, ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
  if (!ReadList(c, ICAP_XRESOLUTION, k.XResolution)) k.XResolution.Clear();
  if (!ReadList(c, ICAP_YRESOLUTION, k.YResolution)) k.YResolution.Clear();
  if (!ReadList(c, ICAP_XSCALING, k.XScaling)) {
    k.XScaling.Clear();
    k.XScaling.Add(1.0);
  }
  if (!ReadList(c, ICAP_YSCALING, k.YScaling)) {
    k.YScaling.Clear();
    k.YScaling.Add(1.0);
  }
  if (!ReadList(c, ICAP_PIXELTYPE, k.PixelType)) k.PixelType.Clear();
  k.Gamma = ReadOne(c, ICAP_GAMMA, one) ? TwRawToDouble(one.ItemType, one.Items[0]) : 2.2;
  k.PhysicalHeight = ReadOne(c, ICAP_PHYSICALHEIGHT, one) ? TwRawToDouble(one.ItemType, one.Items[0]) : 0;
  k.PhysicalWidth = ReadOne(c, ICAP_PHYSICALWIDTH, one) ? TwRawToDouble(one.ItemType, one.Items[0]) : 0;
  k.FeederEnabled = ReadOne(c, CAP_FEEDERENABLED, one) ? TwRawToInt(one.ItemType, one.Items[0]) != 0 : false;
  if (!ReadList(c, ICAP_ORIENTATION, k.Orientation)) {
    k.Orientation.Clear();
    k.Orientation.Add(0);
  }
  k.Indicators = ReadOne(c, CAP_INDICATORS, one) ? TwRawToInt(one.ItemType, one.Items[0]) != 0 : true;
  // If the layout query fails, the frame keeps the values the caller had.
  TW_IMAGELAYOUT l{};
  if (c.Src(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &l) == TWRC_SUCCESS) {
    k.AcquireFrame[0] = TwFix32ToDouble(l.Frame.Left);
    k.AcquireFrame[1] = TwFix32ToDouble(l.Frame.Top);
    k.AcquireFrame[2] = TwFix32ToDouble(l.Frame.Right);
    k.AcquireFrame[3] = TwFix32ToDouble(l.Frame.Bottom);
  }
}

// ---- transfers

struct TPageInfo {
  TW_IMAGEINFO Info{};
  int Bits = 0;      // bits per pixel as the source sends them
  int Samples = 0;   // 1 or 3
  bool Usable = false;
};

// The result says only that the source answered. Whether the page can be taken is in Usable, so
// callers have to test both.
bool ReadImageInfo(TContext& c, TPageInfo& p) {
  p = TPageInfo();
  if (c.Src(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &p.Info) != TWRC_SUCCESS) return false;
  const TW_IMAGEINFO& i = p.Info;
  p.Bits = i.BitsPerPixel;
  switch (p.Bits) {
    case 1: case 8: case 16: p.Samples = 1; break;
    case 24: case 48: p.Samples = 3; break;
    default: p.Samples = 0;
  }
  // The source's numbers are not relied on: the tests for positive sides also catch a length of
  // -1, used for pages of unknown length, and the product is formed in 64 bits so it cannot wrap.
  p.Usable = p.Samples != 0 && i.ImageWidth > 0 && i.ImageLength > 0 && i.ImageWidth <= kMaxPageSide &&
             i.ImageLength <= kMaxPageSide &&
             static_cast<uint64_t>(i.ImageWidth) * static_cast<uint64_t>(i.ImageLength) <= kMaxPagePixels;
  return true;
}

// The record describes the picture as the bitmap holds it: 16-bit samples
// arrive as their high bytes.
void FillRecord(const TPageInfo& p, TIOParamsVals* r) {
  // A multi-page caller may pass no record.
  if (!r) return;
  r->BitsPerSample = p.Bits == 1 ? 1 : 8;
  r->SamplesPerPixel = p.Samples ? p.Samples : 1;
  r->DpiX = Round(TwFix32ToDouble(p.Info.XResolution));
  r->DpiY = Round(TwFix32ToDouble(p.Info.YResolution));
  r->Width = p.Info.ImageWidth;
  r->Height = p.Info.ImageLength;
  r->FreeColorMap();
}

// A failed or cancelled call leaves the source in state 6 (failure) or 7
// (cancel); without the source's own dialog nobody can retry, so the
// acquisition is over.
void TransferFailed(TContext& c, TW_UINT16 rc) {
  c.State = rc == TWRC_CANCEL ? 7 : 6;
  c.RecordError(rc == TWRC_CANCEL ? "the transfer was cancelled" : "the transfer failed");
  // With the dialog shown Failure stays unset: after EndTransfer the source is back in state 5,
  // MessageLoop goes on and the user can scan again.
  if (!c.ShowUI) c.Failure = true;
}

// The page is hostile or cannot be taken: stop it whatever the dialog.
void PageRefused(TContext& c, const char* Why) {
  if (!c.ErrSet) {
    c.ErrSet = true;
    c.Err.State = c.State;
    c.Err.Reason = Why;
  }
  // State 7 makes the next EndTransfer finish this page with MSG_ENDXFER, even if the refusal came
  // before any data was moved.
  c.State = 7;
  c.Failure = true;
  if (c.Progress) c.Progress->Fail();
}

// Memory transfer of one page into B. Returns true when the page is complete.
bool MemoryTransfer(TContext& c, TBitmap* B, const TPageInfo& p, bool TestAborting) {
  // Asks for strip after strip in one reused buffer until the source reports the page done. Any
  // other way out of the loop returns false and leaves the state for EndTransfer to unwind.
  TW_SETUPMEMXFER setup{};
  uint32_t n = kDefaultBuffer;
  if (c.Src(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) == TWRC_SUCCESS) {
    // Copies: the record's fields are packed and may be unaligned.
    const uint32_t lo = setup.MinBufSize, preferred = setup.Preferred;
    n = preferred;
    // Zero and all ones mean that no preference was given. With a minimum of 1 MiB and no
    // preference n becomes 1 MiB; with a preference of 128 MiB it is cut to 64 MiB below.
    if (n == 0 || n == 0xffffffffu) n = std::max<uint32_t>(lo, kDefaultBuffer);
    // Has to come before the clamp, whose lower bound must not exceed its upper one.
    if (lo > kMaxBuffer) {
      PageRefused(c, "the source asks for a transfer buffer too large");
      return false;
    }
    n = std::clamp<uint32_t>(n, std::max<uint32_t>(lo, 1), kMaxBuffer);
  }
  const TTwainMemory& m = c.Lib.Memory();
  TW_HANDLE h = m.Alloc(n);
  if (!h) {
    PageRefused(c, "no memory for the transfer buffer");
    return false;
  }
  if (c.Progress) c.Progress->Begin(p.Info.ImageLength);
  const auto start = Clock::now();
  // A source sends each row once; allow repeats but not an endless stream.
  const uint64_t maxCalls = 4 * static_cast<uint64_t>(p.Info.ImageLength) + 64;
  uint64_t calls = 0;
  bool done = false;
  for (;;) {
    TW_IMAGEMEMXFER x;
    // All ones marks a field as not filled in, which lets the checks below tell untouched values
    // from real ones.
    std::memset(&x, 0xff, sizeof x);
    // The buffer is passed as a handle, so it is locked here only while a strip is being copied.
    x.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
    x.Memory.Length = n;
    x.Memory.TheMem = h;
    const TW_UINT16 rc = c.Src(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
      TransferFailed(c, rc);
      break;
    }
    // Set before the strip is checked: data has moved, so every exit from here on must end the
    // transfer with MSG_ENDXFER.
    c.State = 7;
    // The source's values are checked against the buffer and the bitmap.
    const uint32_t written = x.BytesWritten;
    // If the source left the count untouched the whole buffer is taken as written, and a count
    // beyond the buffer is cut to its size.
    const uint32_t avail = written == 0xffffffffu ? n : std::min(written, n);
    const auto* data = static_cast<const uint8_t*>(m.Lock(h));
    const bool rows = x.Rows != 0 && x.Rows != 0xffffffffu;
    // A reply without rows is accepted and copies nothing.
    const bool ok = !rows || algo::TwainCopyStrip(B, p.Bits, p.Samples, data, avail, x.BytesPerRow, x.Columns,
                                                  x.Rows, x.XOffset, x.YOffset);
    m.Unlock(h);
    if (!ok) {
      PageRefused(c, "a strip does not fit the page or the buffer");
      break;
    }
    if (rows && c.Progress)
      c.Progress->Step(static_cast<int64_t>(x.YOffset) + x.Rows);
    // Tested after the copy because the final reply can still carry rows.
    if (rc == TWRC_XFERDONE) {
      done = true;
      break;
    }
    if (++calls > maxCalls ||
        Clock::now() - start > std::chrono::milliseconds(c.TimeoutMs)) {
      PageRefused(c, "the source never ended the transfer");
      break;
    }
    // Single pages stop in mid-transfer here; multi-page runs pass false and look at the flag
    // between pages.
    if (TestAborting && c.Progress && c.Progress->IsAborting()) break;
  }
  m.Free(h);
  return done;
}

// The size of a packed DIB from its header, for managers that cannot tell a block's size.
size_t DibSizeFromHeader(const uint8_t* p) {
  // Reads the fields at their fixed header offsets, by copy because the block may be unaligned. A
  // result of 0 means the header is not plausible, and NativeTransfer then refuses the picture.
  uint32_t hs, comp, used;
  int32_t w, h;
  uint16_t bits;
  std::memcpy(&hs, p, 4);
  std::memcpy(&w, p + 4, 4);
  std::memcpy(&h, p + 8, 4);
  std::memcpy(&bits, p + 14, 2);
  std::memcpy(&comp, p + 16, 4);
  std::memcpy(&used, p + 32, 4);
  // A negative height marks a top-down picture. Its lower limit also keeps the negation further
  // down from overflowing.
  if (hs < 40 || hs > 1024 || w <= 0 || w > kMaxPageSide || h == 0 || h < -kMaxPageSide || h > kMaxPageSide ||
      bits == 0 || bits > 32)
    return 0;
  // A count of 0 means the full palette, so 8 bits give 256 entries; larger counts are cut to 256.
  const uint64_t colours = bits <= 8 ? (used ? std::min<uint32_t>(used, 256) : (1u << bits)) : 0;
  const uint64_t masks = comp == 3 ? 12 : 0;
  // Rows are padded to four bytes: 10 pixels of 24 bits need 30 bytes and take (240 + 31) / 32 * 4
  // = 32.
  const uint64_t row = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  return static_cast<size_t>(hs + masks + colours * 4 + row * static_cast<uint64_t>(h < 0 ? -h : h));
}

// Takes the page as one block holding a complete DIB and copies it into B. State 7 is set as soon
// as the source reports completion, even without a handle, so that EndTransfer closes the page
// properly.
bool NativeTransfer(TContext& c, TBitmap* B) {
  TW_HANDLE dib = nullptr;
  const TW_UINT16 rc = c.Src(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
  if (rc == TWRC_XFERDONE) {
    c.State = 7;
    if (!dib) {
      PageRefused(c, "the source handed over no picture");
      return false;
    }
    const TTwainMemory& m = c.Lib.Memory();
    const auto* p = static_cast<const uint8_t*>(m.Lock(dib));
    size_t size = m.Size ? m.Size(dib) : (p ? DibSizeFromHeader(p) : 0);
    const int bits = p && size ? algo::CopyDIB2Bitmap(p, size, B) : 0;
    m.Unlock(dib);
    m.Free(dib);  // the block is the application's once handed over
    if (bits == 0 || B->Empty()) {
      PageRefused(c, "the handed-over picture cannot be read");
      return false;
    }
    return true;
  }
  if (rc == TWRC_FAILURE || rc == TWRC_CANCEL)
    TransferFailed(c, rc);
  else
    c.State = 6;
  return false;
}

// One-bit pages stay one-bit and all other depths become 24-bit, the two formats TwainCopyStrip
// accepts for them. Exceptions become false so that the caller can refuse the page and still end
// the transfer.
bool MakePageBitmap(TBitmap* B, const TPageInfo& p) {
  try {
    B->SetPixelFormat(pf1bit);
    B->SetSize(p.Info.ImageWidth, p.Info.ImageLength);
    if (p.Bits != 1) B->SetPixelFormat(pf24bit);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Every path ends with one EndTransfer. If the feeder holds more pages the state stays at 6 and
// Shutdown drops them later.
void SinglePageTransfer(TContext& c) {
  TPageInfo p;
  if (!ReadImageInfo(c, p)) {
    TransferFailed(c, c.Rc);
    EndTransfer(c);
    return;
  }
  if (!p.Usable) {
    PageRefused(c, "the page's size or depth cannot be taken");
    EndTransfer(c);
    return;
  }
  FillRecord(p, c.IOParams);
  if (!MakePageBitmap(c.Bitmap, p)) {
    PageRefused(c, "no memory for the page");
    EndTransfer(c);
    return;
  }
  // The data goes straight into the caller's bitmap, so a memory transfer that stops halfway
  // leaves the rows copied so far.
  const bool done = c.UseMemory ? MemoryTransfer(c, c.Bitmap, p, true) : NativeTransfer(c, c.Bitmap);
  if (done) c.Transferred = true;
  EndTransfer(c);
}

// Repeats for each pending page until EndTransfer leaves state 6, the user aborts or a page fails.
// A cancelled page with the dialog shown counts as neither: it stays in state 7 and the run moves
// on to the next one.
void MultiPageTransfer(TContext& c) {
  while (!(c.Progress && c.Progress->IsAborting())) {
    TPageInfo p;
    if (!ReadImageInfo(c, p)) {
      TransferFailed(c, c.Rc);
      break;
    }
    if (!p.Usable) {
      PageRefused(c, "the page's size or depth cannot be taken");
      break;
    }
    auto page = std::make_unique<TBitmap>();
    if (!MakePageBitmap(page.get(), p)) {
      PageRefused(c, "no memory for the page");
      break;
    }
    const bool done = c.UseMemory ? MemoryTransfer(c, page.get(), p, false) : NativeTransfer(c, page.get());
    if (c.State == 6 || c.Failure) break;  // a failed page ends the run
    if (done) {
      c.Transferred = true;
      TIOParamsVals* rec = c.IOParams;
      // The bitmap still belongs to this function and is destroyed right after the call, so a
      // callback that wants the page must copy it.
      if (c.CallBack) c.CallBack(page.get(), rec);
      page.reset();
      FillRecord(p, rec);
    }
    EndTransfer(c);
    if (c.State != 6) return;  // no more pages
  }
  // Stopped by the aborting flag or a failed page: pending pages are dropped.
  while (c.State > 5) EndTransfer(c);
}

// Runs until a page has been transferred or the source is no longer enabled. Breaking out can
// leave the source enabled; the guard in VXTW_Acquire closes it.
void MessageLoop(TContext& c) {
  const auto start = Clock::now();
  while (c.State > 4 && !c.Transferred) {
    if (c.Progress && c.Progress->IsAborting()) break;
    // Taking and clearing in one atomic step keeps a signal from another thread from being lost in
    // between.
    TW_UINT16 msg = c.Signalled.exchange(MSG_NULL);
    if (msg == MSG_NULL) {
      TMessage m{};
      TW_EVENT ev{&m, MSG_NULL};
      if (c.Src(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) msg = ev.TWMessage;
    }
    if (msg == MSG_XFERREADY) {
      // The transfer functions expect state 6, and EndTransfer depends on it if the page fails at
      // once.
      c.State = 6;
      if (c.MultiPage) MultiPageTransfer(c);
      else SinglePageTransfer(c);
      if (c.Failure) DisableSource(c);
      continue;
    }
    // The user closed the source's dialog. The reason is recorded so that a false result can be
    // explained; disabling brings the state to 4, which ends the loop.
    if (msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK) {
      c.RecordError("the source was closed");
      DisableSource(c);
      continue;
    }
    Application().HandleMessage();
    // Without a window system to wait on, wait a little for the source.
    if (!Backend().Windowed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without its dialog a source has no reason to wait.
    if (!c.ShowUI && Clock::now() - start > std::chrono::milliseconds(c.TimeoutMs)) {
      // Only without the dialog; with it the user may take any time.
      c.RecordError("the source never asked for a transfer");
      break;
    }
  }
}

}  // namespace

// Refers to the calling thread's record, which its next VXTW_Acquire overwrites. Failures of the
// other functions are not stored in it.
const TVXTWError& VXTW_LastError() { return LastError(); }

// Name is written only if the user picked a source. No parent means a hidden proxy, while a handle
// that is not one of our windows is refused.
bool VXTW_SelectImageSource(HWND Parent, std::string& Name) {
  if (gCurrent) return false;
  TContext c;
  HWND w = Parent;
  if (Parent == 0) w = MakeProxy(c);
  else if (!IsWindow(Parent)) return false;
  bool ok = false;
  if (w && OpenManager(c, w)) {
    TW_IDENTITY id{};
    if (c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id) == TWRC_SUCCESS) {
      Name = NameOf(id.ProductName);
      ok = true;
    }
  }
  Shutdown(c, w);
  return ok;
}

// The list is emptied even when an acquisition is running and nothing can be listed.
void VXTW_GetSourceList(std::vector<TW_IDENTITY>& List) {
  List.clear();
  if (gCurrent) return;
  TContext c;
  HWND w = MakeProxy(c);
  if (OpenManager(c, w)) {
    TW_IDENTITY id{};
    TW_UINT16 rc = c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    // A manager that never says "end of list" still has a finite number of
    // devices; past this many the enumeration is not believed.
    while (rc == TWRC_SUCCESS && List.size() < 1024) {
      List.push_back(id);
      rc = c.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
  }
  Shutdown(c, w);
}

// With Send the settings go out first and are then read back, so Capabilities ends up showing what
// the source made of them. If the source cannot be opened they stay unchanged.
void VXTW_GetCapabilities(TVXTWainParams& Params, TVXTWSourceCaps& Capabilities, bool Send) {
  if (gCurrent) return;
  TContext c;
  c.Params = &Params;
  c.SourceName = Params.GetSourceName(Params.SelectedSource());
  HWND w = MakeProxy(c);
  if (OpenManager(c, w) && OpenSource(c)) {
    if (Send) Negotiate(c, Capabilities);
    ReadAll(c, Capabilities);
    // Only what the application changes from here on is sent.
    if (!Send) ClearChanges(Capabilities);
  }
  Shutdown(c, w);
}

// Opens manager and source, negotiates, enables the source and lets MessageLoop fetch the pages;
// the guard undoes it all. Single-page mode needs Bitmap and IOParams, while multi-page mode
// ignores Bitmap and hands its pages to CallBack.
bool VXTW_Acquire(HWND Parent, TBitmap* Bitmap, bool MultiPage, TVXTWMultiCallBack CallBack,
                  TVXTWainParams* Params, TIOParamsVals* IOParams, TProgressRec& Progress) {
  LastError() = TVXTWError();
  if (gCurrent || !Params) return false;
  if (!MultiPage && (!Bitmap || !IOParams)) return false;
  TContext c;
  c.ShowUI = Params->VisibleDialog();
  c.MultiPage = MultiPage;
  c.CallBack = CallBack;
  c.Buffered = Params->GetBufferedTransfer();
  c.Params = Params;
  c.IOParams = IOParams;
  c.Bitmap = MultiPage ? nullptr : Bitmap;
  c.Progress = &Progress;
  c.TimeoutMs = Params->TransferTimeoutMs();
  c.SourceName = Params->GetSourceName(Params->SelectedSource());
  HWND w = Parent;
  if (!IsWindow(Parent)) w = MakeProxy(c);
  // Returning here is fine without the guard, as nothing has been opened yet.
  if (!w) return false;
  // Whatever leaves this function (an exception from the page callback
  // included) closes what was opened and gives the parent window back.
  struct Guard {
    TContext& c;
    HWND w, parentHandle;
    TWinControl* parent = nullptr;
    ~Guard() {
      // The parent may have been destroyed while messages were handled, so it is touched only if
      // its handle still leads to the same control.
      if (parent && FindControl(parentHandle) == parent) parent->SetEnabled(true);
      // Runs while gCurrent is still set, so a signal sent during closing finds a live context.
      // The error is copied last to include anything recorded on the way.
      Shutdown(c, w);
      gCurrent = nullptr;
      LastError() = c.Err;
    }
  } guard{c, w, Parent};
  gCurrent = &c;
  bool ok = false;
  if (OpenManager(c, w) && OpenSource(c)) {
    Negotiate(c, Params->Caps());
    if (EnableSource(c, w)) {
      TWinControl* parent = IsWindow(Parent) ? FindControl(Parent) : nullptr;
      // A parent that was already disabled is left alone, so the guard does not enable it
      // afterwards.
      if (parent && parent->Enabled()) {
        parent->SetEnabled(false);
        guard.parent = parent;
      }
      MessageLoop(c);
      ok = c.Transferred;
    }
  }
  return ok;
}

}  // namespace vx
