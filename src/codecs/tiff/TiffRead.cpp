// TIFF reader: strips and tiles, chunky and planar, every compression the
// library codes plus Deflate, and the usual photometric interpretations.
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/foundation/VxRowSwap.h>
#include <vexora/platform/core/ByteOrder.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <vexora/codecs/tiff/TiffCcitt.h>
#include <vexora/codecs/tiff/TiffDir.h>
#include <vexora/codecs/tiff/TiffJpeg.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {
namespace {

using namespace tiff;

// Sizes beyond which a page is refused before anything is allocated.
constexpr uint64_t kMaxSide = 1u << 20;
// Up to this many bytes of decoded data need no proof from the file; above
// it the strips must hold enough bytes for the data they claim (a very
// generous compression ratio for coded data).
constexpr uint64_t kFreeBytes = 64ull << 20;
// Applies to the coded compressions other than PackBits; Plan uses ratio 1 for uncompressed pages
// and 64 for PackBits, since those two have a known upper limit.
constexpr uint64_t kMaxRatio = 8192;
// One row of samples of one plane (a million pixels of 64 bytes).
constexpr uint64_t kMaxRowBytes = 64ull << 20;

// What the directory of one page says, before any judgement. ReadTags fills it, FillParams reports
// it and Plan decides whether it can be decoded. TSegmentRows and TPageReader keep a reference to
// it, so it has to outlive them and stay unchanged while rows are read.
struct TPage {
  uint64_t width = 0, height = 0;
  int bps = 1, spp = 1, comp = 1, photo = 2, fill = 1, planar = 1, predictor = 1, sampleFormat = 1;
  uint64_t t4 = 0, resUnit = 2;
  double xres = 0, yres = 0, xpos = 0, ypos = 0;
  std::string doc, desc, pageName, software;
  int pageNum = 0, pagesCount = 0;
  int orientation = 1;
  bool tiled = false;
  uint64_t rps = 0, tileW = 0, tileH = 0;
  // Indexed by segment: left to right, then top to bottom, and with separate planes all segments
  // of plane 0 before those of plane 1. counts may be shorter than offsets; a missing or zero
  // count means the segment runs to the end of the stream.
  std::vector<uint64_t> offsets, counts;
  std::vector<uint64_t> colormap;
  std::vector<uint8_t> jpegTables;
};

// Rounds up, so 10 bits need 2 bytes. b must not be 0 and a + b - 1 must fit 64 bits; Plan checks
// the sizes before it divides by them.
inline uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Multiplies, false on overflow.
inline bool Mul(uint64_t a, uint64_t b, uint64_t& r) { return !__builtin_mul_overflow(a, b, &r); }

// Does not refuse anything itself: a tag that is absent or cannot be read leaves its default, and
// odd values are kept for Plan to turn down. Differing bit depths are the exception, reported
// through bpsDiffer so that the caller can give that failure its own message.
bool ReadTags(TTiffFile& f, const std::vector<TEntry>& es, TPage& p, bool& bpsDiffer) {
  bpsDiffer = false;
  uint64_t v;
  // The default covers both an absent tag and one whose value cannot be read, so a caller cannot
  // tell the two apart.
  auto num = [&](uint16_t tag, uint64_t def) -> uint64_t {
    const TEntry* e = Find(es, tag);
    return e && f.Int(*e, v) ? v : def;
  };
  p.width = num(256, 0);
  p.height = num(257, 0);
  if (const TEntry* e = Find(es, 258)) {
    std::vector<uint64_t> b;
    if (f.Ints(*e, b, 1024) && !b.empty()) {
      for (uint64_t x : b)
        if (x != b[0]) bpsDiffer = true;
      // The cap keeps the cast to int in range. A capped value still fails, because Plan accepts
      // no depth above 64 bits; the cap on samples per pixel below works the same way against the
      // limit of 64.
      p.bps = static_cast<int>(std::min<uint64_t>(b[0], 1000));
    }
  }
  p.comp = static_cast<int>(num(259, 1) & 0xFFFF);
  p.photo = static_cast<int>(num(262, 2) & 0xFFFF);
  p.fill = static_cast<int>(num(266, 1) & 0xFFFF);
  {
    const uint64_t o = num(274, 1);
    p.orientation = o >= 1 && o <= 8 ? static_cast<int>(o) : 1;
  }
  if (const TEntry* e = Find(es, 269)) p.doc = f.Ascii(*e);
  if (const TEntry* e = Find(es, 270)) p.desc = f.Ascii(*e);
  if (const TEntry* e = Find(es, 285)) p.pageName = f.Ascii(*e);
  if (const TEntry* e = Find(es, 305)) p.software = f.Ascii(*e);
  p.spp = static_cast<int>(std::min<uint64_t>(num(277, 1), 1000));
  // Without the tag the whole image is one strip; Plan cuts this huge default down to the image
  // height.
  p.rps = num(278, 0xFFFFFFFFull);
  if (const TEntry* e = Find(es, 282)) f.Real(*e, p.xres);
  if (const TEntry* e = Find(es, 283)) f.Real(*e, p.yres);
  if (const TEntry* e = Find(es, 286)) f.Real(*e, p.xpos);
  if (const TEntry* e = Find(es, 287)) f.Real(*e, p.ypos);
  p.planar = static_cast<int>(num(284, 1) & 0xFFFF);
  p.t4 = num(292, 0);
  p.resUnit = num(296, 2);
  if (const TEntry* e = Find(es, 297)) {
    std::vector<uint64_t> pn;
    if (f.Ints(*e, pn, 16) && !pn.empty()) {
      p.pageNum = static_cast<int>(pn[0] & 0xFFFF);
      if (pn.size() > 1) p.pagesCount = static_cast<int>(pn[1] & 0xFFFF);
    }
  }
  p.predictor = static_cast<int>(num(317, 1) & 0xFFFF);
  // One value per sample, as for the bit depths (writers store all of them).
  if (const TEntry* e = Find(es, 339)) {
    std::vector<uint64_t> sf;
    if (f.Ints(*e, sf, 1024) && !sf.empty()) {
      p.sampleFormat = static_cast<int>(sf[0] & 0xFFFF);
      for (uint64_t x : sf)
        if (x != sf[0]) p.sampleFormat = -1;  // mixed formats: refused by the plan
    }
  }
  const TEntry* tw = Find(es, 322);
  const TEntry* th = Find(es, 323);
  // One of the two tile tags is enough to make the page tiled. The missing one then stays 0, and
  // Plan refuses a tile with a zero side.
  if (tw || th) {
    p.tileW = num(322, 0);
    p.tileH = num(323, 0);
    p.tiled = true;
  }
  const uint16_t offTag = p.tiled ? 324 : 273, cntTag = p.tiled ? 325 : 279;
  // The offsets of a page cannot outnumber the stream's bytes; counts are
  // only needed up to the number of offsets.
  const uint64_t maxN = f.Size() / 2 + 1;
  if (const TEntry* e = Find(es, offTag)) {
    if (!f.Ints(*e, p.offsets, maxN)) p.offsets.clear();
  } else if (p.tiled) {
    // Some tiled pages list their tiles under the strip tags, so these are tried when the tile tag
    // is absent. A tile tag that is present but unreadable does not lead here and leaves the list
    // empty. The byte counts below follow the same rule.
    if (const TEntry* e2 = Find(es, 273)) f.Ints(*e2, p.offsets, maxN);
  }
  if (const TEntry* e = Find(es, cntTag)) {
    if (!f.Ints(*e, p.counts, maxN)) p.counts.clear();
  } else if (p.tiled) {
    if (const TEntry* e2 = Find(es, 279)) f.Ints(*e2, p.counts, maxN);
  }
  if (const TEntry* e = Find(es, 320)) {
    // A usable map has three runs of 2^bps values, 768 for 8 bits. The depth is tested first
    // because it is the shift count. A shorter map is ignored, which leaves colormap empty and
    // makes Plan refuse a palette page.
    if (p.bps >= 1 && p.bps <= 16 && e->count >= 3ull << p.bps) {
      // The count is lowered on a copy of the entry, so that surplus values in an overlong map are
      // not read and the size stays exactly 3 * 2^bps, as FillParams expects when it splits the
      // map.
      TEntry c = *e;
      c.count = 3ull << p.bps;
      if (!f.Ints(c, p.colormap)) p.colormap.clear();
    }
  }
  if (const TEntry* e = Find(es, 347)) {
    // Empty tables are not an error: TiffJpegDecode then takes each segment as a complete stream
    // of its own.
    if (!f.Raw(*e, p.jpegTables, 1u << 20)) p.jpegTables.clear();
  }
  return true;
}

// Runs before Plan, so the caller learns the parameters even of a page that cannot be decoded. It
// also has to run before the pixels are converted, because ConvertRow looks palette colours up in
// P.ColorMap.
void FillParams(const TPage& p, TIOParamsVals& P) {
  P.BitsPerSample = p.bps;
  P.SamplesPerPixel = p.spp;
  P.Width = static_cast<int>(std::min<uint64_t>(p.width, 0x7FFFFFFF));
  P.Height = static_cast<int>(std::min<uint64_t>(p.height, 0x7FFFFFFF));
  switch (p.comp) {
    case 1: P.TIFF_Compression = ioTIFF_UNCOMPRESSED; break;
    case 2: P.TIFF_Compression = ioTIFF_CCITT1D; break;
    // Bit 0 of the T4 options selects two-dimensional coding. TSegmentRows::Next tests the same
    // bit to choose the row decoder, so the two must agree.
    case 3: P.TIFF_Compression = (p.t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D; break;
    case 4: P.TIFF_Compression = ioTIFF_G4FAX; break;
    case 5: P.TIFF_Compression = ioTIFF_LZW; break;
    case 6: P.TIFF_Compression = ioTIFF_OLDJPEG; break;
    case 7: P.TIFF_Compression = ioTIFF_JPEG; break;
    case 32773: P.TIFF_Compression = ioTIFF_PACKBITS; break;
    // Codes not listed, Deflate (8 and 32946) among them, leave TIFF_Compression as the caller had
    // it.
    default: break;
  }
  // The cast relies on the first seven enumerators having the tag values 0 to 6. CIELAB is 8 in
  // the file and is therefore mapped by name.
  if (p.photo >= 0 && p.photo <= 6) P.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(p.photo);
  else if (p.photo == 8) P.TIFF_PhotometInterpret = ioTIFF_CIELAB;
  P.TIFF_PlanarConf = p.planar;
  P.Orientation = p.orientation;
  // Samples beyond the colour ones (ExtraSamples) are dropped on reading.
  if (((p.photo == 2 || p.photo == 3) && p.spp >= 4) || ((p.photo == 0 || p.photo == 1) && p.spp >= 2))
    P.Alpha = ioALPHA_CHANNEL;
  P.TIFF_DocName = p.doc;
  P.TIFF_ImageDescription = p.desc;
  P.TIFF_PageName = p.pageName;
  P.TIFF_PageNumber = p.pageNum;
  P.TIFF_PagesCount = p.pagesCount;
  // Done for pages without a map as well, so that the palette of a page read earlier into the same
  // parameters is not taken for this one's.
  P.FreeColorMap();
  if (!p.colormap.empty()) {
    const size_t n = size_t(1) << p.bps;
    // Some writers store 8-bit values in the 16-bit map; take them as they are.
    bool eight = true;
    // A single value above 255 is enough to treat the whole map as 16-bit; deciding entry by entry
    // would mix the two scales.
    for (uint64_t v : p.colormap)
      if (v > 255) eight = false;
    std::vector<TRGB> map(n);
    for (size_t i = 0; i < n; ++i) {
      auto c = [&](size_t k) { return static_cast<uint8_t>(eight ? p.colormap[k] : (p.colormap[k] >> 8) & 0xFF); };
      // The map stores all reds, then all greens, then all blues. With 8 bits, index 5 takes its
      // colour from entries 5, 261 and 517.
      map[i] = CreateRGB(c(i), c(n + i), c(2 * n + i));
    }
    P.SetColorMap(map.data(), static_cast<int>(n));
  }
  const double f = p.resUnit == 3 ? 2.54 : 1.0;
  // Unit 3 is the centimetre, so a resolution of 118 becomes 118 * 2.54 = 299.72 per inch. Other
  // units are taken as they are.
  P.DpiX = Trunc(p.xres * f);
  P.DpiY = Trunc(p.yres * f);
  // Reached when the resolution tag is missing, since xres then is 0, and when the value is too
  // small to leave a whole number.
  if (P.DpiX == 0) P.DpiX = gSystemDPIX;
  if (P.DpiY == 0) P.DpiY = gSystemDPIY;
  P.TIFF_XPos = Trunc(p.xpos * f);
  P.TIFF_YPos = Trunc(p.ypos * f);
}

// How the samples of a page become pixels.
enum TKind { kBilevel, kGrey, kPalette, kRGB, kRGB555, kCMYK, kLab, kYCbCrJpeg };

// The decisions Plan takes once per page. The row reader and the converter follow them without
// checking again, so a new combination of depth, kind and planes must be admitted in Plan and
// handled in both.
struct TLayout {
  TKind kind = kGrey;
  // colours counts what ConvertRow uses, sppPlane what is stored side by side. Chunky RGB with an
  // extra sample has colours 3 and sppPlane 4; the same page in separate planes has sppPlane 1 and
  // planes 4, of which three are read.
  int colours = 1;      // samples used per pixel
  int sppPlane = 1;     // samples per pixel within one plane's rows
  int planes = 1;       // planes stored (planar) or 1
  uint64_t segW = 0, segH = 0, across = 1, down = 1;
  uint64_t rowBytes = 0;     // bytes of one full-width row of one plane
  uint64_t segRowBytes = 0;  // bytes of one segment row
  bool floatSamples = false;
  int greyShift = 8;    // 16-bit grey
};

// Checks everything the decoding relies on before the bitmap or a row buffer is allocated. The
// order matters: sides and samples are bounded first, so that the products formed further down
// stay small, and the kind is known before compression and predictor are tested against it. On
// false, L may be partly filled and must not be used.
bool Plan(const TPage& p, TLayout& L, uint64_t streamSize) {
  if (p.width == 0 || p.height == 0 || p.width > kMaxSide || p.height > kMaxSide) return false;
  if (p.spp < 1 || p.spp > 64) return false;
  const int b = p.bps;
  if (p.sampleFormat < 0) return false;
  if (p.sampleFormat == 3) {
    // IEEE single and double precision.
    if (b != 32 && b != 64) return false;
    L.floatSamples = true;
  } else if (!(b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 32 || (b > 0 && b < 8))) {
    return false;
  }
  switch (p.photo) {
    case 0: case 1:
      // Only a lone 1-bit sample keeps the 1-bit bitmap. A 1-bit page with extra samples is
      // treated as grey and expanded to 24 bits, because its bits cannot be copied as a row.
      L.kind = (b == 1 && p.spp == 1) ? kBilevel : kGrey;
      L.colours = 1;
      // Pages of this writer are reduced with a shift of 4 instead of 8, so that 4095 already
      // gives 255. ConvertRow clips larger values.
      if (b == 16 && p.software.compare(0, 15, "Look@Molli v1.1") == 0) L.greyShift = 4;
      break;
    case 2:
      // One 16-bit sample in an RGB page is a packed pixel, five bits per colour, and not a grey
      // value.
      if (p.spp == 1 && b == 16) {
        L.kind = kRGB555;
        L.colours = 1;
      } else {
        L.kind = kRGB;
        L.colours = 3;
      }
      break;
    case 3:
      if (p.colormap.empty() || b > 16 || L.floatSamples) return false;
      L.kind = kPalette;
      L.colours = 1;
      break;
    case 5:
      L.kind = kCMYK;
      L.colours = 4;
      break;
    case 6:
      if (p.comp != 7) return false;  // YCbCr only through the JPEG codec, which converts it
      L.kind = kYCbCrJpeg;
      L.colours = 3;
      break;
    case 8:
      if (b != 8) return false;
      L.kind = kLab;
      L.colours = 3;
      break;
    default:
      return false;
  }
  // ConvertRow reads samples 0 to colours - 1 of each pixel without looking at spp again; this is
  // the check that makes them exist.
  if (p.spp < L.colours) return false;
  if (p.planar != 1 && p.planar != 2) return false;
  switch (p.comp) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 32773: case 32946: break;
    default: return false;  // old-style JPEG and codes this reader does not know
  }
  // TiffJpegDecode writes rows of interleaved 8-bit samples and does the colour conversion itself,
  // so other depths, separate planes and other photometric kinds have no path through it.
  if (p.comp == 7 && (b != 8 || p.planar != 1 || !(p.photo == 1 || p.photo == 2 || p.photo == 6))) return false;
  // The fax decoders produce one bit per pixel, so a row of any other layout would not have the
  // size that rowBytes states.
  if ((p.comp == 2 || p.comp == 3 || p.comp == 4) && !(b == 1 && p.spp == 1)) return false;
  // Together with the depths admitted above this leaves 8, 16 and 32 bits, the three widths
  // UndoPredictor handles.
  if (p.predictor == 2 && (b < 8 || b > 32)) return false;
  // The floating-point predictor works on the bytes of whole float samples.
  if (p.predictor == 3 && !L.floatSamples) return false;
  if (p.predictor < 1 || p.predictor > 3) return false;
  if (!L.floatSamples && b > 32) return false;
  // With separate planes each sample has its own set of segments, and a row of one plane holds one
  // sample per pixel. Both the row size and the predictor's stride follow from sppPlane.
  L.planes = p.planar == 2 ? p.spp : 1;
  L.sppPlane = p.planar == 2 ? 1 : p.spp;
  uint64_t bits;
  if (!Mul(p.width, static_cast<uint64_t>(L.sppPlane) * static_cast<uint64_t>(b), bits)) return false;
  L.rowBytes = CeilDiv(bits, 8);
  if (L.rowBytes > kMaxRowBytes) return false;
  if (p.tiled) {
    if (p.tileW == 0 || p.tileH == 0 || p.tileW > kMaxSide || p.tileH > kMaxSide) return false;
    L.segW = p.tileW;
    L.segH = p.tileH;
    // Tiles on the right and bottom edges are stored at full size, so the counts are rounded up
    // and Run cuts off the surplus.
    L.across = CeilDiv(p.width, p.tileW);
    L.down = CeilDiv(p.height, p.tileH);
    if (!Mul(L.segW, static_cast<uint64_t>(L.sppPlane) * static_cast<uint64_t>(b), bits)) return false;
    L.segRowBytes = CeilDiv(bits, 8);
    // Tiles are placed at whole bytes.
    if ((L.segW * static_cast<uint64_t>(L.sppPlane) * static_cast<uint64_t>(b)) % 8 != 0) return false;
  } else {
    L.segW = p.width;
    // A height of 1000 with 300 rows per strip gives 4 strips, the last of 100 rows. Turning 0
    // into the full height also keeps the division below valid.
    L.segH = (p.rps == 0 || p.rps > p.height) ? p.height : p.rps;
    L.across = 1;
    L.down = CeilDiv(p.height, L.segH);
    L.segRowBytes = L.rowBytes;
  }
  uint64_t segs;
  if (!Mul(L.across * L.down, static_cast<uint64_t>(L.planes), segs)) return false;
  // Only the planes that hold colour samples are read.
  const uint64_t usedPlanes = p.planar == 2 ? static_cast<uint64_t>(L.colours) : 1;
  // Too few offsets refuse the page, whereas byte counts may be missing, as Locate can replace
  // them. Planes that only hold extra samples need no offsets.
  if (p.offsets.size() < L.across * L.down * usedPlanes) return false;
  // Size of the decoded data and of the bitmap, then proof from the file.
  uint64_t raw, px;
  if (!Mul(L.rowBytes * static_cast<uint64_t>(L.planes), p.height, raw)) return false;
  if (!Mul(p.width, p.height, px)) return false;
  // Decoded samples take at most 32 bytes per pixel (four 64-bit samples).
  if (!VXPixelsAllowed(static_cast<int64_t>(p.width), static_cast<int64_t>(p.height)) || raw / 32 > VXMaxPixels())
    return false;
  if (raw > kFreeBytes) {
    uint64_t have = 0;
    for (size_t i = 0; i < p.offsets.size(); ++i) {
      uint64_t off = p.offsets[i];
      // A segment outside the stream adds nothing here, and this test also keeps streamSize - off
      // from wrapping below zero.
      if (off >= streamSize) continue;
      uint64_t c = i < p.counts.size() && p.counts[i] ? p.counts[i] : streamSize - off;
      have += std::min(c, streamSize - off);
    }
    // PackBits cannot expand more than 64 times (two bytes give 128).
    const uint64_t ratio = p.comp == 1 ? 1 : p.comp == 32773 ? 64 : kMaxRatio;
    // For 128 MiB of decoded data an uncompressed page must show 128 MiB of segment bytes, a
    // PackBits page 2 MiB and any other 16 KiB.
    if (have == 0 || raw / ratio > have) return false;
  }
  return true;
}

// Reverses the bits of every byte (FillOrder 2 data of codecs that read bytes).
void ReverseBytes(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = kReversedBits[p[i]];
}

// Floating-point prediction (predictor 3): the row's samples were split into
// byte planes, most significant byte first, and the bytes differenced with a
// stride of one pixel. Undone into samples in the file's byte order.
void UndoFloatPredictor(uint8_t* row, uint64_t n, int spp, int bps, bool be, std::vector<uint8_t>& tmp) {
  const size_t bytes = static_cast<size_t>(bps / 8), s = static_cast<size_t>(spp);
  const size_t count = static_cast<size_t>(n) * s, total = count * bytes;
  // A running sum modulo 256 over bytes, not samples. It has to come before the planes are put
  // together, since the differences were taken on the split row.
  for (size_t i = s; i < total; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - s]);
  // The next step moves bytes all over the row, so without this copy it would overwrite bytes it
  // still has to read.
  tmp.assign(row, row + total);
  for (size_t k = 0; k < count; ++k)
    for (size_t b = 0; b < bytes; ++b) row[bytes * k + b] = tmp[(be ? b : bytes - 1 - b) * count + k];
}

// Undoes horizontal differencing on one row of `n` pixels of `spp` samples.
void UndoPredictor(uint8_t* row, uint64_t n, int spp, int bps, bool be) {
  // The stride is one pixel, so each sample adds the one of the same colour to its left. The loops
  // must run left to right, because that neighbour has to be restored already. 8-bit grey bytes
  // 10, 5, 250 become 10, 15, 9, wrapping at 256.
  const size_t s = static_cast<size_t>(spp);
  if (bps == 8) {
    const size_t total = static_cast<size_t>(n) * s;
    for (size_t i = s; i < total; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - s]);
  } else if (bps == 16) {
    const size_t total = static_cast<size_t>(n) * s;
    // Wider samples are summed as whole numbers, so that a carry passes from the low to the high
    // byte. They go back in the file's byte order because Unpack reads them in that order later.
    auto get = [&](size_t i) -> uint16_t {
      return be ? static_cast<uint16_t>((row[2 * i] << 8) | row[2 * i + 1]) : static_cast<uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));
    };
    auto put = [&](size_t i, uint16_t v) {
      if (be) row[2 * i] = static_cast<uint8_t>(v >> 8), row[2 * i + 1] = static_cast<uint8_t>(v);
      else row[2 * i] = static_cast<uint8_t>(v), row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    };
    for (size_t i = s; i < total; ++i) put(i, static_cast<uint16_t>(get(i) + get(i - s)));
  } else if (bps == 32) {
    const size_t total = static_cast<size_t>(n) * s;
    auto get = [&](size_t i) -> uint32_t {
      const uint8_t* q = row + 4 * i;
      return be ? GetBE32(q) : GetLE32(q);
    };
    auto put = [&](size_t i, uint32_t v) {
      uint8_t* q = row + 4 * i;
      if (be) q[0] = uint8_t(v >> 24), q[1] = uint8_t(v >> 16), q[2] = uint8_t(v >> 8), q[3] = uint8_t(v);
      else q[3] = uint8_t(v >> 24), q[2] = uint8_t(v >> 16), q[1] = uint8_t(v >> 8), q[0] = uint8_t(v);
    };
    for (size_t i = s; i < total; ++i) put(i, get(i) + get(i - s));
  }
}

// The rows of one strip or tile, decoded one at a time, so that a strip is
// never held decoded as a whole.
class TSegmentRows {
 public:
  TSegmentRows(const TPage& p, uint64_t segW, uint64_t rowBytes, int sppPlane, bool be, TTIFFLZWDecompFunc lzw)
      : p_(p), segW_(segW), rb_(static_cast<size_t>(rowBytes)), spp_(sppPlane), be_(be), lzw_(lzw) {}
  // Frees what a half-read segment still holds; Run may leave at any row.
  ~TSegmentRows() { Close(); }
  // Takes the segment's bytes (kept by the caller while rows are read).
  bool Open(uint8_t* data, size_t n, uint64_t rows);
  // Uncompressed and PackBits segments are read through a window of the
  // file instead, so that a large strip is never copied whole.
  static bool Streams(int comp) { return comp == 1 || comp == 32773; }
  bool OpenStreamed(TTiffFile& f, uint64_t off, uint64_t cnt, uint64_t rows);
  // The next row (rowBytes, writable), or nullptr for undecodable data.
  uint8_t* Next();

 private:
  void Close();
  size_t PackBitsRow(uint8_t* out);
  // Moves the unread bytes to the front of the window and reads more; false
  // when nothing more could be had.
  bool Refill();

  const TPage& p_;
  uint64_t segW_;
  size_t rb_;
  int spp_;
  bool be_;
  TTIFFLZWDecompFunc lzw_;
  // The input of the current segment: the caller's buffer after Open, the object's own window
  // after OpenStreamed. Bytes from pos_ to n_ are still unread.
  uint8_t* d_ = nullptr;
  size_t n_ = 0, pos_ = 0;
  uint64_t rows_ = 0, row_ = 0;
  std::vector<uint8_t> buf_;
  // Handle owned by the LZW hook. 0 means that no decoder exists yet; the first row of a segment
  // creates it and Close hands it back.
  intptr_t lzwState_ = 0;
  bool zOpen_ = false;
  z_stream z_{};
  std::unique_ptr<TCCITTDecoder> fax_;
  TTiffFile* file_ = nullptr;
  uint64_t srcOff_ = 0, srcLeft_ = 0;
  std::vector<uint8_t> window_;
  std::vector<uint8_t> fpTmp_;  // the byte planes of a float-predicted row
  // PackBits: what is left of a run or literal that crosses a row end.
  size_t litLeft_ = 0, runLeft_ = 0;
  uint8_t runByte_ = 0;
};

void TSegmentRows::Close() {
  // Null data with a live state is the hook's request to release it. Both open functions call
  // Close first, since one object reads many segments and must not carry a decoder over to the
  // next.
  if (lzwState_) lzw_(nullptr, 0, 0, lzwState_);
  lzwState_ = 0;
  if (zOpen_) inflateEnd(&z_);
  zOpen_ = false;
  fax_.reset();
}

bool TSegmentRows::Open(uint8_t* data, size_t n, uint64_t rows) {
  Close();
  // Without a file Refill gives up at once, so the reading stays within the bytes passed in.
  file_ = nullptr;
  d_ = data;
  n_ = n;
  pos_ = 0;
  rows_ = rows;
  row_ = 0;
  litLeft_ = runLeft_ = 0;
  buf_.resize(rb_ + 8);
  const int c = p_.comp;
  const bool bytewise = c == 1 || c == 5 || c == 32773 || c == 8 || c == 32946;
  // Done in place in the caller's buffer, so each call needs freshly read bytes; a second pass
  // would restore the wrong order. The fax decoder is given the fill order instead, and JPEG data
  // is left as it is.
  if (p_.fill == 2 && bytewise) ReverseBytes(d_, n_);
  switch (c) {
    case 1: case 32773: return true;
    case 5: return lzw_ != nullptr;
    case 8: case 32946:
      z_ = z_stream{};
      if (inflateInit(&z_) != Z_OK) return false;
      // Set only after inflateInit has succeeded, so that Close does not end a stream that was
      // never set up.
      zOpen_ = true;
      z_.next_in = d_;
      z_.avail_in = static_cast<uInt>(std::min<size_t>(n_, 0xFFFFFFFFu));
      return true;
    case 2: case 3: case 4:
      fax_ = std::make_unique<TCCITTDecoder>(d_, n_, static_cast<int>(segW_), p_.fill);
      // The file's sense: 0 for white runs.
      fax_->SetWhiteIsZero(true);
      return true;
    case 7: {
      // The JPEG codec decodes the whole segment at once.
      buf_.resize(rb_ * static_cast<size_t>(rows) + 8);
      return TiffJpegDecode(d_, n_, p_.jpegTables.data(), p_.jpegTables.size(), static_cast<int>(segW_),
                            static_cast<int>(rows), spp_, p_.photo == 6, buf_.data(), rb_);
    }
    default: return false;
  }
}

bool TSegmentRows::OpenStreamed(TTiffFile& f, uint64_t off, uint64_t cnt, uint64_t rows) {
  Close();
  file_ = &f;
  srcOff_ = off;
  srcLeft_ = cnt;
  rows_ = rows;
  row_ = 0;
  litLeft_ = runLeft_ = 0;
  buf_.resize(rb_ + 8);
  // At least two rows, so that with less than one row left unread there is room for a full one.
  // This lets Next get by with a single Refill per uncompressed row.
  window_.resize(std::max<size_t>(size_t(1) << 20, 2 * rb_));
  d_ = window_.data();
  n_ = pos_ = 0;
  // The result is not needed: a segment without readable bytes is not an error here, and Next
  // fills its rows with zeros.
  Refill();
  return true;
}

bool TSegmentRows::Refill() {
  if (!file_ || srcLeft_ == 0) return false;
  const size_t keep = n_ - pos_;
  if (keep) std::memmove(window_.data(), window_.data() + pos_, keep);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(window_.size() - keep, srcLeft_));
  if (take == 0 || !file_->ReadAt(srcOff_, window_.data() + keep, take)) {
    // After a failed read no further one is tried. The bytes kept from before are already at the
    // front of the window and can still be used.
    srcLeft_ = 0;
    n_ = keep;
    pos_ = 0;
    return false;
  }
  // Only the new bytes are reversed. The kept ones were done when they were read, and reversing
  // them twice would undo it.
  if (p_.fill == 2) ReverseBytes(window_.data() + keep, take);
  srcOff_ += take;
  srcLeft_ -= take;
  d_ = window_.data();
  n_ = keep + take;
  pos_ = 0;
  return true;
}

// Fills one row and returns its length, which is less than rb_ only when the data ran out. Runs
// and literals may cross a row end: with rows of 100 bytes a run of 128 fills the first and leaves
// 28 in runLeft_ for the next call.
size_t TSegmentRows::PackBitsRow(uint8_t* out) {
  size_t o = 0;
  while (o < rb_) {
    if (runLeft_) {
      const size_t k = std::min(runLeft_, rb_ - o);
      std::memset(out + o, runByte_, k);
      o += k;
      runLeft_ -= k;
      continue;
    }
    if (litLeft_) {
      if (pos_ >= n_ && !Refill()) {
        litLeft_ = 0;
        break;
      }
      size_t k = std::min(litLeft_, rb_ - o);
      k = std::min(k, n_ - pos_);
      std::memcpy(out + o, d_ + pos_, k);
      o += k;
      pos_ += k;
      litLeft_ -= k;
      continue;
    }
    if (pos_ >= n_ && !Refill()) break;
    // Read as signed: 0 to 127 announce that many literal bytes plus one, -1 to -127 a run of 1 -
    // c. 0xFE is -2, hence three copies. -128 does nothing.
    const int c = static_cast<int8_t>(d_[pos_++]);
    if (c >= 0) {
      litLeft_ = static_cast<size_t>(c) + 1;
    } else if (c != -128) {
      // The count may be the last byte of the window and the value the first of the next, so the
      // end is tested again between them.
      if (pos_ >= n_ && !Refill()) break;
      runByte_ = d_[pos_++];
      runLeft_ = static_cast<size_t>(1 - c);
    }
  }
  return o;
}

// The row may lie in the input, in buf_ or in the LZW hook's memory, so it is good only until the
// next call or the next open. It is writable because the predictors work in place. Data that
// merely ends early gives zeros; nullptr is for data that is invalid or for a call past the last
// row.
uint8_t* TSegmentRows::Next() {
  if (row_ >= rows_) return nullptr;
  uint8_t* out = buf_.data();
  switch (p_.comp) {
    case 1: {
      if (n_ - pos_ < rb_) Refill();
      if (n_ - pos_ >= rb_) {
        out = d_ + pos_;  // used in place
        pos_ += rb_;
      } else {
        const size_t k = n_ - pos_;
        if (k) std::memcpy(out, d_ + pos_, k);
        std::memset(out + k, 0, rb_ - k);
        pos_ = n_;
      }
      break;
    }
    case 32773: {
      const size_t k = PackBitsRow(out);
      std::memset(out + k, 0, rb_ - k);
      break;
    }
    case 5: {
      // The hook takes a null pointer as a release, so an empty segment is not passed on; it
      // counts as undecodable.
      uint8_t* r = n_ ? lzw_(d_, n_, static_cast<int>(rb_), lzwState_) : nullptr;
      if (!r) return nullptr;
      out = r;
      break;
    }
    case 8: case 32946: {
      z_.next_out = out;
      z_.avail_out = static_cast<uInt>(rb_);
      int r = Z_OK;
      while (z_.avail_out && r == Z_OK) r = inflate(&z_, Z_NO_FLUSH);
      // Z_BUF_ERROR means that the input is used up and Z_STREAM_END that the stream is complete.
      // Both may leave the row short, and the rest is filled with zeros. Other codes mean corrupt
      // data.
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return nullptr;
      if (z_.avail_out) std::memset(out + (rb_ - z_.avail_out), 0, z_.avail_out);
      break;
    }
    case 2: case 3: case 4:
      if (p_.comp == 2) fax_->DecodeRowMH(out);
      else if (p_.comp == 4) fax_->DecodeRowG4(out);
      else if (p_.t4 & 1) fax_->DecodeRowG32D(out);
      else fax_->DecodeRow1D(out);
      break;
    case 7:
      // Open has decoded the whole segment already, so this only picks the row; it must happen
      // before row_ is advanced.
      out = buf_.data() + static_cast<size_t>(row_) * rb_;
      break;
    default:
      return nullptr;
  }
  ++row_;
  // Covers the full segment width, including the part of an edge tile that is later cut off, with
  // the sample count of one plane as stride.
  if (p_.predictor == 2) UndoPredictor(out, segW_, spp_, p_.bps, be_);
  if (p_.predictor == 3) UndoFloatPredictor(out, segW_, spp_, p_.bps, be_, fpTmp_);
  return out;
}

class TPageReader {
 public:
  TPageReader(TTiffFile& f, const TPage& p, const TLayout& L, TIOParamsVals& P, TTIFFLZWDecompFunc lzw)
      : f_(f), p_(p), L_(L), P_(P), lzw_(lzw) {}
  // false: undecodable data.
  bool Run(TBitmap* bm, TProgressRec& Progress);

 private:
  bool Locate(uint64_t index, uint64_t& off, uint64_t& cnt);
  bool OpenSegment(uint64_t index, uint64_t rows, std::vector<uint8_t>& data, TSegmentRows& seg);
  void ConvertRow(const uint8_t* const* planes, uint8_t* dst);
  void Unpack(const uint8_t* src, uint64_t n, uint16_t* dst, bool scale);

  TTiffFile& f_;
  const TPage& p_;
  const TLayout& L_;
  TIOParamsVals& P_;
  TTIFFLZWDecompFunc lzw_;
  // Scratch for one row in the generic path: all values of colour 0, then all of colour 1 and so
  // on, each as wide as the page.
  std::vector<uint16_t> vals_;
};

bool TPageReader::Locate(uint64_t index, uint64_t& off, uint64_t& cnt) {
  const uint64_t size = f_.Size();
  // A segment that starts outside the stream has no data at all.
  if (index >= p_.offsets.size() || p_.offsets[index] >= size) return false;
  off = p_.offsets[index];
  cnt = index < p_.counts.size() && p_.counts[index] ? p_.counts[index] : size - off;
  // The test above ensures off < size, so the difference cannot wrap, and a count that is too
  // large is cut at the end of the stream.
  if (cnt > size - off) cnt = size - off;
  return true;
}

// data belongs to the caller and must stay alive and unchanged while rows are taken from seg,
// which keeps a pointer into it. For streamed compressions it is not used.
bool TPageReader::OpenSegment(uint64_t index, uint64_t rows, std::vector<uint8_t>& data, TSegmentRows& seg) {
  uint64_t off, cnt;
  if (!Locate(index, off, cnt)) return false;
  if (TSegmentRows::Streams(p_.comp)) return seg.OpenStreamed(f_, off, cnt, rows);
  data.resize(static_cast<size_t>(cnt));
  if (cnt && !f_.ReadAt(off, data.data(), data.size())) return false;
  return seg.Open(data.data(), data.size(), rows);
}

// Samples of n values into 16 bits: scaled to 0..65535 (scale) or raw.
void TPageReader::Unpack(const uint8_t* src, uint64_t n, uint16_t* dst, bool scale) {
  const int b = p_.bps;
  const bool be = f_.BigEndian();
  if (b == 8) {
    // 257 maps 255 to exactly 65535, and the high byte gives the original back: 128 becomes 32896,
    // and 32896 >> 8 is 128 again.
    for (uint64_t i = 0; i < n; ++i) dst[i] = scale ? static_cast<uint16_t>(src[i] * 257) : src[i];
  } else if (b == 16) {
    for (uint64_t i = 0; i < n; ++i)
      dst[i] = be ? static_cast<uint16_t>((src[2 * i] << 8) | src[2 * i + 1]) : static_cast<uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
  } else if (b == 64) {
    // Only float samples come this wide (the plan refuses 64-bit integers).
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* q = src + 8 * i;
      uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v = (v << 8) | q[be ? k : 7 - k];
      double x;
      std::memcpy(&x, &v, 8);
      // Written as a negation so that NaN, which fails every comparison, becomes 0 as well and
      // never reaches lround.
      if (!(x > 0)) x = 0;
      if (x > 1) x = 1;
      dst[i] = static_cast<uint16_t>(std::lround(x * 65535.0));
    }
  } else if (b == 32) {
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* q = src + 4 * i;
      uint32_t v = be ? (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]
                      : (uint32_t(q[3]) << 24) | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
      if (L_.floatSamples) {
        float fl;
        std::memcpy(&fl, &v, 4);
        double x = fl;
        if (!(x > 0)) x = 0;
        if (x > 1) x = 1;
        dst[i] = static_cast<uint16_t>(std::lround(x * 65535.0));
      } else {
        dst[i] = static_cast<uint16_t>(v >> 16);
      }
    }
  } else {
    const uint32_t maxv = (1u << b) - 1;
    uint64_t bit = 0;
    for (uint64_t i = 0; i < n; ++i, bit += static_cast<uint64_t>(b)) {
      // Samples of fewer than 8 bits, most significant first.
      uint32_t w = static_cast<uint32_t>(src[bit >> 3]) << 8;
      // The second byte is fetched only when the sample crosses into it, so the last sample does
      // not read past the row. With 3 bits, the third sample starts at bit 6, needs bits 6 to 8
      // and is shifted down by 16 - 6 - 3 = 7.
      if (((bit & 7) + static_cast<uint64_t>(b)) > 8) w |= src[(bit >> 3) + 1];
      uint32_t v = (w >> (16 - (bit & 7) - static_cast<uint64_t>(b))) & maxv;
      // Scaling spreads the values over the full range: of 4 bits, 15 becomes 65535 and 8 becomes
      // 34952.
      dst[i] = scale ? static_cast<uint16_t>(v * 65535u / maxv) : static_cast<uint16_t>(v);
    }
  }
}

inline uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// Turns a linear intensity into a byte with a square root as gamma: 0.25 gives 0.5 * 256 = 128.
// Zero, negative values and NaN give 0.
uint8_t LabChannel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  int r = static_cast<int>(std::sqrt(v) * 256);
  return static_cast<uint8_t>(r > 255 ? 255 : r);
}

void LabToRGB(uint8_t Lb, uint8_t ab, uint8_t bb, TRGB& out) {
  int a = static_cast<int8_t>(ab), b = static_cast<int8_t>(bb);
  if (a == -128) a = 128;
  if (b == -128) b = 128;
  const double L = Lb / 255.0 * 100.0;
  const double as = (a + 127) / 255.0 * 200.0 - 100.0;
  const double bs = (b + 127) / 255.0 * 200.0 - 100.0;
  const double fy = (L + 16) / 116.0;
  double X, Y, Z;
  // Near black the cube is replaced by a straight line, as CIE Lab defines it. X and Z are then
  // derived from Y by a small offset.
  if (L < 7.9996) {
    Y = L / 903.3;
    X = as / 3893.5 + Y;
    Z = Y - bs / 1557.4;
  } else {
    X = std::pow(as / 500.0 + fy, 3);
    Y = fy * fy * fy;
    Z = std::pow(fy - bs / 200.0, 3);
  }
  // The factors of each line add up to 1, so equal X, Y and Z give equal red, green and blue. The
  // sums are taken on linear values; LabChannel clips and applies the gamma afterwards.
  out.r = LabChannel(2.69 * X - 1.276 * Y - 0.414 * Z);
  out.g = LabChannel(-1.022 * X + 1.978 * Y + 0.044 * Z);
  out.b = LabChannel(0.061 * X - 0.224 * Y + 1.163 * Z);
}

// Turns one full-width row into bitmap pixels. planes holds one pointer per colour for separate
// planes and a single interleaved row otherwise. Bilevel rows are copied as bits, 8-bit chunky
// rows go straight to pixels, and the rest passes through 16-bit values.
void TPageReader::ConvertRow(const uint8_t* const* planes, uint8_t* dst) {
  const uint64_t W = p_.width;
  const int spp = p_.spp;
  if (L_.kind == kBilevel) {
    const size_t nb = static_cast<size_t>(CeilDiv(W, 8));
    // Bitmap rows hold 1 for white.
    if (p_.photo == 1) std::memcpy(dst, planes[0], nb);
    else
      for (size_t i = 0; i < nb; ++i) dst[i] = static_cast<uint8_t>(~planes[0][i]);
    // Clears the bits behind the last pixel, which the inversion may have set. A width of 10 uses
    // 2 bytes and masks the second with 0xC0.
    if (W & 7) dst[nb - 1] &= static_cast<uint8_t>(0xFF << (8 - (W & 7)));
    return;
  }
  TRGB* px = reinterpret_cast<TRGB*>(dst);
  // Fast paths: 8-bit chunky samples.
  if (p_.bps == 8 && p_.planar == 1) {
    const uint8_t* s = planes[0];
    const size_t st = static_cast<size_t>(spp);
    switch (L_.kind) {
      case kRGB: case kYCbCrJpeg:
        if (st == 3) {
          // The bitmap stores blue first, so three-sample rows only need the outer bytes of each
          // pixel exchanged. Converted JPEG data arrives as RGB and takes the same way.
          SwapRedBlue24(s, dst, static_cast<size_t>(W));
          return;
        }
        for (uint64_t x = 0; x < W; ++x, s += st) px[x].r = s[0], px[x].g = s[1], px[x].b = s[2];
        return;
      case kGrey:
        for (uint64_t x = 0; x < W; ++x, s += st) {
          uint8_t g = p_.photo == 0 ? static_cast<uint8_t>(255 - s[0]) : s[0];
          px[x].r = px[x].g = px[x].b = g;
        }
        return;
      case kPalette:
        // There is no range check here: the lookup depends on the map having all 256 entries,
        // which is why ReadTags drops a map that is too short.
        for (uint64_t x = 0; x < W; ++x, s += st) px[x] = P_.ColorMap[s[0]];
        return;
      case kCMYK:
        for (uint64_t x = 0; x < W; ++x, s += st) {
          // k is the light that black ink lets through, and it dims the other three: without cyan
          // and with black 55, red is 255 * 200 / 255 = 200.
          const int k = 255 - s[3];
          px[x].r = static_cast<uint8_t>((255 - s[0]) * k / 255);
          px[x].g = static_cast<uint8_t>((255 - s[1]) * k / 255);
          px[x].b = static_cast<uint8_t>((255 - s[2]) * k / 255);
        }
        return;
      case kLab:
        for (uint64_t x = 0; x < W; ++x, s += st) LabToRGB(s[0], s[1], s[2], px[x]);
        return;
      default: break;
    }
  }
  // Generic path: every colour channel into 16-bit values first.
  const size_t w = static_cast<size_t>(W);
  const int nc = L_.colours;
  // Palette indices and packed 5-5-5 pixels must keep their exact value. Scaled, the 4-bit index 3
  // would turn into 13107.
  const bool raw = L_.kind == kPalette || L_.kind == kRGB555 || (L_.kind == kGrey && p_.bps == 16);
  vals_.resize(static_cast<size_t>(nc) * w);
  std::vector<uint16_t> tmp;
  for (int c = 0; c < nc; ++c) {
    uint16_t* out = vals_.data() + static_cast<size_t>(c) * w;
    if (p_.planar == 2) {
      Unpack(planes[c], W, out, !raw);
    } else {
      if (tmp.size() < w * static_cast<size_t>(spp)) tmp.resize(w * static_cast<size_t>(spp));
      // An interleaved row is unpacked once, on the first colour, and the later colours pick their
      // samples from the same tmp. The loop must therefore start at colour 0.
      if (c == 0) Unpack(planes[0], W * static_cast<uint64_t>(spp), tmp.data(), !raw);
      for (size_t x = 0; x < w; ++x) out[x] = tmp[x * static_cast<size_t>(spp) + static_cast<size_t>(c)];
    }
  }
  const uint16_t* c0 = vals_.data();
  const uint16_t* c1 = c0 + w;
  const uint16_t* c2 = c1 + w;
  const uint16_t* c3 = c2 + w;
  for (size_t x = 0; x < w; ++x) {
    switch (L_.kind) {
      case kGrey: {
        uint8_t g;
        if (p_.bps == 16) {
          uint16_t v = p_.photo == 0 ? static_cast<uint16_t>(65535 - c0[x]) : c0[x];
          // With the usual shift of 8 the result always fits a byte. With a shift of 4 it may not:
          // 5000 gives 312 and is clipped to 255.
          uint32_t s = static_cast<uint32_t>(v) >> L_.greyShift;
          g = static_cast<uint8_t>(s > 255 ? 255 : s);
        } else {
          g = Hi(c0[x]);
          if (p_.photo == 0) g = static_cast<uint8_t>(255 - g);
        }
        px[x].r = px[x].g = px[x].b = g;
        break;
      }
      case kPalette: {
        const uint16_t i = c0[x];
        // An index beyond the map gives a default colour instead of a read past its end.
        px[x] = i < P_.ColorMap.size() ? P_.ColorMap[i] : TRGB{};
        break;
      }
      case kRGB: case kYCbCrJpeg:
        px[x].r = Hi(c0[x]), px[x].g = Hi(c1[x]), px[x].b = Hi(c2[x]);
        break;
      case kRGB555: {
        const uint16_t v = c0[x];
        px[x].r = static_cast<uint8_t>(((v >> 10) & 31) * 8);
        px[x].g = static_cast<uint8_t>(((v >> 5) & 31) * 8);
        px[x].b = static_cast<uint8_t>((v & 31) * 8);
        break;
      }
      case kCMYK: {
        const int k = 255 - Hi(c3[x]);
        px[x].r = static_cast<uint8_t>((255 - Hi(c0[x])) * k / 255);
        px[x].g = static_cast<uint8_t>((255 - Hi(c1[x])) * k / 255);
        px[x].b = static_cast<uint8_t>((255 - Hi(c2[x])) * k / 255);
        break;
      }
      case kLab:
        LabToRGB(Hi(c0[x]), Hi(c1[x]), Hi(c2[x]), px[x]);
        break;
      default: break;
    }
  }
}

// Works from top to bottom and counts finished rows in done. Strips are converted row by row as
// they are decoded, while tiles need a whole band first, because one image row runs through all
// tiles of that band.
bool TPageReader::Run(TBitmap* bm, TProgressRec& Progress) {
  const uint64_t H = p_.height;
  const int usedPlanes = p_.planar == 2 ? L_.colours : 1;
  const uint64_t segsPerPlane = L_.across * L_.down;
  const bool be = f_.BigEndian();
  // One input buffer and one reader per plane: rows of separate planes are needed side by side, so
  // their strips are open at the same time.
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(usedPlanes));
  std::vector<std::unique_ptr<TSegmentRows>> seg;
  for (int pl = 0; pl < usedPlanes; ++pl)
    seg.push_back(std::make_unique<TSegmentRows>(p_, L_.segW, L_.segRowBytes, L_.sppPlane, be, lzw_));
  // Tiles are gathered into a band of full rows first.
  std::vector<std::vector<uint8_t>> band(p_.tiled ? static_cast<size_t>(usedPlanes) : 0);
  Progress.Begin(static_cast<int64_t>(H));
  uint64_t done = 0;
  bool ok = true;
  // Each way out goes through here, so that whatever stops the reading, the rows from done on are
  // cleared.
  auto finish = [&](bool result) {
    // Rows no strip reached are black, never what the bitmap held before.
    for (uint64_t y = done; y < H; ++y) std::memset(bm->Scanline(static_cast<int>(y)), 0, bm->RowLen());
    return result;
  };
  const uint8_t* planes[64];
  for (uint64_t sr = 0; sr < L_.down && ok; ++sr) {
    const uint64_t y0 = sr * L_.segH;
    const uint64_t rows = std::min(L_.segH, H - y0);
    if (!p_.tiled) {
      for (int pl = 0; pl < usedPlanes; ++pl) {
        // With 3 planes of 10 strips, strip 4 of plane 2 is segment 24.
        const uint64_t index = static_cast<uint64_t>(pl) * segsPerPlane + sr;
        auto& d = data[static_cast<size_t>(pl)];
        if (!OpenSegment(index, rows, d, *seg[static_cast<size_t>(pl)])) return finish(false);
      }
      for (uint64_t r = 0; r < rows; ++r) {
        for (int pl = 0; pl < usedPlanes; ++pl) {
          planes[pl] = seg[static_cast<size_t>(pl)]->Next();
          if (!planes[pl]) return finish(false);
        }
        ConvertRow(planes, bm->Scanline(static_cast<int>(y0 + r)));
        ++done;
        // A stop requested through the progress record is not a failure: the rows so far stay and
        // true is returned.
        if (Progress.Step(static_cast<int64_t>(done))) return finish(true);
      }
      continue;
    }
    for (int pl = 0; pl < usedPlanes; ++pl) {
      std::vector<uint8_t>& b = band[static_cast<size_t>(pl)];
      b.resize(static_cast<size_t>(L_.rowBytes * rows));
      for (uint64_t sc = 0; sc < L_.across; ++sc) {
        const uint64_t index = static_cast<uint64_t>(pl) * segsPerPlane + sr * L_.across + sc;
        // Tiles are read one after another, so a plane's buffer and reader serve again for the
        // next tile.
        auto& d = data[static_cast<size_t>(pl)];
        // A tile holds TileLength rows even at the bottom edge.
        if (!OpenSegment(index, L_.segH, d, *seg[static_cast<size_t>(pl)])) return finish(false);
        const uint64_t x0 = sc * L_.segRowBytes;
        // Cuts the padding of the last tile. For a width of 1000 in 8-bit grey and tiles of 256,
        // the fourth starts at 768 and gives 232 bytes.
        const uint64_t take = std::min(L_.segRowBytes, L_.rowBytes - x0);
        for (uint64_t r = 0; r < rows; ++r) {
          const uint8_t* t = seg[static_cast<size_t>(pl)]->Next();
          // done counts converted rows only, so a broken tile leaves its whole band black, even
          // where tiles to its left were decoded.
          if (!t) return finish(false);
          std::memcpy(b.data() + r * L_.rowBytes + x0, t, static_cast<size_t>(take));
        }
      }
    }
    for (uint64_t r = 0; r < rows; ++r) {
      for (int pl = 0; pl < usedPlanes; ++pl) planes[pl] = band[static_cast<size_t>(pl)].data() + r * L_.rowBytes;
      ConvertRow(planes, bm->Scanline(static_cast<int>(y0 + r)));
      ++done;
      if (Progress.Step(static_cast<int64_t>(done))) return finish(true);
    }
  }
  return finish(ok);
}

// The reader; with Index the chain of IFDs found before is used instead of
// walking it again.
void ReadTiffImpl(TBitmap* Bitmap, TStream* Stream, int& PageCount, TIOParamsVals* Params, TProgressRec& Progress,
                  bool ParamsOnly, const TTiffPageIndex* Index) {
  PageCount = 0;
  TTiffFile f;
  if (!Stream || !f.Open(Stream)) {
    VXFail(Progress, "not a TIFF file");
    return;
  }
  bool broken = false;
  std::vector<uint64_t> walked;
  if (Index) broken = Index->Broken;
  else walked = f.Chain(1u << 20, &broken);
  const std::vector<uint64_t>& chain = Index ? Index->Pages : walked;
  PageCount = static_cast<int>(std::min<size_t>(chain.size(), 0x7FFFFFFF));
  // A call without parameters only wants the page count and ends here; EnumTIFFImStream relies on
  // it.
  if (!Params) return;
  const int index = Params->TIFF_ImageIndex;
  if (index < 0 || static_cast<size_t>(index) >= chain.size()) {
    // Past a chain that ended at an IFD outside the file, the page is lost, not absent.
    if (broken) VXFail(Progress, "TIFF page directory outside the file");
    // A page number beyond the end of an intact chain is no failure: the bitmap is left alone, and
    // PageCount tells the caller how many pages there are.
    return;
  }
  std::vector<TEntry> entries;
  uint64_t next;
  if (!f.ReadIFD(chain[static_cast<size_t>(index)], &entries, next)) {
    VXFail(Progress, "TIFF page directory outside the file");
    return;
  }
  TPage p;
  bool bpsDiffer = false;
  ReadTags(f, entries, p, bpsDiffer);
  // Checked before FillParams, so the caller's parameters are untouched when the page is refused
  // here.
  if (bpsDiffer) {
    VXFail(Progress, "TIFF samples of different sizes");
    return;
  }
  FillParams(p, *Params);
  TTIFFLZWDecompFunc lzw = Params->TIFF_LZWDecompFunc ? Params->TIFF_LZWDecompFunc : DefTIFF_LZWDECOMPFUNC;
  // Placed before the ParamsOnly return, so asking just for the parameters of an LZW page fails as
  // well when there is no decoder.
  if (p.comp == 5 && !lzw) {
    VXFail(Progress, "no LZW decoder installed");
    return;
  }
  if (ParamsOnly) return;
  if (!Bitmap) return;
  TLayout L;
  if (!Plan(p, L, f.Size())) {
    VXFail(Progress, "TIFF page layout not supported or not backed by the file");
    return;
  }
  if (p.comp == 7 && !TiffJpegAvailable()) {
    VXFail(Progress, "no JPEG decoder for this TIFF");
    return;
  }
  // Has to match what ConvertRow writes: packed bits for kBilevel and three bytes per pixel for
  // the other kinds.
  Bitmap->SetPixelFormat(L.kind == kBilevel ? pf1bit : pf24bit);
  Bitmap->SetSize(static_cast<int>(p.width), static_cast<int>(p.height));
  TPageReader r(f, p, L, *Params, lzw);
  // On failure the bitmap keeps its size and the rows decoded so far, with black below them.
  if (!r.Run(Bitmap, Progress)) VXFail(Progress, "broken TIFF strip data");
}

}  // namespace

void TIFFReadStream(TBitmap* Bitmap, TStream* Stream, int& PageCount, TIOParamsVals* Params, TProgressRec& Progress,
                    bool ParamsOnly) {
  ReadTiffImpl(Bitmap, Stream, PageCount, Params, Progress, ParamsOnly, nullptr);
}

// Walks the directory chain once so that later page reads can skip it. The stream position is put
// back whether or not this succeeds, and is recorded in Index.Start as the place the index belongs
// to.
bool IndexTIFFStream(TStream* Stream, TTiffPageIndex& Index) {
  Index = TTiffPageIndex{};
  if (!Stream) return false;
  const int64_t start = Stream->Position();
  TTiffFile f;
  bool ok = f.Open(Stream);
  if (ok) {
    Index.Pages = f.Chain(1u << 20, &Index.Broken);
    Index.Start = start;
  }
  Stream->SetPosition(start);
  return ok;
}

// The index is used only if the stream stands where it stood during indexing. Otherwise the chain
// is walked afresh, which is slower but does not apply offsets to the wrong place.
void TIFFReadStreamIndexed(TBitmap* Bitmap, TStream* Stream, const TTiffPageIndex& Index, int& PageCount,
                           TIOParamsVals* Params, TProgressRec& Progress) {
  ReadTiffImpl(Bitmap, Stream, PageCount, Params, Progress, false,
               Stream && Index.Start >= 0 && Index.Start == Stream->Position() ? &Index : nullptr);
}

namespace algo {
// Counts the pages without decoding any and restores the stream position. The result is 0 for a
// stream that is not a TIFF. Stream must not be null, as its position is asked for first.
int EnumTIFFImStream(TStream* Stream) {
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int pages = 0;
  const int64_t pos = Stream->Position();
  TIFFReadStream(nullptr, Stream, pages, nullptr, pr, false);
  Stream->SetPosition(pos);
  return pages;
}
}  // namespace algo

}  // namespace vx
