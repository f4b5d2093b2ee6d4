// A stand-in source manager library, loaded at run time by the scanning
// tests as a real one would be. Its records are declared here, apart from
// the library's, with the layouts of this platform (2-byte packing), so a
// disagreement in layout shows as a failed test. One source with two
// 3 × 2 RGB pages; memory through its own entry-point functions (the
// handle is the address, as managers here do); readiness through the
// application's registered callback.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

#pragma pack(push, 2)
struct Fix32 { int16_t Whole; uint16_t Frac; };
struct Version { uint16_t Major, Minor, Language, Country; char Info[34]; };
struct Identity {
  uint32_t Id;
  Version Ver;
  uint16_t ProtocolMajor, ProtocolMinor;
  uint32_t SupportedGroups;
  char Manufacturer[34], ProductFamily[34], ProductName[34];
};
struct Capability { uint16_t Cap, ConType; void* hContainer; };
struct OneValue { uint16_t ItemType; uint32_t Item; };
struct UserInterface { uint16_t ShowUI, ModalUI; void* hParent; };
struct PendingXfers { uint16_t Count; uint32_t EOJ; };
struct SetupMemXfer { uint32_t MinBufSize, MaxBufSize, Preferred; };
struct Memory { uint32_t Flags, Length; void* TheMem; };
struct ImageMemXfer { uint16_t Compression; uint32_t BytesPerRow, Columns, Rows, XOffset, YOffset, BytesWritten; Memory Mem; };
struct ImageInfo { Fix32 XRes, YRes; int32_t Width, Length; int16_t Spp, Bps[8], Bpp; uint16_t Planar; int16_t PixelType; uint16_t Compression; };
struct Status { uint16_t ConditionCode, Data; };
using Entry = uint16_t (*)(Identity*, Identity*, uint32_t, uint16_t, uint16_t, void*);
struct Callback { void* Proc; uint32_t RefCon; int16_t Message; };
struct EntryPoint { uint32_t Size; Entry DsmEntry; void* (*Alloc)(uint32_t); void (*Free)(void*); void* (*Lock)(void*); void (*Unlock)(void*); };
#pragma pack(pop)
static_assert(sizeof(Identity) == 156 && sizeof(ImageMemXfer) == 42 && sizeof(EntryPoint) == 44 && sizeof(Capability) == 12);

int gLive = 0;
int gState = 1;
int gPage = 0;
Entry gCallback = nullptr;
Identity gApp{};

void* Alloc(uint32_t n) {
  ++gLive;
  return std::calloc(n ? n : 1, 1);
}
void Free(void* h) {
  if (h) --gLive;
  std::free(h);
}
void* Lock(void* h) { return h; }
void Unlock(void*) {}

void FillSource(Identity& id) {
  std::memset(&id, 0, sizeof id);
  id.Id = 7;
  id.ProtocolMajor = 2;
  std::strcpy(id.ProductName, "Loaded Test Source");
  std::strcpy(id.ProductFamily, "stand-in");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TestDsm_LiveBlocks() { return gLive; }

extern "C" __attribute__((visibility("default"))) uint16_t DSM_Entry(Identity* origin, Identity* dest, uint32_t dg,
                                                                     uint16_t dat, uint16_t msg, void* data) {
  const bool newer = origin && (origin->SupportedGroups & 0x20000000u);
  if (dg == 1 && dat == 0x0008) {  // status
    static_cast<Status*>(data)->ConditionCode = 0;
    return 0;
  }
  if (!dest) {
    if (dat == 0x0004 && msg == 0x0301) { gState = 3; gApp = *origin; return 0; }
    if (dat == 0x0004 && msg == 0x0302) { gState = 1; return 0; }
    if (dat == 0x0403 && msg == 0x0001) {  // entry point: only for applications of the newer protocol
      if (!newer) return 1;
      auto* e = static_cast<EntryPoint*>(data);
      e->DsmEntry = DSM_Entry;
      e->Alloc = Alloc;
      e->Free = Free;
      e->Lock = Lock;
      e->Unlock = Unlock;
      return 0;
    }
    auto* id = static_cast<Identity*>(data);
    static bool listed = false;
    if (dat == 0x0003 && msg == 0x0004) { FillSource(*id); listed = true; return 0; }
    if (dat == 0x0003 && msg == 0x0005) { if (!listed) return 1; listed = false; return 7; }
    if (dat == 0x0003 && msg == 0x0401) { FillSource(*id); gState = 4; gPage = 0; return 0; }
    if (dat == 0x0003 && msg == 0x0402) { gState = 3; return 0; }
    return 1;
  }
  if (dest->Id != 7) return 1;
  switch (dat) {
    case 0x0010: gCallback = reinterpret_cast<Entry>(static_cast<Callback*>(data)->Proc); return 0;
    case 0x0001: {  // capabilities
      auto* c = static_cast<Capability*>(data);
      if (msg == 0x0006) return 0;  // every set is taken
      if (c->Cap != 0x1118) return 1;
      auto* v = static_cast<OneValue*>(Alloc(sizeof(OneValue)));
      v->ItemType = 7;
      v->Item = 200;  // 200.0: whole in the first two bytes
      c->ConType = 5;
      c->hContainer = v;
      return 0;
    }
    case 0x0009:
      if (msg == 0x0502) {
        gState = 5;
        if (!gCallback) return 1;  // this manager only signals through callbacks
        Identity me;
        FillSource(me);
        gState = 6;
        gCallback(&me, &gApp, 1, 0, 0x0101, nullptr);
        return 0;
      }
      gState = 4;
      return 0;
    case 0x0002: return 5;  // no events to process on this platform
    case 0x0006: {
      auto* s = static_cast<SetupMemXfer*>(data);
      s->MinBufSize = s->Preferred = 64;
      s->MaxBufSize = 1024;
      return 0;
    }
    case 0x0101: {
      auto* i = static_cast<ImageInfo*>(data);
      std::memset(i, 0, sizeof *i);
      i->XRes.Whole = i->YRes.Whole = static_cast<int16_t>(200 + gPage);
      i->Width = 3;
      i->Length = 2;
      i->Spp = 3;
      i->Bpp = 24;
      i->PixelType = 2;
      return 0;
    }
    case 0x0103: {  // memory transfer: the whole page in one strip, pixel (x, y) = (page, x, y)
      auto* x = static_cast<ImageMemXfer*>(data);
      auto* p = static_cast<uint8_t*>(x->Mem.TheMem);
      if (!p || x->Mem.Length < 18) return 1;
      for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 3; ++c) {
          p[y * 9 + c * 3] = static_cast<uint8_t>(gPage);
          p[y * 9 + c * 3 + 1] = static_cast<uint8_t>(c);
          p[y * 9 + c * 3 + 2] = static_cast<uint8_t>(y);
        }
      x->Compression = 0;
      x->BytesPerRow = 9;
      x->Columns = 3;
      x->Rows = 2;
      x->XOffset = x->YOffset = 0;
      x->BytesWritten = 18;
      gState = 7;
      return 6;
    }
    case 0x0005: {
      auto* p = static_cast<PendingXfers*>(data);
      if (msg == 0x0701) ++gPage;
      p->Count = msg == 0x0701 && gPage < 2 ? 1 : 0;
      gState = p->Count ? 6 : 5;
      return 0;
    }
    default: return 1;
  }
}
