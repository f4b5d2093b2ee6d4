/*
 * Plays a TWAIN source manager and its sources in memory, driven by scripted data and switches.
 * Every call enters through one function, which logs it, answers for the manager when there is no
 * destination, and otherwise requires the open source's identity. The state number decides which
 * calls are accepted: 3 with the manager open, 4 with a source open, 5 enabled, 6 with a transfer
 * ready and 7 while transferring. Pages and strips are then served in order, with results as
 * scripted, and the log lets a caller check what was asked.
 */
#include <vexora/platform/backend/scan/FakeTwain.h>

#include <algorithm>
#include <cstring>

#include <vexora/platform/core/GlobalMem.h>

namespace vx {

namespace {

// Cuts the text to 33 bytes, so the cleared last byte always ends the string.
void CopyName(char (&dst)[34], const std::string& s) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, s.data(), std::min<size_t>(s.size(), sizeof dst - 1));
}

// Stops at the end of the array, so a name without a terminator is read no further.
std::string NameOf(const char (&s)[34]) { return std::string(s, strnlen(s, sizeof s)); }

HGLOBAL H(TW_HANDLE h) { return reinterpret_cast<HGLOBAL>(h); }

}  // namespace

TFakeTwain& FakeTwain() {
  static TFakeTwain f;
  return f;
}

// A plain function with the manager's entry signature, so it can stand where the real entry point
// is expected. It works on the one shared instance.
TW_UINT16 FakeDSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                        TW_MEMREF pData) {
  return FakeTwain().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}

// Puts back the defaults for everything at once: sources, switches, log and state.
void TFakeTwain::Reset() { *this = TFakeTwain(); }

// Finds attempts, not successes: a call is logged before it is judged, so refused sets are
// included.
std::vector<TFakeCall> TFakeTwain::Sets(TW_UINT16 Cap) const {
  std::vector<TFakeCall> r;
  for (const TFakeCall& c : Log)
    if (c.DAT == DAT_CAPABILITY && c.MSG == MSG_SET && c.Cap == Cap) r.push_back(c);
  return r;
}

std::vector<TFakeCall> TFakeTwain::SetsAll() const {
  std::vector<TFakeCall> r;
  for (const TFakeCall& c : Log)
    if (c.DAT == DAT_CAPABILITY && c.MSG == MSG_SET) r.push_back(c);
  return r;
}

void TFakeTwain::FillIdentity(TW_IDENTITY& id, int i) const {
  std::memset(&id, 0, sizeof id);
  const TFakeSource& s = Sources[static_cast<size_t>(i)];
  // Ids start at 1, so 0 can mean that no source was chosen. Entry compares later calls with the
  // open index plus 1.
  id.Id = static_cast<TW_UINT32>(i + 1);
  id.Version.MajorNum = 1;
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 9;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyName(id.Manufacturer, s.Manufacturer);
  CopyName(id.ProductFamily, s.ProductFamily);
  CopyName(id.ProductName, s.ProductName);
}

// Null when no source is open or the pages have run out; the transfer calls turn that into a
// sequence error.
TFakePage* TFakeTwain::Page() {
  if (FOpen < 0) return nullptr;
  auto& pages = Sources[static_cast<size_t>(FOpen)].Pages;
  if (FPage < 0 || static_cast<size_t>(FPage) >= pages.size()) return nullptr;
  return &pages[static_cast<size_t>(FPage)];
}

TW_UINT16 TFakeTwain::Capability(TW_UINT16 MSG, TW_CAPABILITY* c) {
  if (!c) return Fail(TWCC_BADVALUE);
  TFakeSource& s = Sources[static_cast<size_t>(FOpen)];
  // Completes the record that Entry has just pushed, so nothing may be logged between that push
  // and this point.
  Log.back().Cap = c->Cap;
  if (MSG == MSG_GET || MSG == MSG_GETCURRENT) {
    auto it = s.Caps.find(c->Cap);
    if (it == s.Caps.end()) return Fail(TWCC_CAPUNSUPPORTED);
    // At least one byte is allocated, so that an empty container still gives a usable handle. The
    // caller receives the block and has to free it.
    HGLOBAL h = GlobalAlloc(GHND, it->second.Bytes.size() ? it->second.Bytes.size() : 1);
    if (!h) return Fail(TWCC_LOWMEMORY);
    if (!it->second.Bytes.empty()) std::memcpy(GlobalLock(h), it->second.Bytes.data(), it->second.Bytes.size());
    GlobalUnlock(h);
    c->ConType = it->second.ConType;
    c->hContainer = reinterpret_cast<TW_HANDLE>(h);
    Log.back().ConType = c->ConType;
    return TWRC_SUCCESS;
  }
  if (MSG == MSG_SET) {
    // Capabilities can be set only while the source is open and not yet enabled.
    if (FState != 4) return Fail(TWCC_SEQERROR);
    Log.back().ConType = c->ConType;
    const size_t n = GlobalSize(H(c->hContainer));
    const auto* p = static_cast<const uint8_t*>(GlobalLock(H(c->hContainer)));
    // The bytes are logged before the reject list is looked at, so a refused value can still be
    // examined.
    if (p) Log.back().Container.assign(p, p + n);
    GlobalUnlock(H(c->hContainer));
    if (std::find(s.RejectSet.begin(), s.RejectSet.end(), c->Cap) != s.RejectSet.end()) return Fail(TWCC_BADVALUE);
    // With StoreSets on, a later get returns exactly the container that was set.
    if (s.StoreSets && p) s.Caps[c->Cap] = TFakeContainer{c->ConType, Log.back().Container};
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_CAPUNSUPPORTED);
}

TW_UINT16 TFakeTwain::MemXfer(TW_IMAGEMEMXFER* x) {
  TFakePage* pg = Page();
  if (!x || !pg || (FState != 6 && FState != 7)) return Fail(TWCC_SEQERROR);
  if (pg->Strips.empty()) return Fail(TWCC_OPERATIONERROR);
  // An endless page repeats its last strip. With 3 strips, the fourth call has FStrip at 3 and
  // serves index 2 again.
  const bool beyond = static_cast<size_t>(FStrip) >= pg->Strips.size();
  if (beyond && !pg->Endless) return Fail(TWCC_SEQERROR);
  const TFakeStrip& st = pg->Strips[beyond ? pg->Strips.size() - 1 : static_cast<size_t>(FStrip)];
  ++FStrip;
  FState = 7;
  x->Compression = 0;
  x->BytesPerRow = st.BytesPerRow;
  x->Columns = st.Columns;
  x->Rows = st.Rows;
  x->XOffset = st.XOffset;
  x->YOffset = st.YOffset;
  // The flag tells whether TheMem is a global handle that must be locked or a plain pointer.
  void* dst = (x->Memory.Flags & TWMF_HANDLE) ? GlobalLock(H(x->Memory.TheMem)) : x->Memory.TheMem;
  // Never copies more than the caller's buffer holds; the rows and columns reported still describe
  // the whole strip.
  const size_t n = std::min<size_t>(st.Data.size(), x->Memory.Length);
  if (dst && n) std::memcpy(dst, st.Data.data(), n);
  if (x->Memory.Flags & TWMF_HANDLE) GlobalUnlock(H(x->Memory.TheMem));
  // A scripted count of 0 or more is reported as it stands, even if it differs from the bytes
  // copied; a negative one means the real count.
  x->BytesWritten = st.BytesWritten >= 0 ? static_cast<TW_UINT32>(st.BytesWritten) : static_cast<TW_UINT32>(n);
  // Repeated strips always report success, so an endless page never says it is done.
  const TW_UINT16 rc = beyond ? TWRC_SUCCESS : st.Rc;
  if (rc == TWRC_XFERDONE) ++FPagesDone;
  if (rc == TWRC_FAILURE) {
    FState = 6;  // a failed buffer leaves the transfer ready, not running
    FCondition = TWCC_OPERATIONERROR;
  }
  return rc;
}

TW_UINT16 TFakeTwain::NativeXfer(TW_HANDLE* h) {
  TFakePage* pg = Page();
  if (!h || !pg || FState != 6) return Fail(TWCC_SEQERROR);
  // Only a finished transfer yields a handle; with another scripted result the caller's handle is
  // left untouched.
  if (pg->NativeRc == TWRC_XFERDONE) {
    HGLOBAL g = GlobalAlloc(GHND, pg->Dib.size() ? pg->Dib.size() : 1);
    if (!g) return Fail(TWCC_LOWMEMORY);
    if (!pg->Dib.empty()) std::memcpy(GlobalLock(g), pg->Dib.data(), pg->Dib.size());
    GlobalUnlock(g);
    *h = reinterpret_cast<TW_HANDLE>(g);
    ++FPagesDone;
  }
  // A failure leaves the transfer ready in state 6; other results need MSG_ENDXFER to move on from
  // 7.
  FState = pg->NativeRc == TWRC_FAILURE ? 6 : 7;
  return pg->NativeRc;
}

TW_UINT16 TFakeTwain::Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                            TW_MEMREF pData) {
  Log.push_back(TFakeCall{DG, DAT, MSG, 0, 0, {}});
  // Handled before the destination is looked at, so manager and source share one condition code.
  // Reading it clears it, and a second query reports success.
  if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET) {
    auto* st = static_cast<TW_STATUS*>(pData);
    if (!st) return TWRC_FAILURE;
    st->ConditionCode = FCondition;
    st->Data = 0;
    FCondition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!pDest) {  // the manager itself
    if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
      if (FState != 1 && FState != 2) return Fail(TWCC_SEQERROR);
      // Kept because the callback made on enabling passes the application's identity back.
      if (pOrigin) FApp = *pOrigin;
      FState = 3;
      return TWRC_SUCCESS;
    }
    if (DG == DG_CONTROL && DAT == DAT_PARENT && MSG == MSG_CLOSEDSM) {
      if (FState != 3) return Fail(TWCC_SEQERROR);
      FState = 1;
      return TWRC_SUCCESS;
    }
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY) {
      auto* id = static_cast<TW_IDENTITY*>(pData);
      if (!id || FState < 3) return Fail(TWCC_SEQERROR);
      switch (MSG) {
        case MSG_GETFIRST:
        case MSG_GETNEXT:
          // The first query rewinds the index and then shares the path of the next one, so both
          // end with TWRC_ENDOFLIST, at once when there are no sources.
          if (MSG == MSG_GETFIRST) FEnum = 0;
          if (static_cast<size_t>(FEnum) >= Sources.size()) return TWRC_ENDOFLIST;
          FillIdentity(*id, FEnum++);
          return TWRC_SUCCESS;
        case MSG_USERSELECT:
          if (UserSelect < 0 || static_cast<size_t>(UserSelect) >= Sources.size()) return TWRC_CANCEL;
          FillIdentity(*id, UserSelect);
          return TWRC_SUCCESS;
        case MSG_OPENDS: {
          if (FState != 3 || FailOpenSource) return Fail(FailOpenSource ? TWCC_OPERATIONERROR : TWCC_SEQERROR);
          const std::string want = NameOf(id->ProductName);
          int found = -1;
          // Matches by product name. An empty name together with id 0 picks the first source.
          for (size_t i = 0; i < Sources.size(); ++i)
            if (Sources[i].ProductName == want || (want.empty() && id->Id == 0)) {
              found = static_cast<int>(i);
              break;
            }
          if (found < 0) return Fail(TWCC_NODS);
          // Gives the caller the id that its later calls must carry as destination.
          FillIdentity(*id, found);
          FOpen = found;
          FState = 4;
          // Each opening starts at the first page and drops the callback, which has to be
          // registered again.
          FPage = FStrip = FPagesDone = FEvents = 0;
          FCallback = nullptr;
          return TWRC_SUCCESS;
        }
        case MSG_CLOSEDS:
          // A source must be disabled, back in state 4, before it can be closed.
          if (FState != 4) return Fail(TWCC_SEQERROR);
          FOpen = -1;
          FState = 3;
          return TWRC_SUCCESS;
        default: return Fail(TWCC_BADVALUE);
      }
    }
    return Fail(TWCC_BADVALUE);
  }
  // Calls for the open source.
  if (FOpen < 0 || pDest->Id != static_cast<TW_UINT32>(FOpen + 1)) return Fail(TWCC_BADDEST);
  TFakeSource& s = Sources[static_cast<size_t>(FOpen)];
  if (DG == DG_CONTROL) {
    switch (DAT) {
      case DAT_CAPABILITY: return Capability(MSG, static_cast<TW_CAPABILITY*>(pData));
      case DAT_CALLBACK: {
        auto* cb = static_cast<TW_CALLBACK*>(pData);
        if (MSG != MSG_REGISTER_CALLBACK || !cb) return Fail(TWCC_BADVALUE);
        FCallback = reinterpret_cast<DSM_ENTRYPROC>(cb->CallBackProc);
        return TWRC_SUCCESS;
      }
      case DAT_USERINTERFACE:
        if (MSG == MSG_ENABLEDS) {
          if (FState != 4 || FailEnable) return Fail(FailEnable ? TWCC_OPERATIONERROR : TWCC_SEQERROR);
          FState = 5;
          FSignalled = false;
          FEvents = 0;
          if (UseCallback && FCallback && !NeverReady) {
            TW_IDENTITY me;
            FillIdentity(me, FOpen);
            // The state moves first because the callback runs before MSG_ENABLEDS returns and may
            // call Entry again to start the transfer.
            if (!CancelInDialog) FState = 6;
            FCallback(&me, &FApp, DG_CONTROL, DAT_NULL, CancelInDialog ? MSG_CLOSEDSREQ : MSG_XFERREADY, nullptr);
          }
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_DISABLEDS) {
          if (FState != 5) return Fail(TWCC_SEQERROR);
          FState = 4;
          return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADVALUE);
      case DAT_EVENT: {
        auto* ev = static_cast<TW_EVENT*>(pData);
        if (MSG != MSG_PROCESSEVENT || !ev) return Fail(TWCC_BADVALUE);
        ev->TWMessage = MSG_NULL;
        // With a callback in use the event path stays silent, so readiness is not announced twice.
        if (FState != 5 || UseCallback || NeverReady) return TWRC_NOTDSEVENT;
        // With ReadyAfterEvents at 2, the first two events are passed back as foreign and the
        // third carries the message.
        if (++FEvents <= ReadyAfterEvents) return TWRC_NOTDSEVENT;
        // One transfer per enable; afterwards the dialog is closed.
        if (CancelInDialog || FSignalled) {
          ev->TWMessage = MSG_CLOSEDSREQ;
        } else {
          ev->TWMessage = MSG_XFERREADY;
          FSignalled = true;
          FState = 6;
        }
        return TWRC_DSEVENT;
      }
      case DAT_SETUPMEMXFER: {
        auto* m = static_cast<TW_SETUPMEMXFER*>(pData);
        if (!m) return Fail(TWCC_BADVALUE);
        m->MinBufSize = 1;
        m->MaxBufSize = 0xffffffffu;
        m->Preferred = s.PreferredBuffer;
        return TWRC_SUCCESS;
      }
      case DAT_PENDINGXFERS: {
        auto* p = static_cast<TW_PENDINGXFERS*>(pData);
        if (!p) return Fail(TWCC_BADVALUE);
        if (MSG == MSG_ENDXFER) {
          if (FState != 6 && FState != 7) return Fail(TWCC_SEQERROR);
          // Moves to the next page even if strips of this one were left unread. Of 3 pages, the
          // first end leaves 2 and state 6; the third leaves 0 and state 5, from which the source
          // can be disabled.
          ++FPage;
          FStrip = 0;
          const size_t left = FPage < 0 || static_cast<size_t>(FPage) >= s.Pages.size()
                                  ? 0
                                  : s.Pages.size() - static_cast<size_t>(FPage);
          p->Count = static_cast<TW_UINT16>(left);
          FState = left ? 6 : 5;
          return TWRC_SUCCESS;
        }
        // Gives up all waiting transfers. It is accepted only between transfers, so a running one
        // must be ended first.
        if (MSG == MSG_RESET) {
          if (FState != 6) return Fail(TWCC_SEQERROR);
          p->Count = 0;
          FState = 5;
          return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADVALUE);
      }
      default: return Fail(TWCC_BADVALUE);
    }
  }
  if (DG == DG_IMAGE) {
    switch (DAT) {
      case DAT_IMAGEINFO: {
        TFakePage* pg = Page();
        // Available only before the page's transfer starts, since the first strip moves the state
        // to 7.
        if (!pData || !pg || FState != 6) return Fail(TWCC_SEQERROR);
        std::memcpy(pData, &pg->Info, sizeof pg->Info);
        return TWRC_SUCCESS;
      }
      case DAT_IMAGELAYOUT: {
        auto* l = static_cast<TW_IMAGELAYOUT*>(pData);
        if (!l || !s.LayoutSupported) return Fail(TWCC_BADVALUE);
        if (MSG == MSG_GET) {
          *l = s.Layout;
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_SET) {
          // The layout is only remembered for later gets; the scripted strips are served
          // unchanged.
          s.Layout = *l;
          return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADVALUE);
      }
      case DAT_IMAGEMEMXFER: return MemXfer(static_cast<TW_IMAGEMEMXFER*>(pData));
      case DAT_IMAGENATIVEXFER: return NativeXfer(static_cast<TW_HANDLE*>(pData));
      default: return Fail(TWCC_BADVALUE);
    }
  }
  return Fail(TWCC_BADVALUE);
}

}  // namespace vx
