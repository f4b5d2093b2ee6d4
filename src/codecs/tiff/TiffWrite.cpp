// TIFF writer (one strip per page, little-endian) and page deletion.
#include <algorithm>
#include <vexora/platform/core/ByteOrder.h>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <vexora/codecs/tiff/TiffCcitt.h>
#include <vexora/codecs/tiff/TiffDir.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/foundation/VxRowSwap.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/imaging/Primitives.h>

namespace vx {
namespace {

using namespace tiff;


// One 12-byte directory entry, held in memory until the IFD is written. The value bytes are kept
// in file order: either the data itself, left-aligned and zero-padded, or a 32-bit offset to it.
struct TOutEntry {
  uint16_t tag, type;
  uint32_t count;
  uint8_t value[4];
};

// Builds the entries of one page; values that do not fit in an entry are
// written to the stream where it stands, at an even offset.
class TIfdBuilder {
 public:
  // Offsets in the file count from base, not from the start of the stream, so a TIFF can sit
  // behind other data. The stream is borrowed.
  TIfdBuilder(TStream* s, int64_t base) : s_(s), base_(base) {}
  // Data longer than 4 bytes goes to the stream at once, so the moment of the call decides where
  // it lands. Three 16-bit samples take 6 bytes and leave the entry holding an offset; a single
  // one takes 2 and stays inside.
  void Add(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& data) {
    TOutEntry e{tag, type, count, {0, 0, 0, 0}};
    if (data.size() <= 4) {
      std::memcpy(e.value, data.data(), data.size());
    } else {
      Align();
      const uint32_t off = static_cast<uint32_t>(s_->Position() - base_);
      s_->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
      for (int i = 0; i < 4; ++i) e.value[i] = static_cast<uint8_t>(off >> (8 * i));
    }
    entries_.push_back(e);
  }
  void Short(uint16_t tag, uint16_t v) {
    std::vector<uint8_t> d;
    PutLE16(d, v);
    Add(tag, ttSHORT, 1, d);
  }
  void Long(uint16_t tag, uint32_t v) {
    std::vector<uint8_t> d;
    PutLE32(d, v);
    Add(tag, ttLONG, 1, d);
  }
  // Two LONGs make 8 bytes, too many for an entry, so each call writes to the stream and moves its
  // position.
  void Rational(uint16_t tag, uint32_t num, uint32_t den) {
    std::vector<uint8_t> d;
    PutLE32(d, num);
    PutLE32(d, den);
    Add(tag, ttRATIONAL, 1, d);
  }
  // The count includes the closing zero byte: "abc" counts 4 and still fits inside the entry,
  // "abcd" counts 5 and goes to the stream.
  void Ascii(uint16_t tag, const std::string& s) {
    std::vector<uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    Add(tag, ttASCII, static_cast<uint32_t>(d.size()), d);
  }
  // Evenness is measured from base: with base 3 and the stream at 10, the offset is 7, so one zero
  // byte is added.
  void Align() {
    if ((s_->Position() - base_) & 1) s_->WriteByte(0);
  }
  // Writes the IFD (entries in ascending tag order) at an even offset and
  // returns that offset.
  uint32_t WriteIFD(uint32_t next) {
    Align();
    const uint32_t off = static_cast<uint32_t>(s_->Position() - base_);
    // TIFF requires ascending tags, but the writer adds entries as their values become known (320
    // before 269, 317 before 282), so the order is made here.
    std::stable_sort(entries_.begin(), entries_.end(), [](const TOutEntry& a, const TOutEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> d;
    PutLE16(d, static_cast<uint16_t>(entries_.size()));
    for (const TOutEntry& e : entries_) {
      PutLE16(d, e.tag);
      PutLE16(d, e.type);
      PutLE32(d, e.count);
      d.insert(d.end(), e.value, e.value + 4);
    }
    // The link to the next IFD follows the entries directly; 0 ends the chain. With n entries the
    // block is 2 + 12n + 4 bytes.
    PutLE32(d, next);
    s_->WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
    return off;
  }

 private:
  TStream* s_;
  int64_t base_;
  std::vector<TOutEntry> entries_;
};

// Collects coded bytes and writes them in large pieces.
class TSink : public TStream {
 public:
  explicit TSink(TStream* s) : s_(s) { buf_.reserve(1 << 16); }
  // A destructor must not throw (it may run while a write error unwinds):
  // the writer flushes explicitly, where an error can still be reported.
  ~TSink() override {
    try {
      Flush();
    } catch (...) {
    }
  }
  int64_t Read(void*, int64_t) override { return 0; }
  // Takes all n bytes into the buffer and reports them as written. An error of the real stream
  // therefore shows up in a Flush, perhaps many rows later.
  int64_t Write(const void* b, int64_t n) override {
    const uint8_t* p = static_cast<const uint8_t*>(b);
    buf_.insert(buf_.end(), p, p + n);
    written_ += n;
    if (buf_.size() >= (1u << 16)) Flush();
    return n;
  }
  // The sink cannot be repositioned: a seek moves nothing and answers with the count of bytes
  // accepted so far.
  int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
  void SetSize(int64_t) override {}
  // The buffer is emptied after the write has returned. If WriteBuffer throws, the bytes are still
  // held and the destructor tries them once more.
  void Flush() {
    if (!buf_.empty()) s_->WriteBuffer(buf_.data(), static_cast<int64_t>(buf_.size()));
    buf_.clear();
  }
  int64_t Written() const { return written_; }

 private:
  TStream* s_;
  std::vector<uint8_t> buf_;
  int64_t written_ = 0;
};

}  // namespace

// Writes the bitmap as one page. The stream must stand at the start of the TIFF, also when
// appending, because base is taken from there. Strip and IFD are written first, and the header or
// chain link that makes the page reachable comes last. Returns 0 on failure, otherwise the page
// count including the new page.
int TIFFWriteStream(TStream* Stream, bool Append, TBitmap* Bitmap, TProgressRec& Progress, TIOParamsVals& Params) {
  if (!Stream || !Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
    Progress.Fail();
    return 0;
  }
  const int64_t base = Stream->Position();
  // Working bitmap.
  const bool oneBit = Params.BitsPerSample == 1 && Params.SamplesPerPixel == 1;
  // Owns the converted copy when one is needed; bm points to it or to the caller's bitmap, which
  // stays unmodified either way.
  std::unique_ptr<TBitmap> work;
  TBitmap* bm = Bitmap;
  // Two colours other than black and white go out as a two-entry palette
  // page (darker first), so a coloured 1-bit picture keeps its colours; fax
  // coding, defined for bilevel pages only, keeps black and white.
  const bool fax = Params.TIFF_Compression == ioTIFF_CCITT1D || Params.TIFF_Compression == ioTIFF_G3FAX1D ||
                   Params.TIFF_Compression == ioTIFF_G3FAX2D || Params.TIFF_Compression == ioTIFF_G4FAX;
  bool twoPalette = false;
  TRGB pal2[2] = {};
  if (oneBit) {
    if (Bitmap->PixelFormat() != pf1bit) {
      TRGB c0, c1;
      // A null result means no two-colour version could be made; the branch below then dithers a
      // 24-bit copy to black and white.
      work.reset(algo::ConvertTo1bit(Bitmap, c0, c1));
      if (work) {
        pal2[0] = c0;
        pal2[1] = c1;
        twoPalette = !fax && !(c0 == CreateRGB(0, 0, 0) && c1 == CreateRGB(255, 255, 255));
        // Two colours: the brighter one becomes white.
        if (!twoPalette && GreyLevel(c0.r, c0.g, c0.b) > GreyLevel(c1.r, c1.g, c1.b))
          for (int y = 0; y < work->Height(); ++y) {
            uint8_t* r = work->Scanline(y);
            // Flipping each bit swaps the two colours. The page is then written with photometric
            // 1, where a 0 bit is black, so the brighter colour has to be the 1 bit.
            for (size_t i = 0; i < work->RowLen(); ++i) r[i] = static_cast<uint8_t>(~r[i]);
          }
      } else {
        work = std::make_unique<TBitmap>();
        work->Assign(Bitmap);
        if (work->PixelFormat() != pf24bit) work->SetPixelFormat(pf24bit);
        algo::ConvertToBWOrdered(work.get(), Progress);
      }
      bm = work.get();
    }
  } else if (Bitmap->PixelFormat() != pf24bit) {
    work = std::make_unique<TBitmap>();
    if (Bitmap->PixelFormat() == pf1bit) {
      algo::Conv1to24(Bitmap, work.get(), Progress);
    } else {
      work->Assign(Bitmap);
      work->SetPixelFormat(pf24bit);
    }
    bm = work.get();
  }
  // Checked again after the conversions: the row loop relies on bm being 1-bit for oneBit and
  // 24-bit otherwise, and would misread the scanlines of another format.
  if (bm->Width() <= 0 || bm->Height() <= 0 || (oneBit && bm->PixelFormat() != pf1bit) ||
      (!oneBit && bm->PixelFormat() != pf24bit)) {
    Progress.Fail();
    return 0;
  }
  const int W = bm->Width(), H = bm->Height();
  const bool cmyk = !oneBit && Params.TIFF_PhotometInterpret == ioTIFF_CMYK;
  const int spp = oneBit ? 1 : (cmyk ? 4 : 3);

  // Compression.
  TTIFFLZWCompFunc lzw = Params.TIFF_LZWCompFunc ? Params.TIFF_LZWCompFunc : DefTIFF_LZWCOMPFUNC;
  // comp is the value of the Compression tag and also selects the coder in the row loop. t4 is the
  // T4Options value, -1 when that tag is not written.
  int comp = 1, t4 = -1;
  switch (Params.TIFF_Compression) {
    case ioTIFF_CCITT1D: comp = 2; break;
    case ioTIFF_G3FAX1D: comp = 3, t4 = 0; break;
    case ioTIFF_G3FAX2D: comp = 3, t4 = 1; break;
    case ioTIFF_G4FAX: comp = 4; break;
    // Without an LZW coder the page goes out uncompressed, so the tag still matches the data.
    case ioTIFF_LZW: comp = lzw ? 5 : 1; break;
    case ioTIFF_PACKBITS: comp = 32773; break;
    default: comp = 1; break;
  }
  // The fax coders take one bit per pixel, so a colour page that asks for one is stored
  // uncompressed.
  if (!oneBit && comp >= 2 && comp <= 4) comp = 1, t4 = -1;
  const bool predictor = comp == 5 && !oneBit && Params.BitsPerSample == 8 &&
                         (Params.SamplesPerPixel == 1 || Params.SamplesPerPixel == 3);

  // Where the page goes.
  int pages = 1;
  // linkPos is the place, relative to base, of the 4-byte link that will be pointed at the new
  // page; linkOld is what it held before and becomes the new page's own next link.
  int64_t linkPos = -1;
  uint32_t linkOld = 0;
  if (Append) {
    uint8_t h[8];
    // New entries are written little-endian with 32-bit offsets, so they can join only a file with
    // the same layout: the mark "II" and the number 42.
    if (Stream->Read(h, 8) != 8 || h[0] != 'I' || h[1] != 'I' || h[2] != 42 || h[3] != 0) {
      Stream->SetPosition(base);
      VXFail(Progress, "pages can be added only to a little-endian TIFF");
      return 0;
    }
    Stream->SetPosition(base);
    TTiffFile f;
    if (!f.Open(Stream)) {
      Progress.Fail();
      return 0;
    }
    // Walk the chain to the link field before page TIFF_ImageIndex (or the last one).
    std::unordered_set<uint64_t> seen;
    // Offset 4 is the header's link to the first IFD. field is the place of a link and value its
    // content, and the two advance together. With IFDs at 100, 200 and 300 and index 1, the walk
    // stops with field at the link inside IFD 100 and value 200; the new page gets next = 200 and
    // lands between them.
    uint64_t field = 4, value = f.FirstIFD();
    int i = 0;
    for (;;) {
      // Index 0 stops at the header link, which puts the page first. An index that is negative or
      // past the end runs on until value is 0, which appends it.
      if (i == Params.TIFF_ImageIndex || value == 0) break;
      uint64_t next = 0, lp = 0;
      if (!seen.insert(value).second || !f.ReadIFD(value, nullptr, next, &lp)) {
        // A loop or a broken IFD ends the chain here: the new page is linked
        // in place of the bad offset, so the file gets a sound chain again.
        value = 0;
        break;
      }
      field = lp;
      value = next;
      ++i;
    }
    linkPos = static_cast<int64_t>(field);
    linkOld = static_cast<uint32_t>(value);
    pages = static_cast<int>(f.Chain().size()) + 1;
    // The new page goes behind all existing data, so nothing in the old pages moves and their
    // offsets stay valid.
    Stream->Seek(0, soEnd);
    if ((Stream->Position() - base) & 1) Stream->WriteByte(0);
  } else {
    // Holds the place of the header, which is filled in once the IFD offset is known. A page
    // aborted before that leaves these bytes zero.
    const uint8_t zero[8] = {};
    Stream->WriteBuffer(zero, 8);
  }

  TIfdBuilder ifd(Stream, base);
  ifd.Long(256, static_cast<uint32_t>(W));
  ifd.Long(257, static_cast<uint32_t>(H));
  if (oneBit) {
    ifd.Short(258, 1);
  } else {
    std::vector<uint8_t> d;
    for (int i = 0; i < spp; ++i) PutLE16(d, 8);
    ifd.Add(258, ttSHORT, static_cast<uint32_t>(spp), d);
  }
  ifd.Short(259, static_cast<uint16_t>(comp));
  // Photometric values: 3 palette, 1 black is zero, 5 CMYK, 2 RGB.
  ifd.Short(262, twoPalette ? 3 : oneBit ? 1 : (cmyk ? 5 : 2));
  if (twoPalette) {
    // ColorMap: all reds, then greens, then blues, 16 bits each.
    std::vector<uint8_t> d;
    for (int ch = 0; ch < 3; ++ch)
      for (const TRGB& c : pal2) PutLE16(d, static_cast<uint16_t>((ch == 0 ? c.r : ch == 1 ? c.g : c.b) * 257));
    ifd.Add(320, ttSHORT, 6, d);
  }
  if (!Params.TIFF_DocName.empty()) ifd.Ascii(269, Params.TIFF_DocName);
  if (!Params.TIFF_ImageDescription.empty()) ifd.Ascii(270, Params.TIFF_ImageDescription);
  ifd.Align();
  const int64_t dataStart = Stream->Position();
  // A LONG fits in its entry, so this call writes nothing and the strip really starts at
  // dataStart. An entry with longer data added between here and the end of the strip would break
  // that.
  ifd.Long(273, static_cast<uint32_t>(dataStart - base));

  // Image data.
  Progress.Begin(H);
  bool aborted = false;
  {
    // The coders write through the sink, so until it is flushed the position of Stream lags behind
    // the coded data.
    TSink sink(Stream);
    // Handle owned by the coder in use. It starts at 0 and carries what the coder must remember
    // from row to row.
    intptr_t state = 0;
    // A 1-bit row is rounded up to whole bytes: 10 pixels take 2 bytes. A 10-pixel RGB row takes
    // 30, a CMYK row 40.
    const size_t rowBytes = oneBit ? static_cast<size_t>((W + 7) / 8) : static_cast<size_t>(W) * static_cast<size_t>(spp);
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint8_t> packed;
    for (int y = 0; y < H; ++y) {
      if (Progress.ProgressEvent) Progress.ProgressEvent(Progress.Sender, Trunc(y * (100.0 / H)));
      const uint8_t* src = bm->Scanline(y);
      if (oneBit) {
        std::memcpy(row.data(), src, rowBytes);
      } else {
        const TRGB* px = reinterpret_cast<const TRGB*>(src);
        uint8_t* o = row.data();
        if (cmyk) {
          for (int x = 0; x < W; ++x, o += 4) {
            // The brightest channel sets black, and the others are scaled against it. For r 200, g
            // 100, b 50: m is 200, k is 55, and the inks come out as 0, 128 and 192.
            const int r = px[x].r, g = px[x].g, b = px[x].b;
            int m = std::max(r, std::max(g, b));
            const int k = 255 - m;
            // Avoids dividing by zero on black pixels. k is taken before this change, so it stays
            // 255; all three inks become 255 too.
            if (m == 0) m = 1;
            o[0] = static_cast<uint8_t>(255 - r * 255 / m);
            o[1] = static_cast<uint8_t>(255 - g * 255 / m);
            o[2] = static_cast<uint8_t>(255 - b * 255 / m);
            o[3] = static_cast<uint8_t>(k);
          }
        } else {
          SwapRedBlue24(src, o, static_cast<size_t>(W));
        }
        if (predictor)
          for (size_t i = rowBytes - 1; i >= static_cast<size_t>(spp); --i)
            row[i] = static_cast<uint8_t>(row[i] - row[i - static_cast<size_t>(spp)]);
      }
      switch (comp) {
        case 1: sink.WriteBuffer(row.data(), static_cast<int64_t>(rowBytes)); break;
        case 2: CCITTHuffmanPutLine(row.data(), W, &sink); break;
        case 3:
          if (t4 == 1) CCITTHuffmanPutLineG32D(row.data(), W, &sink, state);
          else CCITTHuffmanPutLineG3(row.data(), W, &sink, state);
          break;
        case 4: CCITTHuffmanPutLineG4(row.data(), W, &sink, state); break;
        case 5: lzw(row.data(), static_cast<int>(rowBytes), &sink, state); break;
        case 32773:
          // Sized for the worst case, since PackBits can make a row longer than its input. All
          // rows have the same length, so this allocates on the first row only.
          if (packed.size() < PackBitsMaxEncoded(rowBytes)) packed.resize(PackBitsMaxEncoded(rowBytes));
          sink.WriteBuffer(packed.data(), static_cast<int64_t>(PackBitsEncodeRowRaw(row.data(), rowBytes, packed.data())));
          break;
      }
      if (Progress.IsAborting()) {
        aborted = true;
        break;
      }
    }
    // Coders with state finish their strip (and release the state) even after an abort.
    if (comp == 3 && t4 == 1) CCITTHuffmanPutLineG32D(nullptr, W, &sink, state);
    else if (comp == 3) CCITTHuffmanPutLineG3(nullptr, W, &sink, state);
    else if (comp == 4) CCITTHuffmanPutLineG4(nullptr, W, &sink, state);
    else if (comp == 5 && state) lzw(nullptr, 0, &sink, state);
    // Must come before the strip length is measured below, and a write error is thrown from here
    // rather than swallowed by the destructor.
    sink.Flush();
  }
  // No IFD is written and no link is changed, so when appending, the old page chain stays as it
  // was.
  if (aborted) return pages;
  const uint32_t dataBytes = static_cast<uint32_t>(Stream->Position() - dataStart);

  // The strip is closed, so from here entries may again spill their values into the stream; they
  // land between the strip and the IFD.
  ifd.Short(277, static_cast<uint16_t>(spp));
  // Rows per strip equals the height, which is what makes the page a single strip.
  ifd.Long(278, static_cast<uint32_t>(H));
  ifd.Long(279, dataBytes);
  if (predictor) ifd.Short(317, 2);
  ifd.Rational(282, static_cast<uint32_t>(std::max(Params.DpiX, 0)), 1);
  ifd.Rational(283, static_cast<uint32_t>(std::max(Params.DpiY, 0)), 1);
  if (!Params.TIFF_PageName.empty()) ifd.Ascii(285, Params.TIFF_PageName);
  // Stored over a fixed denominator of 10000: position 3 becomes 30000/10000. Negative positions
  // are written as 0.
  ifd.Rational(286, static_cast<uint32_t>(std::max(Params.TIFF_XPos, 0)) * 10000u, 10000);
  ifd.Rational(287, static_cast<uint32_t>(std::max(Params.TIFF_YPos, 0)) * 10000u, 10000);
  if (comp == 3) ifd.Long(292, static_cast<uint32_t>(t4));
  ifd.Short(296, 2);
  if (Params.TIFF_PageNumber != 0 || Params.TIFF_PagesCount != 0) {
    // Two SHORTs fit in the entry, where TIFF 6.0 keeps them.
    std::vector<uint8_t> d;
    PutLE16(d, static_cast<uint16_t>(Params.TIFF_PageNumber));
    PutLE16(d, static_cast<uint16_t>(Params.TIFF_PagesCount));
    ifd.Add(297, ttSHORT, 2, d);
  }
  const uint32_t ifdOff = ifd.WriteIFD(Append ? linkOld : 0);
  const int64_t end = Stream->Position();
  uint8_t le[4];
  for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(ifdOff >> (8 * i));
  if (Append) {
    // Patching this link is the last write of an append: until then readers still follow the old
    // chain, and afterwards it leads through the new page to linkOld.
    Stream->SetPosition(base + linkPos);
    Stream->WriteBuffer(le, 4);
  } else {
    Stream->SetPosition(base);
    const uint8_t h[4] = {'I', 'I', 42, 0};
    Stream->WriteBuffer(h, 4);
    Stream->WriteBuffer(le, 4);
  }
  // Patching moved the stream back; leave it behind the page just written.
  Stream->SetPosition(end);
  // The rows reported up to trunc((H - 1) × 100 / H); a finished page is 100,
  // as with every other writer.
  if (Progress.ProgressEvent) Progress.ProgressEvent(Progress.Sender, 100);
  return pages;
}

// ------------------------------------------------------------ page deletion

namespace algo {
namespace {

// Tags whose values point at structures the copy cannot follow: they are dropped.
bool Unfollowable(uint16_t tag) {
  switch (tag) {
    case 288: case 289:            // free space
    case 330:                      // SubIFDs
    case 519: case 520: case 521:  // old-style JPEG tables
    case 34665: case 34853: case 40965:  // Exif, GPS, interoperability IFDs
      return true;
    default:
      return false;
  }
}

// Builds the reduced file in memory. out begins with the header, so an index into out is also the
// offset in the new file. The byte order of the source is kept, which lets values be copied raw
// without knowing their meaning. The source is read throughout, so it must stay unchanged until
// the last page is copied.
class TRebuild {
 public:
  TRebuild(TTiffFile& f, bool be) : f_(f), be_(be) {}
  std::vector<uint8_t> out;

  void Put16(uint16_t v) {
    if (be_) out.push_back(uint8_t(v >> 8)), out.push_back(uint8_t(v));
    else out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
  }
  void Put32(uint32_t v) {
    uint8_t b[4];
    Store32(b, v);
    out.insert(out.end(), b, b + 4);
  }
  void Store32(uint8_t* b, uint32_t v) const {
    // The shift picks bytes from the lowest up and be_ mirrors their place: 0x11223344 is stored
    // as 11 22 33 44 big-endian and 44 33 22 11 otherwise.
    for (int i = 0; i < 4; ++i) b[be_ ? 3 - i : i] = uint8_t(v >> (8 * i));
  }
  void Store16(uint8_t* b, uint16_t v) const {
    if (be_) b[0] = uint8_t(v >> 8), b[1] = uint8_t(v);
    else b[0] = uint8_t(v), b[1] = uint8_t(v >> 8);
  }
  void Align() {
    if (out.size() & 1) out.push_back(0);
  }
  // Appends bytes of the source; false when they are not all inside it.
  bool CopyBytes(uint64_t off, uint64_t n) {
    // off is tested first, so that Size() - off cannot wrap below zero; comparing off + n instead
    // could overflow.
    if (off > f_.Size() || n > f_.Size() - off || n > (1ull << 32)) return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    return n == 0 || f_.ReadAt(off, out.data() + at, static_cast<size_t>(n));
  }
  uint32_t Pos() const { return static_cast<uint32_t>(out.size()); }

  // Copies one page; false when it cannot be copied soundly.
  bool CopyPage(std::vector<TEntry> es, uint32_t& ifdPos) {
    // Copies the strips or tiles of a page and rewrites their offset entry in es to the new
    // places. A page without the offset tag passes, since it may use the other kind.
    auto segments = [&](uint16_t offTag, uint16_t cntTag) -> bool {
      TEntry* eo = nullptr;
      const TEntry* ec = nullptr;
      for (TEntry& e : es)
        if (e.tag == offTag) eo = &e;
      ec = Find(es, cntTag);
      if (!eo) return true;
      std::vector<uint64_t> offs, cnts;
      // Each offset needs its byte count; without a matching list the amount to copy is unknown.
      if (!ec || !f_.Ints(*eo, offs) || !f_.Ints(*ec, cnts) || offs.size() != cnts.size()) return false;
      if (eo->type != ttSHORT && eo->type != ttLONG) return false;
      std::vector<uint64_t> now(offs.size());
      for (size_t i = 0; i < offs.size(); ++i) {
        Align();
        now[i] = Pos();
        if (!CopyBytes(offs[i], cnts[i])) return false;
      }
      // Offsets in the new file may no longer fit in 16 bits. No recorded offset exceeds
      // out.size(), so this one test covers them all.
      if (eo->type == ttSHORT && out.size() > 0xFFFF) eo->type = ttLONG;
      const int ts = TypeSize(eo->type);
      std::vector<uint8_t> vals(now.size() * static_cast<size_t>(ts));
      for (size_t i = 0; i < now.size(); ++i) {
        if (ts == 2) Store16(vals.data() + 2 * i, static_cast<uint16_t>(now[i]));
        else Store32(vals.data() + 4 * i, static_cast<uint32_t>(now[i]));
      }
      std::memset(eo->value, 0, sizeof eo->value);
      // One LONG or two SHORTs fit inside the entry; a longer list is placed in out after the
      // segments.
      if (vals.size() <= 4) {
        if (!vals.empty()) std::memcpy(eo->value, vals.data(), vals.size());
      } else {
        Align();
        Store32(eo->value, Pos());
        out.insert(out.end(), vals.begin(), vals.end());
      }
      eo->count = now.size();
      return true;
    };
    if (!segments(273, 279) || !segments(324, 325)) return false;
    // Old-style JPEG stream: offset and length as a pair.
    {
      TEntry* ej = nullptr;
      for (TEntry& e : es)
        if (e.tag == 513) ej = &e;
      const TEntry* el = Find(es, 514);
      if (ej) {
        uint64_t o, n;
        if (!el || !f_.Int(*ej, o) || !f_.Int(*el, n)) return false;
        Align();
        const uint32_t at = Pos();
        if (!CopyBytes(o, n)) return false;
        ej->type = ttLONG;
        ej->count = 1;
        Store32(ej->value, at);
      }
    }
    std::vector<TEntry> kept;
    for (TEntry& e : es) {
      // Values of type ttIFD are offsets to further directories, which would still point into the
      // old file, so they go the same way as the listed tags.
      if (Unfollowable(e.tag) || e.type == ttIFD) continue;
      // These entries already hold offsets into out. Copying them like the rest would take those
      // as offsets into the source.
      const bool moved = e.tag == 273 || e.tag == 324 || e.tag == 513;
      if (!moved) {
        const int ts = TypeSize(e.type);
        if (ts == 0) continue;  // unknown type: its size is unknown, so it cannot be copied
        // Dividing first keeps the product below from overflowing on a damaged count.
        if (e.count > (1ull << 32) / static_cast<uint64_t>(ts)) return false;
        const uint64_t n = e.count * static_cast<uint64_t>(ts);
        if (n > 4) {
          // Values at an offset are copied; values inside the entry stay there.
          Align();
          const uint32_t at = Pos();
          if (!CopyBytes(f_.ValueOffset(e), n)) return false;
          Store32(e.value, at);
        }
      }
      kept.push_back(e);
    }
    Align();
    // The IFD is written after everything it points to. It ends without its next link: the caller
    // must append those 4 bytes straight after.
    ifdPos = Pos();
    Put16(static_cast<uint16_t>(kept.size()));
    for (const TEntry& e : kept) {
      Put16(e.tag);
      Put16(e.type);
      Put32(static_cast<uint32_t>(e.count));
      out.insert(out.end(), e.value, e.value + 4);
    }
    return true;
  }

 private:
  TTiffFile& f_;
  bool be_;
};

}  // namespace

// Removes a page by rebuilding the file from the remaining ones, which also drops data no kept
// page refers to. The stream must stand at the start of the TIFF. The new file is completed in
// memory before the stream is changed, so a page that cannot be copied leaves the file as it was.
int DeleteTIFFImStream(TStream* Stream, int Index) {
  if (!Stream) return 0;
  const int64_t base = Stream->Position();
  TTiffFile f;
  // BigTIFF is refused because the rebuild writes 32-bit offsets and 12-byte entries.
  if (!f.Open(Stream) || f.Big()) {
    Stream->SetPosition(base);
    return 0;
  }
  const std::vector<uint64_t> chain = f.Chain();
  const int pages = static_cast<int>(chain.size());
  if (Index < 0 || Index >= pages) {
    Stream->SetPosition(base);
    return pages;
  }
  TRebuild rb(f, f.BigEndian());
  uint8_t head[4];
  if (!f.ReadAt(0, head, 4)) return 0;
  // The byte order mark and version number are taken over; the 4 bytes after them are the first
  // link, filled in later.
  rb.out.assign(head, head + 4);
  rb.out.resize(8, 0);
  // Index in out of the link still waiting for a target. Removing page 1 of 3 patches the header
  // link to page 0 and the link of page 0 to page 2.
  size_t link = 4;
  for (int i = 0; i < pages; ++i) {
    if (i == Index) continue;
    std::vector<TEntry> es;
    uint64_t next;
    if (!f.ReadIFD(chain[static_cast<size_t>(i)], &es, next)) {
      Stream->SetPosition(base);
      return 0;
    }
    uint32_t ifdPos = 0;
    if (!rb.CopyPage(std::move(es), ifdPos)) {
      // A page whose data cannot be followed would be lost or corrupted: change nothing.
      Stream->SetPosition(base);
      return 0;
    }
    rb.Store32(rb.out.data() + link, ifdPos);
    // The link field of the page just copied becomes the next one to patch; Put32 reserves it
    // directly behind the entries.
    link = rb.out.size();
    rb.Put32(0);
  }
  // Ends the chain. If the sole page was removed, link is still 4 and the result is a bare 8-byte
  // header with no first IFD.
  rb.Store32(rb.out.data() + link, 0);
  // Safe to cut only now, because f reads from this same stream. Everything from base onward is
  // replaced by the rebuilt file.
  Stream->SetSize(base);
  Stream->SetPosition(base);
  Stream->WriteBuffer(rb.out.data(), static_cast<int64_t>(rb.out.size()));
  return pages;
}

}  // namespace algo
}  // namespace vx
