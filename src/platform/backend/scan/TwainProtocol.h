// The scanner protocol spoken over a source manager's single entry point:
// its records, with the 64-bit Linux layouts (2-byte packing, 32-bit
// integers as unsigned int, handles and references as pointers), and its
// codes. Every manager behind the acquisition layer, loaded or in-process,
// is reached through one DSM_ENTRYPROC.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vx {

using TW_INT8 = char;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_UINTPTR = uint64_t;
using TW_STR32 = char[34];
using TW_STR255 = char[256];

#pragma pack(push, 2)
struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;
};
// Sixteen bytes, as TwItemSize gives for TWTY_FRAME, so a frame does not fit the 32-bit Item of a
// TW_ONEVALUE.
struct TW_FRAME {
  TW_FIX32 Left, Top, Right, Bottom;
};
struct TW_VERSION {
  TW_UINT16 MajorNum;
  TW_UINT16 MinorNum;
  TW_UINT16 Language;
  TW_UINT16 Country;
  TW_STR32 Info;
};
struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor;
  TW_UINT16 ProtocolMinor;
  // A bit set: DG_ data groups in the low bits, DF_ flags in the high ones. It lies at byte 50 (4
  // + 42 + 2 + 2), where natural alignment would move it to 52.
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
};
struct TW_CAPABILITY {
  TW_UINT16 Cap;
  // A TWON_ code; it decides which container layout the memory behind hContainer is read as.
  TW_UINT16 ConType;
  // A handle, not the container's address: it has to be locked before the container is read and
  // unlocked afterwards.
  TW_HANDLE hContainer;
};
// Container heads; the items follow the head directly.
struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  // Narrower types use only part of these 32 bits. A TWTY_FIX32 travels as its bit pattern, so 1.5
  // is 0x00018000 and is read with TwFix32FromBits.
  TW_UINT32 Item;
};
// Item i starts at byte 6 + i × TwItemSize(ItemType), so the third TWTY_UINT16 is at byte 10.
// Wider items may be unaligned and are best copied out with memcpy.
struct TW_ARRAY_HEAD {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
};
struct TW_ENUMERATION_HEAD {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  // A zero-based position in the item list, not a value; check it against NumItems before using
  // it.
  TW_UINT32 CurrentIndex;
  TW_UINT32 DefaultIndex;
};
// The five values take 32 bits each whatever ItemType says. Those of a TWTY_FIX32 range are bit
// patterns, to be converted before any comparison or arithmetic.
struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue;
  TW_UINT32 MaxValue;
  TW_UINT32 StepSize;
  TW_UINT32 DefaultValue;
  TW_UINT32 CurrentValue;
};
struct TW_EVENT {
  TW_MEMREF pEvent;
  // Filled in by the source as its answer to MSG_PROCESSEVENT; MSG_NULL means it has nothing to
  // tell.
  TW_UINT16 TWMessage;
};
struct TW_USERINTERFACE {
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_HANDLE hParent;
};
struct TW_PENDINGXFERS {
  // Images still to come, 0 when there are none. A source that cannot tell reports -1, which reads
  // as 65535 in this unsigned field.
  TW_UINT16 Count;
  TW_UINT32 EOJ;
};
struct TW_STATUS {
  TW_UINT16 ConditionCode;
  TW_UINT16 Data;
};
// The application's strip buffer must have a size from MinBufSize to MaxBufSize; Preferred is the
// source's suggestion.
struct TW_SETUPMEMXFER {
  TW_UINT32 MinBufSize;
  TW_UINT32 MaxBufSize;
  TW_UINT32 Preferred;
};
struct TW_MEMORY {
  // TWMF_ bits saying who owns the memory and what TheMem is: TWMF_APPOWNS | TWMF_POINTER (0x0009)
  // is an application buffer given by address.
  TW_UINT32 Flags;
  TW_UINT32 Length;
  TW_MEMREF TheMem;
};
struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  // Step from row to row by this value: rows may be padded beyond their pixel data.
  TW_UINT32 BytesPerRow;
  TW_UINT32 Columns;
  TW_UINT32 Rows;
  TW_UINT32 XOffset;
  TW_UINT32 YOffset;
  // The filled part of the buffer; Memory.Length is its capacity.
  TW_UINT32 BytesWritten;
  TW_MEMORY Memory;
};
struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth;
  // The height in rows, or -1 when the source does not know it before the scan ends, so it cannot
  // size a buffer unchecked.
  TW_INT32 ImageLength;
  TW_INT16 SamplesPerPixel;
  // Only the first SamplesPerPixel entries count: 8-bit RGB has three entries of 8 and
  // BitsPerPixel 24.
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};
struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber;
  TW_UINT32 PageNumber;
  TW_UINT32 FrameNumber;
};
struct TW_CALLBACK {
  TW_MEMREF CallBackProc;
  // Too narrow for a 64-bit pointer; TW_CALLBACK2 widens it, growing the record from 14 to 18
  // bytes.
  TW_UINT32 RefCon;
  TW_INT16 Message;
};
struct TW_CALLBACK2 {
  TW_MEMREF CallBackProc;
  TW_UINTPTR RefCon;
  TW_INT16 Message;
};
#pragma pack(pop)

using DSM_ENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT,
                                    TW_UINT16 MSG, TW_MEMREF pData);
using DSM_MEMALLOCATE = TW_HANDLE (*)(TW_UINT32 Size);
using DSM_MEMFREE = void (*)(TW_HANDLE h);
using DSM_MEMLOCK = TW_MEMREF (*)(TW_HANDLE h);
using DSM_MEMUNLOCK = void (*)(TW_HANDLE h);

#pragma pack(push, 2)
// Containers passed between application and source are allocated, locked and freed through these
// functions, so that both sides use one allocator.
struct TW_ENTRYPOINT {
  TW_UINT32 Size;
  DSM_ENTRYPROC DSM_Entry;
  DSM_MEMALLOCATE DSM_MemAllocate;
  DSM_MEMFREE DSM_MemFree;
  DSM_MEMLOCK DSM_MemLock;
  DSM_MEMUNLOCK DSM_MemUnlock;
};
#pragma pack(pop)

// These records cross a binary boundary, so a changed size must stop the build. Without the
// packing, TW_CAPABILITY would be 16 bytes instead of 12. Swapping two fields of equal size is not
// caught here.
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_CAPABILITY) == 12);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_ARRAY_HEAD) == 6);
static_assert(sizeof(TW_ENUMERATION_HEAD) == 14);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_EVENT) == 10);
static_assert(sizeof(TW_USERINTERFACE) == 12);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_IMAGEMEMXFER) == 42);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_CALLBACK) == 14);
static_assert(sizeof(TW_CALLBACK2) == 18);
static_assert(sizeof(TW_ENTRYPOINT) == 44);

// Data groups and the application-side flag of the newer protocol.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DF_APP2 = 0x20000000;
// Set by the manager in the application's identity when it speaks the newer protocol;
// DAT_ENTRYPOINT is meant for such managers.
constexpr TW_UINT32 DF_DSM2 = 0x10000000;
constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types.
constexpr TW_UINT16 DAT_NULL = 0x0000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;

// Messages.
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
// This and MSG_CLOSEDSREQ go from source to application, through the registered callback or
// TW_EVENT's TWMessage.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
// The same number as DAT_ENTRYPOINT: codes are distinct only within their own group.
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
// Sent with DAT_PENDINGXFERS after each image; the Count that comes back tells whether another
// follows.
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;

// Container types.
constexpr TW_UINT16 TWON_ARRAY = 3;
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
// Used as ConType in a request, it leaves the choice of container to the source.
constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;

// Item types.
constexpr TW_UINT16 TWTY_INT8 = 0;
constexpr TW_UINT16 TWTY_INT16 = 1;
constexpr TW_UINT16 TWTY_INT32 = 2;
constexpr TW_UINT16 TWTY_UINT8 = 3;
constexpr TW_UINT16 TWTY_UINT16 = 4;
constexpr TW_UINT16 TWTY_UINT32 = 5;
constexpr TW_UINT16 TWTY_BOOL = 6;
constexpr TW_UINT16 TWTY_FIX32 = 7;
constexpr TW_UINT16 TWTY_FRAME = 8;
constexpr TW_UINT16 TWTY_STR32 = 9;
constexpr TW_UINT16 TWTY_STR64 = 10;
constexpr TW_UINT16 TWTY_STR128 = 11;
constexpr TW_UINT16 TWTY_STR255 = 12;
// Bytes of one item of type t; 0 for an unknown type.
constexpr size_t TwItemSize(TW_UINT16 t) {
  switch (t) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
    case TWTY_INT32: case TWTY_UINT32: case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    // String sizes are the characters plus a terminator, rounded up to even: 32 + 1 becomes 34,
    // while 255 + 1 is already 256.
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    // Refuse a type that yields 0 before computing offsets, since all its items would fall on the
    // same byte.
    default: return 0;
  }
}

// Memory flags.
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

// Capabilities.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;

// Values of some capabilities.
constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWSX_NATIVE = 0;
// The image arrives in strips through DAT_IMAGEMEMXFER rather than whole through
// DAT_IMAGENATIVEXFER.
constexpr TW_UINT16 TWSX_MEMORY = 2;
constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
constexpr TW_UINT16 TWPC_CHUNKY = 0;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
// The request was carried out only in part, for instance with a value adjusted to what the device
// can do, so read the value back.
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
// The source consumed the event, and the application must not dispatch it again; TWRC_NOTDSEVENT
// leaves it to the application.
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// Also a success: it comes with the last strip, whose data must still be used.
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;

// Condition codes.
constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;

// Language and country codes the application announces.
constexpr TW_UINT16 TWLG_ENGLISH = 13;
constexpr TW_UINT16 TWCY_USA = 1;

// Fixed-point values: whole + fraction / 65536; the conversion back rounds
// half up as Trunc(x × 65536 + 0.5).
double TwFix32ToDouble(TW_FIX32 f);
// Values out of range are clamped: 40000.0 gives the pattern 0x7fffffff, just under 32768, and NaN
// gives -32768.
TW_FIX32 TwDoubleToFix32(double x);
TW_UINT32 TwFix32Bits(TW_FIX32 f);
TW_FIX32 TwFix32FromBits(TW_UINT32 bits);

}  // namespace vx
