// JPEG reader and writer over libjpeg: stream source and destination
// managers, the record's settings mapped onto the library's, and pixels
// moved row by row between the library and the bitmap.
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/jpeg/JpegExif.h>

#include <jerror.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/jpeg/JpegShim.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx {

namespace {

// Length of the input and output buffers. The destination callbacks work out byte counts from it,
// so DestMgr's buffer has to keep exactly this length.
constexpr size_t kBlock = 4096;
// Progressive files may hold any number of scans and each one costs a pass
// over the coefficients; real encoders stay far below this.
constexpr int kMaxScans = 1000;
// Pictures up to this many output bytes are always accepted; bigger ones
// must be backed by enough compressed data (the densest baseline or
// progressive coding needs at least a bit per 8 × 8 block).
constexpr uint64_t kAlwaysAcceptBytes = uint64_t(64) << 20;
// A bit per 8 × 8 block is 64 pixels per bit, or 512 per byte; 1024 leaves a factor of two in the
// file's favour.
constexpr uint64_t kMaxPixelsPerByte = 1024;

// The library knows only pub; the callbacks cast cinfo->src back to SourceMgr, which works only
// while pub stays the first member. streamError points at a variable of ReadJPegStream, where a
// stream exception waits until the library has been left.
struct SourceMgr {
  jpeg_source_mgr pub;
  TStream* stream;
  std::exception_ptr* streamError;
  bool hitEnd;
  JOCTET buffer[kBlock];
};

// Output counterpart of SourceMgr, with the same rule: pub has to stay first for the cast from
// cinfo->dest.
struct DestMgr {
  jpeg_destination_mgr pub;
  TStream* stream;
  std::exception_ptr* streamError;
  JOCTET buffer[kBlock];
};

// Nothing to prepare: Decoder value-initializes the manager, so bytes_in_buffer starts at 0 and
// the library's first demand for data goes to FillInputBuffer.
void InitSource(j_decompress_ptr) {}

// Refills the whole buffer from the stream. An exception must not unwind through the library's C
// frames, so it is parked in streamError and turned into a library error; ReadJPegStream rethrows
// it later.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  SourceMgr* src = reinterpret_cast<SourceMgr*>(cinfo->src);
  int64_t got = 0;
  bool failed = false;
  try {
    got = src->stream->Read(src->buffer, kBlock);
  } catch (...) {
    *src->streamError = std::current_exception();
    failed = true;
  }
  // Raised after the catch block has closed, so the library's error exit does not leave from
  // inside an active handler.
  if (failed) jpegshim::Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_READ);
  if (got <= 0) {
    // Premature end: hand the library an end-of-image marker, as it expects.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->hitEnd = true;
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

// Skips within the buffer when it can, otherwise drops the buffer and seeks over the rest. With
// 1200 bytes buffered and 5000 to skip, the stream moves on by 3800.
void SkipInputData(j_decompress_ptr cinfo, long numBytes) {
  if (numBytes <= 0) return;
  SourceMgr* src = reinterpret_cast<SourceMgr*>(cinfo->src);
  size_t n = static_cast<size_t>(numBytes);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  int64_t rest = static_cast<int64_t>(n - src->pub.bytes_in_buffer);
  // An empty buffer forces a refill at the new stream position; the old next_input_byte is not
  // used again.
  src->pub.bytes_in_buffer = 0;
  bool failed = false;
  try {
    int64_t avail = src->stream->Remaining();
    // A segment length may claim more than the stream holds. Stopping at the end lets the next
    // refill read nothing and take the premature-end path.
    if (rest > avail) rest = avail;
    src->stream->Seek(rest, soCurrent);
  } catch (...) {
    *src->streamError = std::current_exception();
    failed = true;
  }
  if (failed) jpegshim::Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_READ);
}

// Bytes read ahead of need are not given back, so after decoding the stream may stand beyond the
// end-of-image marker.
void TermSource(j_decompress_ptr) {}

void InitDestination(j_compress_ptr cinfo) {
  DestMgr* d = reinterpret_cast<DestMgr*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBlock;
}

// Writes the first count bytes of the buffer, parking a stream exception in the same way as
// FillInputBuffer. It leaves the buffer pointers alone; resetting them is up to the caller.
void WriteOut(j_compress_ptr cinfo, size_t count) {
  DestMgr* d = reinterpret_cast<DestMgr*>(cinfo->dest);
  bool failed = false;
  try {
    d->stream->WriteBuffer(d->buffer, static_cast<int64_t>(count));
  } catch (...) {
    *d->streamError = std::current_exception();
    failed = true;
  }
  if (failed) jpegshim::Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  WriteOut(cinfo, kBlock);  // the library hands over the whole buffer
  DestMgr* d = reinterpret_cast<DestMgr*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBlock;
  return TRUE;
}

// Reached through FinishCompress and writes the partly filled last block: with 3000 bytes still
// free, 4096 - 3000 = 1096 bytes go out.
void TermDestination(j_compress_ptr cinfo) {
  DestMgr* d = reinterpret_cast<DestMgr*>(cinfo->dest);
  size_t n = kBlock - d->pub.free_in_buffer;
  if (n > 0) WriteOut(cinfo, n);
}

// The library calls this repeatedly while it works, which makes it the place to stop a file with
// too many scans: scan 1000 still passes, scan 1001 raises an error.
void ProgressMonitor(j_common_ptr c) {
  if (!c->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) jpegshim::Fail(c, JERR_BAD_SCAN_SCRIPT);
}

// Everything a decompression needs at stable addresses; the library object
// is destroyed with it whatever happened.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  jpegshim::ErrorMgr err{};
  SourceMgr src{};
  jpeg_progress_mgr progress{};
  bool created = false;
  // Destroys the library object only if its creation succeeded, which the created flag records.
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

struct Encoder {
  jpeg_compress_struct cinfo{};
  jpegshim::ErrorMgr err{};
  DestMgr dest{};
  bool created = false;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// Any value other than the fast and float methods falls back to the accurate integer transform.
J_DCT_METHOD DctOf(TIOJPEGDctMethod m) {
  switch (m) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// Picks the divisor for the library's reduced-size decoding. In automatic mode Params.Width and
// Params.Height are the wanted size on input, and the divisor whose pixel count comes closest
// wins. For a 1600 × 1200 file and a wanted 400 × 300, divisor 4 gives exactly 120000 pixels.
int ScaleDenominator(const TIOParamsVals& Params, JDIMENSION w, JDIMENSION h) {
  switch (Params.JPEG_Scale) {
    case ioJPEG_FULLSIZE: return 1;
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    case ioJPEG_AUTOCALC: break;
  }
  int64_t want = int64_t(Params.Width) * int64_t(Params.Height);
  if (want == 0) return 1;
  int best = 1;
  // Negative means no candidate yet. The strict comparison below keeps the smaller divisor, and so
  // the larger picture, on a tie.
  int64_t bestDiff = -1;
  for (int d : {1, 2, 4, 8}) {
    int64_t got = int64_t(w / d) * int64_t(h / d);
    int64_t diff = want > got ? want - got : got - want;
    if (bestDiff < 0 || diff < bestDiff) {
      bestDiff = diff;
      best = d;
    }
  }
  return best;
}

// A density of 0 or the aspect-ratio-only unit means the file states no
// resolution: the screen's stands in, as for a stored resolution of 0.
void ReadResolution(const jpeg_decompress_struct& c, TIOParamsVals& Params) {
  int x, y;
  switch (c.density_unit) {
    case 0:
      x = y = 0;
      break;
    case 1:
      x = c.X_density;
      y = c.Y_density;
      break;
    case 2:
      // Dots per centimetre to dots per inch, rounded down: 118 becomes 299.72 and then 299.
      x = Trunc(c.X_density * 2.54);
      y = Trunc(c.Y_density * 2.54);
      break;
    default:
      // An unknown unit leaves the caller's DpiX and DpiY as they were.
      return;
  }
  Params.DpiX = x > 0 ? x : gSystemDPIX;
  Params.DpiY = y > 0 ? y : gSystemDPIY;
}

}  // namespace

// Peeks at the start-of-image marker and the first byte of the marker after it, then restores the
// position so that a reader can start from the same place. Fewer than three bytes count as no
// match.
bool JpegTryStream(TStream* Stream) {
  uint8_t sig[3] = {0, 0, 0};
  int64_t pos = Stream->Position();
  int64_t got = Stream->Read(sig, 3);
  Stream->SetPosition(pos);
  return got == 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
}

// Reads the header into Params, checks the size against the limits and then, unless Preview is
// set, decodes row by row into a 24-bit bitmap. A preview leaves Bitmap untouched but still
// reports the scaled size. Library errors come back as false from the jpegshim calls and are
// gathered in ok.
void ReadJPegStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview) {
  if (!JpegTryStream(Stream)) {
    VXFail(Progress, "not a JPEG file");
    return;
  }
  // Declared before dec so that it outlives the source manager that points to it.
  std::exception_ptr streamError;
  auto dec = std::make_unique<Decoder>();
  jpeg_decompress_struct& c = dec->cinfo;
  // The error manager has to be in place before creation, which can already fail. The other
  // managers are attached afterwards, because libjpeg clears the rest of the struct when it
  // creates the object.
  c.err = jpegshim::InitErrorMgr(&dec->err, Progress.Aborting);
  if (!jpegshim::CreateDecompress(&c)) {
    Progress.Fail();
    return;
  }
  dec->created = true;
  dec->progress.progress_monitor = ProgressMonitor;
  c.progress = &dec->progress;
  dec->src.pub.init_source = InitSource;
  dec->src.pub.fill_input_buffer = FillInputBuffer;
  dec->src.pub.skip_input_data = SkipInputData;
  dec->src.pub.resync_to_restart = jpeg_resync_to_restart;
  dec->src.pub.term_source = TermSource;
  dec->src.stream = Stream;
  dec->src.streamError = &streamError;
  c.src = &dec->src.pub;

  // APP1 kept for the EXIF orientation (64 KiB is the most a segment holds).
  bool ok = jpegshim::SaveMarkers(&c, JPEG_APP0 + 1, 0xFFFF) && jpegshim::ReadHeader(&c);
  if (ok) {
    Params.Orientation = 1;
    // APP1 segments may carry things other than EXIF, so the search goes on until one yields a
    // nonzero orientation; without one the value stays 1.
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
      if (m->marker == JPEG_APP0 + 1)
        if (int o = ExifOrientation(m->data, m->data_length)) {
          Params.Orientation = o;
          break;
        }
    bool cmyk = false;
    switch (c.jpeg_color_space) {
      case JCS_GRAYSCALE: Params.JPEG_ColorSpace = ioJPEG_GRAYLEV; break;
      case JCS_RGB: Params.JPEG_ColorSpace = ioJPEG_RGB; break;
      case JCS_YCbCr: Params.JPEG_ColorSpace = ioJPEG_YCbCr; break;
      case JCS_CMYK: Params.JPEG_ColorSpace = ioJPEG_CMYK; cmyk = true; break;
      case JCS_YCCK: Params.JPEG_ColorSpace = ioJPEG_YCbCrK; cmyk = true; break;
      default: break;  // the library refuses the conversion below
    }
    // The bitmap's blue-green-red order straight from the library.
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    c.dct_method = DctOf(Params.JPEG_DCTMethod);
    ReadResolution(c, Params);
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = 3;
    Params.FreeColorMap();
    Params.JPEG_Progressive = c.progressive_mode != 0;
    c.scale_num = 1;
    // Has to run before Params.Width and Params.Height are overwritten with the output size, since
    // automatic scaling reads the wanted size from them.
    c.scale_denom = static_cast<unsigned>(ScaleDenominator(Params, c.image_width, c.image_height));

    uint64_t pixels = uint64_t(c.image_width) * uint64_t(c.image_height);
    uint64_t outBytes = pixels * 3 / (uint64_t(c.scale_denom) * c.scale_denom);
    // Compressed bytes still to come: those left in the stream plus those already read into the
    // buffer but not yet used.
    uint64_t avail = static_cast<uint64_t>(Stream->Remaining()) + dec->src.pub.bytes_in_buffer;
    // A progressive file is decoded through coefficient buffers of the full
    // picture (two bytes per sample), whatever the scale of the output.
    const bool buffered = c.progressive_mode != 0;
    const uint64_t coefBytes = buffered ? pixels * uint64_t(c.num_components) * 2 : 0;
    const uint64_t needBytes = std::max(outBytes, coefBytes);
    // For example, 20000 × 20000 pixels need far more than 64 MiB, so at least 390625 bytes of
    // compressed data must remain. Previews skip this check and the next, as they allocate no
    // picture.
    if (!Preview && needBytes > kAlwaysAcceptBytes && pixels / kMaxPixelsPerByte > avail) {
      VXSetFailReason("picture size out of proportion to the file");
      ok = false;
    }
    // Rounded up as the library does: a width of 1601 at half scale gives 801. A progressive file
    // is judged by its full size instead, because of its coefficient buffers.
    const uint64_t scaledW = (uint64_t(c.image_width) + c.scale_denom - 1) / c.scale_denom;
    const uint64_t scaledH = (uint64_t(c.image_height) + c.scale_denom - 1) / c.scale_denom;
    if (ok && !Preview &&
        !(buffered ? VXPixelsAllowed(c.image_width, c.image_height) : VXPixelsAllowed(scaledW, scaledH))) {
      VXSetFailReason("image too large");
      ok = false;
    }
    if (ok) ok = jpegshim::CalcOutputDimensions(&c);
    if (ok) {
      Params.Width = static_cast<int>(c.output_width);
      Params.Height = static_cast<int>(c.output_height);
    }
    if (ok && !Preview) {
      ok = jpegshim::StartDecompress(&c);
      if (ok) {
        const int w = static_cast<int>(c.output_width), h = static_cast<int>(c.output_height);
        try {
          // Shrinking to one pixel first keeps the format change from converting a large old
          // picture, and the full size is then allocated once, in the final format.
          Bitmap->SetSize(1, 1);
          Bitmap->SetPixelFormat(pf24bit);
          Bitmap->SetSize(w, h);
        } catch (const EOutOfResources&) {
          VXSetFailReason("picture too large");
          ok = false;
        }
        std::vector<JSAMPLE> cmykRow;
        if (ok && cmyk) cmykRow.resize(size_t(w) * 4);
        Progress.Begin(h);
        Progress.Counter = 0;
        while (ok && c.output_scanline < c.output_height) {
          // Taken before the read, because ReadScanlines advances output_scanline and the CMYK
          // conversion below still needs this row's number.
          const int y = static_cast<int>(c.output_scanline);
          JSAMPROW rows[1] = {cmyk ? cmykRow.data() : Bitmap->Scanline(y)};
          JDIMENSION got = 0;
          ok = jpegshim::ReadScanlines(&c, rows, 1, &got);
          if (!ok || got == 0) break;
          if (cmyk) {
            // Adobe files store the inks inverted (255 = none); others plain.
            const bool inverted = c.saw_Adobe_marker != 0;
            const JSAMPLE* s = cmykRow.data();
            uint8_t* d = Bitmap->Scanline(y);
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
              unsigned c0 = s[0], c1 = s[1], c2 = s[2], k = s[3];
              // Brings both conventions to 255 = no ink, so that colour is ink times black over
              // 255. A plain cyan of 55 and black of 127 become 200 and 128, giving a red of 100.
              if (!inverted) c0 = 255 - c0, c1 = 255 - c1, c2 = 255 - c2, k = 255 - k;
              d[2] = static_cast<uint8_t>(c0 * k / 255);
              d[1] = static_cast<uint8_t>(c1 * k / 255);
              d[0] = static_cast<uint8_t>(c2 * k / 255);
            }
          }
          Progress.Counter += static_cast<int32_t>(got);
          // A cancelled read leaves ok true: the rows decoded so far stay in the bitmap,
          // FinishDecompress is skipped and no failure is reported.
          if (Progress.Step(Progress.Counter)) break;
        }
        if (ok && !Progress.IsAborting()) {
          jpegshim::FinishDecompress(&c);  // late errors do not spoil a complete picture
          // Missing or corrupt entropy data: the picture holds what could be
          // recovered at full size and counts as read; the caller learns from
          // the warning that it is not the whole file.
          if (dec->err.dataLost) VXAddWarning("truncated or damaged picture data");
        }
      }
    }
  }
  // The message lives inside dec, so it is handed on before the reset. The library object is then
  // released before a parked stream exception is rethrown, and that exception takes precedence
  // over the general failure.
  if (!ok && dec->err.message[0]) VXSetFailReason(dec->err.message);
  dec.reset();
  if (streamError) std::rethrow_exception(streamError);
  if (!ok) VXFail(Progress, "not a valid JPEG file");
}

// Maps Params onto the compressor's settings and feeds it one row at a time, converting only rows
// that the library cannot take directly from the bitmap.
void WriteJPegStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  // Bitmaps of other formats (never produced by the library) go through a 24-bit copy.
  std::unique_ptr<TBitmap> converted;
  TBitmap* src = Bitmap;
  if (Bitmap->PixelFormat() != pf1bit && Bitmap->PixelFormat() != pf24bit) {
    // The conversion works on a copy, so the caller's bitmap keeps its format.
    converted = std::make_unique<TBitmap>();
    converted->Assign(Bitmap);
    converted->SetPixelFormat(pf24bit);
    src = converted.get();
  }
  const bool oneBit = src->PixelFormat() == pf1bit;
  std::exception_ptr streamError;
  auto enc = std::make_unique<Encoder>();
  jpeg_compress_struct& c = enc->cinfo;
  c.err = jpegshim::InitErrorMgr(&enc->err, Progress.Aborting);
  if (!jpegshim::CreateCompress(&c)) {
    Progress.Fail();
    return;
  }
  enc->created = true;
  if (Progress.IsAborting()) return;
  enc->dest.pub.init_destination = InitDestination;
  enc->dest.pub.empty_output_buffer = EmptyOutputBuffer;
  enc->dest.pub.term_destination = TermDestination;
  enc->dest.stream = Stream;
  enc->dest.streamError = &streamError;
  c.dest = &enc->dest.pub;

  const int w = src->Width(), h = src->Height();
  const bool cmyk = Params.JPEG_ColorSpace == ioJPEG_CMYK || Params.JPEG_ColorSpace == ioJPEG_YCbCrK;
  jpegshim::CompressSettings s{};
  s.width = static_cast<JDIMENSION>(w);
  s.height = static_cast<JDIMENSION>(h);
  // Describes the rows passed in, not the file: a grayscale file is also fed three-component
  // pixels, which the library reduces itself.
  s.components = cmyk ? 4 : 3;
  s.inColorSpace = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  switch (Params.JPEG_ColorSpace) {
    case ioJPEG_RGB: s.fileColorSpace = JCS_RGB; break;
    case ioJPEG_GRAYLEV: s.fileColorSpace = JCS_GRAYSCALE; break;
    case ioJPEG_CMYK: s.fileColorSpace = JCS_CMYK; break;
    case ioJPEG_YCbCrK: s.fileColorSpace = JCS_YCCK; break;
    default: s.fileColorSpace = JCS_YCbCr; break;
  }
  s.dct = DctOf(Params.JPEG_DCTMethod);
  s.quality = ilimit(Params.JPEG_Quality, 0, 100);
  s.smoothing = ilimit(Params.JPEG_Smooth, 0, 100);
  s.optimize = Params.JPEG_OptimalHuffman;
  s.progressive = Params.JPEG_Progressive;
  // Both values must be positive to be stated. They are capped at 65535 because the density fields
  // are 16 bits wide.
  if (Params.DpiX > 0 && Params.DpiY > 0) {
    s.densityUnit = 1;
    s.xDensity = static_cast<UINT16>(imin(Params.DpiX, 65535));
    s.yDensity = static_cast<UINT16>(imin(Params.DpiY, 65535));
  } else {
    s.densityUnit = 0;  // no resolution to state: square pixels
    s.xDensity = s.yDensity = 1;
  }
  bool ok = jpegshim::SetupCompress(&c, &s) && jpegshim::StartCompress(&c);
  std::vector<JSAMPLE> row;
  if (ok && (cmyk || oneBit)) row.resize(size_t(w) * (cmyk ? 4 : 3));
  Progress.Begin(h);
  Progress.Counter = 0;
  for (int y = 0; ok && y < h; ++y) {
    JSAMPROW rows[1];
    const uint8_t* p = src->Scanline(y);
    if (oneBit) {
      // Expanded into the library's row as 24-bit pixels (blue, green, red).
      uint8_t* d = row.data();
      // The leftmost pixel is the highest bit: x = 10 tests mask 0x20 of byte 1. A set bit becomes
      // white.
      for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      p = row.data();
    }
    if (cmyk) {
      uint8_t* d = row.data();
      for (int x = 0; x < w; ++x, d += 4) {
        const unsigned b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        // The largest component serves as black in the inverted convention (255 = no ink), and the
        // inks are scaled up to match. Red 200, green 100, blue 50 gives 255, 127, 63 with black
        // 200; the reader's formula turns that back into 200, 99, 49.
        unsigned k = r > g ? r : g;
        if (b > k) k = b;
        // Pure black would divide by zero; with 1 the inks come out as 0 and still read back as
        // black.
        if (k == 0) k = 1;
        d[0] = static_cast<JSAMPLE>(r * 255 / k);
        d[1] = static_cast<JSAMPLE>(g * 255 / k);
        d[2] = static_cast<JSAMPLE>(b * 255 / k);
        d[3] = static_cast<JSAMPLE>(k);
      }
      rows[0] = row.data();
    } else {
      // The library's row type is not const, but compression only reads the samples.
      rows[0] = const_cast<JSAMPROW>(p);
    }
    ok = jpegshim::WriteScanlines(&c, rows, 1);
    if (!ok) break;
    Progress.Counter++;
    // Cancelling leaves ok true and skips FinishCompress, so blocks already sent stay in the
    // stream without a proper end of file.
    if (Progress.Step(Progress.Counter)) break;
  }
  // Finishing writes the last buffered block through TermDestination, so a stream error can still
  // turn up here.
  if (ok && !Progress.IsAborting()) ok = jpegshim::FinishCompress(&c);
  if (!ok && enc->err.message[0]) VXSetFailReason(enc->err.message);
  enc.reset();
  // Rethrown only after the encoder is gone, so the caller sees the stream's own exception rather
  // than the general write failure.
  if (streamError) std::rethrow_exception(streamError);
  if (!ok) VXFail(Progress, "JPEG could not be written");
}

}  // namespace vx
