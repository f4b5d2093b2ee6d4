/*
 * Reads AVI containers into a table of frame positions that are decoded on demand, and writes
 * bitmaps out as an AVI with both index kinds. On the reading side, Open parses the headers and
 * then fills the frame table from the extended index, the legacy index or a walk of the movi
 * lists, in that order; GetFrame looks a frame up there and hands its bytes to the decoder. On the
 * writing side the calls must run Begin, AddFrame or AddDIB, then Finish, which closes the last
 * segment and rewrites the header block. SaveFramesToAvi drives that sequence over a frame source
 * and an atomic file.
 */
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/platform/core/ByteOrder.h>

#include <algorithm>
#include <cstring>

#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace vx::avi {

namespace {


// Stream number of a chunk id such as "00dc" (-1 when the first two are not digits).
int StreamOf(uint32_t id) {
  // The first character of an id sits in its low byte, so "12dc" gives a = 1, b = 2 and stream 12.
  const int a = static_cast<int>(id & 0xFF) - '0', b = static_cast<int>((id >> 8) & 0xFF) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  return a * 10 + b;
}
// Leaves the two letters after the stream digits, in the same position as kDc, kDb and kPc, so
// they compare directly whatever the stream.
inline uint32_t Suffix(uint32_t id) { return id >> 16; }
constexpr uint32_t kDc = FCC(0, 0, 'd', 'c') >> 16, kDb = FCC(0, 0, 'd', 'b') >> 16, kPc = FCC(0, 0, 'p', 'c') >> 16;

// Two decimal digits in a chunk id can name streams 0 to 99; stream lists past that are counted
// but not parsed.
constexpr int kMaxStreams = 100;
// Caps the memory taken for a format block at 1 MiB, whatever size the chunk claims.
constexpr uint32_t kMaxFormat = 1 << 20;
// Slots reserved in the writer's top-level index. The number is fixed so that the header block
// keeps its length, and it also limits how many RIFF segments a video may have.
constexpr int kSuperEntries = 256;

}  // namespace

// ==================================================================== reader

TAviReader::TAviReader() = default;
TAviReader::~TAviReader() = default;

// Returns false so that callers can record the reason and leave in one statement.
bool TAviReader::Fail(const std::string& why) {
  FError = why;
  return false;
}

// All or nothing: a range that does not lie wholly inside the file is refused before the stream is
// touched. Pos is checked first, so the subtraction cannot go negative. The stream itself may
// still throw, which Open and GetFrame turn into an error text.
bool TAviReader::ReadAt(int64_t Pos, void* Buf, size_t N) {
  if (Pos < 0 || Pos > FFileSize || static_cast<uint64_t>(FFileSize - Pos) < N) return false;
  if (FStream->Seek(Pos, soBeginning) != Pos) return false;
  return FStream->Read(Buf, static_cast<int64_t>(N)) == static_cast<int64_t>(N);
}

bool TAviReader::OpenFile(const std::string& FileName) {
  FOwned = std::make_unique<TFileStream>(FileName, fmOpenRead);
  return Open(FOwned.get());
}

bool TAviReader::Open(TStream* Stream) {
  // Releases the file of an earlier OpenFile, unless this call comes from OpenFile with that very
  // stream. A stream passed in by a caller is not owned and must stay alive as long as frames are
  // read from it.
  if (Stream != FOwned.get()) FOwned.reset();
  FStream = Stream;
  FError.clear();
  // Everything learned from a previous file is dropped here, so one reader can open several in
  // turn and a failed Open leaves no old frames behind.
  FMain = TAviMainHeader();
  FInfo = TAviStreamInfo();
  FRateMended = false;
  FFormat.clear();
  FVideo = -1;
  FIndxPos = -1;
  FIndxSize = 0;
  FMovi.clear();
  FIdx1Pos = -1;
  FIdx1Size = 0;
  FRiffCount = 0;
  FFrames.clear();
  FPalettes.clear();
  FPalApplied = 0;
  FIndexKind = "none";
  FLast = -1;
  FLastDib.clear();
  if (!Stream) return Fail("no stream");
  try {
    FFileSize = Stream->Size();
    if (!ParseHeaders()) return false;
    // An index that is malformed or lists no video frame counts as absent and the next source is
    // tried. The headers have to be parsed first, because the indexes are matched against the
    // number of the video stream.
    if (FIndxPos >= 0 && ReadExtendedIndex() && !FFrames.empty()) {
      FIndexKind = "extended";
    } else {
      // A rejected index may already have added some entries; without clearing, they would be
      // mixed with those of the next source.
      FFrames.clear();
      FPalettes.clear();
      if (FIdx1Pos >= 0 && ReadLegacyIndex() && !FFrames.empty()) {
        FIndexKind = "legacy";
        // The legacy index covers the first RIFF only; continuations are walked.
        if (FMovi.size() > 1) {
          // ScanMovi walks whatever FMovi holds and appends to the frame table. The first span is
          // taken out for the walk, or its frames would be listed twice, and the full list is put
          // back afterwards.
          std::vector<TSpan> all = FMovi;
          FMovi.erase(FMovi.begin());
          ScanMovi();
          FMovi = all;
        }
      } else {
        FFrames.clear();
        FPalettes.clear();
        ScanMovi();
        FIndexKind = "scan";
      }
    }
  } catch (const EStreamError&) {
    return Fail("the file cannot be read");
  }
  // GetFrame searches backwards for a key frame to start from. Nothing comes before frame 0, so it
  // has to be a valid start even when the index or the scan did not mark it.
  if (FDecoder.Delta() && !FFrames.empty()) FFrames[0].Key = true;
  return true;
}

// Walks the RIFF chunks of the file, and within each one its direct children. Headers and the
// legacy index are taken from the first RIFF, movi lists from each of them. It then checks that a
// video stream with a usable format was found and fills in a missing frame rectangle or rate.
bool TAviReader::ParseHeaders() {
  uint8_t h[12];
  if (!ReadAt(0, h, 12) || GetLE32(h) != kRIFF || GetLE32(h + 8) != kAVI) return Fail("not an AVI file");
  int64_t off = 0;
  bool first = true;
  int streamNo = 0;
  while (off + 12 <= FFileSize) {
    if (!ReadAt(off, h, 12) || GetLE32(h) != kRIFF) break;
    const uint32_t size = GetLE32(h + 4);
    if (size < 4) break;
    // Clipped to the file, so a truncated recording is read as far as it goes: a RIFF claiming
    // 1000 bytes in a 600-byte file ends at 600, not 1008.
    const int64_t end = std::min<int64_t>(off + 8 + static_cast<int64_t>(size), FFileSize);
    const uint32_t type = GetLE32(h + 8);
    // Continuations must be of type AVIX; anything else ends the walk and what was found so far
    // stands.
    if (!first && type != kAVIX) break;
    ++FRiffCount;
    int64_t pos = off + 12;
    while (pos + 8 <= end) {
      uint8_t c[12];
      if (!ReadAt(pos, c, 8)) break;
      const uint32_t cid = GetLE32(c), csz = GetLE32(c + 4);
      const int64_t cend = pos + 8 + static_cast<int64_t>(csz);
      if (cid == kLIST && csz >= 4 && ReadAt(pos + 8, c + 8, 4)) {
        const uint32_t ltype = GetLE32(c + 8);
        // Contents are read up to the clipped end, while the step to the next chunk uses the
        // claimed size, so an oversized list also ends the loop.
        const int64_t lend = std::min(cend, end);
        if (first && ltype == kHdrl) {
          int64_t p = pos + 12;
          while (p + 8 <= lend) {
            uint8_t d[12];
            if (!ReadAt(p, d, 8)) break;
            const uint32_t id = GetLE32(d), sz = GetLE32(d + 4);
            const int64_t e = std::min<int64_t>(p + 8 + static_cast<int64_t>(sz), lend);
            // The ten 32-bit fields read below take 40 bytes. A shorter or unreadable header
            // leaves the defaults in place.
            if (id == kAvih && sz >= 40) {
              uint8_t a[40];
              if (ReadAt(p + 8, a, 40)) {
                FMain.MicroSecPerFrame = GetLE32(a);
                FMain.MaxBytesPerSec = GetLE32(a + 4);
                FMain.PaddingGranularity = GetLE32(a + 8);
                FMain.Flags = GetLE32(a + 12);
                FMain.TotalFrames = GetLE32(a + 16);
                FMain.InitialFrames = GetLE32(a + 20);
                FMain.Streams = GetLE32(a + 24);
                FMain.SuggestedBufferSize = GetLE32(a + 28);
                FMain.Width = GetLE32(a + 32);
                FMain.Height = GetLE32(a + 36);
              }
            } else if (id == kLIST && sz >= 4 && ReadAt(p + 8, d + 8, 4) && GetLE32(d + 8) == kStrl) {
              if (streamNo < kMaxStreams && !ParseStrl(p + 12, e, streamNo)) return false;
              // Streams of each type advance the number, because the digits in chunk ids count all
              // streams, not just video.
              ++streamNo;
            }
            // Chunks start at even offsets and the pad byte is not part of the size: a 5-byte
            // chunk takes 8 + 5 + 1 = 14 bytes.
            p = p + 8 + static_cast<int64_t>(sz) + (sz & 1);
          }
        } else if (ltype == kMovi) {
          // The span starts at the list type rather than at the first chunk, since legacy index
          // offsets may count from there.
          FMovi.push_back({pos + 8, lend});
        }
      } else if (first && cid == kIdx1) {
        FIdx1Pos = pos + 8;
        // Cut to the part that lies inside the RIFF, so ReadLegacyIndex can size its buffer from
        // it.
        FIdx1Size = static_cast<uint32_t>(std::min<int64_t>(csz, std::max<int64_t>(0, end - (pos + 8))));
      }
      pos = cend + (csz & 1);
    }
    off = off + 8 + static_cast<int64_t>(size) + (size & 1);
    first = false;
  }
  if (FVideo < 0) return Fail("the file holds no video stream");
  if (FFormat.empty()) return Fail("the video stream has no format");
  std::string err;
  if (!FDecoder.Init(FFormat.data(), FFormat.size(), err)) return Fail(err);
  // Run-length frames may skip pixels, so the picture they build is bounded
  // by what a file of this size could plausibly describe.
  const uint64_t pixels = static_cast<uint64_t>(Width()) * static_cast<uint64_t>(Height());
  // The bound is 16777216 pixels or 256 per byte of file, whichever is larger. A 100000-byte file
  // may describe 25600000 pixels, so 6000 × 4000 passes and 6000 × 5000 does not.
  if (FDecoder.Delta() && pixels > std::max<uint64_t>(uint64_t(1) << 24, 256 * static_cast<uint64_t>(FFileSize)))
    return Fail("the video frame size is larger than the file can describe");
  if (FInfo.Frame.IsEmpty()) FInfo.Frame = TRect{0, 0, Width(), Height()};
  // A rate of 0 (or a scale of 0) would make the frame period infinite.
  if (FInfo.Rate == 0 || FInfo.Scale == 0) {
    // Records that the rate below is a substitute and not what the stream header says.
    FRateMended = true;
    if (FMain.MicroSecPerFrame > 0) {
      // Frames per second are Rate / Scale, so a main header with 40000 microseconds a frame gives
      // 1000000 / 40000 = 25. Without that value too, one frame a second is assumed.
      FInfo.Rate = 1000000;
      FInfo.Scale = FMain.MicroSecPerFrame;
    } else {
      FInfo.Rate = 1;
      FInfo.Scale = 1;
    }
  }
  return true;
}

// Collects one stream's chunks in locals and copies them to the reader only at the end, so the
// order of the chunks does not matter and a stream that is not chosen leaves no trace.
bool TAviReader::ParseStrl(int64_t Pos, int64_t End, int StreamNo) {
  TAviStreamInfo info;
  bool haveStrh = false;
  TBytes format;
  int64_t indx = -1;
  uint32_t indxSize = 0;
  int64_t p = Pos;
  while (p + 8 <= End) {
    uint8_t d[8];
    if (!ReadAt(p, d, 8)) break;
    const uint32_t id = GetLE32(d), sz = GetLE32(d + 4);
    // The part of the chunk that really lies inside the list; the sizes tested and read below come
    // from this, not from the claimed size.
    const int64_t avail = std::max<int64_t>(0, std::min<int64_t>(sz, End - (p + 8)));
    // The fields up to the sample size fill 48 bytes. The frame rectangle takes the next 8 and is
    // read only when they are there; otherwise it stays empty and ParseHeaders sets it to the
    // whole picture.
    if (id == kStrh && avail >= 48) {
      uint8_t s[56] = {};
      if (ReadAt(p + 8, s, static_cast<size_t>(std::min<int64_t>(avail, 56)))) {
        haveStrh = true;
        info.fccType = GetLE32(s);
        info.fccHandler = GetLE32(s + 4);
        info.Flags = GetLE32(s + 8);
        info.Priority = GetLE16(s + 12);
        info.Language = GetLE16(s + 14);
        info.InitialFrames = GetLE32(s + 16);
        info.Scale = GetLE32(s + 20);
        info.Rate = GetLE32(s + 24);
        info.Start = GetLE32(s + 28);
        info.Length = GetLE32(s + 32);
        info.SuggestedBufferSize = GetLE32(s + 36);
        info.Quality = GetLE32(s + 40);
        info.SampleSize = GetLE32(s + 44);
        if (avail >= 56) {
          // Coordinates are signed 16-bit values, so 0xFFFF has to become -1, not 65535.
          info.Frame.Left = static_cast<int16_t>(GetLE16(s + 48));
          info.Frame.Top = static_cast<int16_t>(GetLE16(s + 50));
          info.Frame.Right = static_cast<int16_t>(GetLE16(s + 52));
          info.Frame.Bottom = static_cast<int16_t>(GetLE16(s + 54));
        }
      }
    } else if (id == kStrf) {
      format.resize(static_cast<size_t>(std::min<int64_t>(avail, kMaxFormat)));
      // An unreadable format is left empty, which ParseHeaders reports if this turns out to be the
      // chosen stream.
      if (!ReadAt(p + 8, format.data(), format.size())) format.clear();
    } else if (id == kIndx) {
      // Only the place is noted. Reading the index needs FVideo, which is not settled until the
      // stream list has been parsed.
      indx = p + 8;
      indxSize = static_cast<uint32_t>(avail);
    }
    p = p + 8 + static_cast<int64_t>(sz) + (sz & 1);
  }
  // The first video stream wins; later ones are passed over.
  if (haveStrh && info.fccType == kVids && FVideo < 0) {
    FVideo = StreamNo;
    FInfo = info;
    FFormat = std::move(format);
    FIndxPos = indx;
    FIndxSize = indxSize;
  }
  return true;
}

// Once ParseHeaders has succeeded FVideo is at least 0, so ids without stream digits, for which
// StreamOf gives -1, cannot match.
bool TAviReader::IsFrameId(uint32_t Id) const {
  return StreamOf(Id) == FVideo && (Suffix(Id) == kDc || Suffix(Id) == kDb);
}

// Sorts a chunk of the video stream into the frame table or the list of palette changes; chunks of
// other streams and other kinds are dropped. It must be called in file order.
void TAviReader::AddChunk(uint32_t Id, int64_t DataPos, uint32_t Size, bool Key, bool Checked) {
  if (StreamOf(Id) != FVideo) return;
  if (Suffix(Id) == kPc) {
    FPalettes.emplace_back(DataPos, Size);
    return;
  }
  if (Suffix(Id) != kDc && Suffix(Id) != kDb) return;
  // The last field is the number of palette changes that come before this frame. For chunks 00dc,
  // 00pc, 00dc the two frames get 0 and 1, and ApplyPalettes brings the decoder to that count
  // before decoding.
  FFrames.push_back({DataPos, Size, Key, Checked, static_cast<int32_t>(FPalettes.size())});
}

// Pos is the index content just past its chunk header: 24 bytes of header, then 8 bytes an entry.
// Entries are appended to the frame table, so the indexes of several segments must be read in
// playing order.
bool TAviReader::ReadStandardIndex(int64_t Pos, uint32_t Size) {
  uint8_t h[24];
  if (Size < 24 || !ReadAt(Pos, h, 24)) return false;
  const uint16_t longs = GetLE16(h);
  const uint8_t type = h[3];
  const uint32_t n = GetLE32(h + 4), chunk = GetLE32(h + 8);
  const uint64_t base = GetLE64(h + 12);
  if (type != kIndexOfChunks || longs != 2 || !IsFrameId(chunk)) return false;
  // The entry count is checked against the chunk size before memory is taken for it: a size of 104
  // leaves room for (104 - 24) / 8 = 10 entries.
  if (n > (Size - 24) / 8 || base > static_cast<uint64_t>(FFileSize)) return false;
  TBytes e(static_cast<size_t>(n) * 8);
  if (!ReadAt(Pos + 24, e.data(), e.size())) return false;
  for (uint32_t k = 0; k < n; ++k) {
    // Every frame needs at least a chunk header in the file.
    if (FFrames.size() > static_cast<size_t>(FFileSize / 8)) return false;
    const uint32_t off = GetLE32(e.data() + 8 * k), sz = GetLE32(e.data() + 8 * k + 4);
    // Offsets are relative to base and point at the frame data, past its chunk header. The top bit
    // of the size marks a frame that is not a key frame: 0x80000400 is 1024 bytes, not key.
    FFrames.push_back({static_cast<int64_t>(base + off), sz & 0x7FFFFFFF, (sz & 0x80000000u) == 0, false,
                       static_cast<int32_t>(FPalettes.size())});
  }
  return true;
}

// The chunk in the stream header is either itself an index of frames or a list of such indexes,
// one for each segment. One bad part rejects the whole, and Open then falls back to another
// source.
bool TAviReader::ReadExtendedIndex() {
  uint8_t h[24];
  if (FIndxSize < 24 || !ReadAt(FIndxPos, h, 24)) return false;
  const uint16_t longs = GetLE16(h);
  const uint8_t type = h[3];
  const uint32_t n = GetLE32(h + 4);
  if (type == kIndexOfChunks) return ReadStandardIndex(FIndxPos, FIndxSize);
  if (type != kIndexOfIndexes || longs != 4 || n > (FIndxSize - 24) / 16) return false;
  TBytes e(static_cast<size_t>(n) * 16);
  if (!ReadAt(FIndxPos + 24, e.data(), e.size())) return false;
  for (uint32_t k = 0; k < n; ++k) {
    // Only the 64-bit offset of the 16-byte entry is used; the length comes from the header of the
    // index chunk it points at.
    const uint64_t off = GetLE64(e.data() + 16 * k);
    if (off > static_cast<uint64_t>(FFileSize)) return false;
    uint8_t c[8];
    if (!ReadAt(static_cast<int64_t>(off), c, 8)) return false;
    const uint32_t sz = GetLE32(c + 4);
    const int64_t avail = FFileSize - static_cast<int64_t>(off) - 8;
    if (!ReadStandardIndex(static_cast<int64_t>(off) + 8, static_cast<uint32_t>(std::min<int64_t>(sz, avail))))
      return false;
  }
  return true;
}

bool TAviReader::ReadLegacyIndex() {
  // A trailing partial entry is dropped: 40 bytes hold 2 entries.
  const uint32_t n = FIdx1Size / 16;
  TBytes e(static_cast<size_t>(n) * 16);
  if (!ReadAt(FIdx1Pos, e.data(), e.size())) return false;
  // Offsets count from the 'movi' list type or from the file start.
  int64_t base = -1;
  for (uint32_t k = 0; k < n && base < 0; ++k) {
    const uint32_t id = GetLE32(e.data() + 16 * k), off = GetLE32(e.data() + 16 * k + 8);
    if (StreamOf(id) != FVideo) continue;
    // The first entry of the video stream decides. With the movi type at 2000 and the first chunk
    // at 2004, an offset of 4 matches from base 2000, while an offset of 2004 fails there (4004)
    // and matches from 0. If neither place holds the expected id, the index is refused.
    int64_t cands[2] = {FMovi.empty() ? -1 : FMovi[0].Fourcc, 0};
    for (int64_t b : cands) {
      uint8_t c[4];
      if (b >= 0 && ReadAt(b + off, c, 4) && GetLE32(c) == id) {
        base = b;
        break;
      }
    }
    if (base < 0) return false;
  }
  // Reached with no base when the index has no entry for the video stream.
  if (base < 0) return false;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* p = e.data() + 16 * k;
    const uint32_t id = GetLE32(p), flags = GetLE32(p + 4), off = GetLE32(p + 8), sz = GetLE32(p + 12);
    // The offset points at the chunk header, so 8 is added to reach the data. The entry itself
    // stays unchecked until DecodeOne compares it with the file.
    AddChunk(id, base + off + 8, sz, (flags & kIndexKeyFrame) != 0, false);
  }
  return true;
}

void TAviReader::ScanMovi() {
  for (const TSpan& s : FMovi) {
    int64_t pos = s.Fourcc + 4;
    while (pos + 8 <= s.End) {
      uint8_t c[12];
      // An unreadable header ends the whole walk; the frames found before it are kept.
      if (!ReadAt(pos, c, 8)) return;
      const uint32_t id = GetLE32(c), sz = GetLE32(c + 4);
      if (id == kLIST) {
        // 'rec ' groups hold the chunks of one moment: walk into them.
        if (sz >= 4 && ReadAt(pos + 8, c + 8, 4) && GetLE32(c + 8) == kRec) {
          // Moves past the id, size and type of the group only, so its chunks are read next as if
          // they stood directly in the movi list. Other lists are skipped whole.
          pos += 12;
          continue;
        }
      } else {
        // A walk cannot tell which run-length frames are complete, so none is marked here and Open
        // marks frame 0. Frames of other codecs stand alone. The id was just read from the file,
        // so DecodeOne need not check it again.
        AddChunk(id, pos + 8, sz, !FDecoder.Delta(), true);
      }
      pos = pos + 8 + static_cast<int64_t>(sz) + (sz & 1);
    }
  }
}

bool TAviReader::KeyFrame(int k) const {
  return k >= 0 && k < FrameCount() && FFrames[static_cast<size_t>(k)].Key;
}

// Palette changes build on each other. Going forward, only the new ones are applied; going back,
// the decoder is set up again from the stream format and the changes are replayed. With 3 applied
// and a frame that needs 1, Init runs and then change 0.
void TAviReader::ApplyPalettes(int32_t UpTo) {
  if (UpTo == FPalApplied) return;
  std::string err;
  if (UpTo < FPalApplied) {
    FDecoder.Init(FFormat.data(), FFormat.size(), err);
    FPalApplied = 0;
  }
  for (int32_t k = FPalApplied; k < UpTo; ++k) {
    const auto& pc = FPalettes[static_cast<size_t>(k)];
    // A change holds 4 bytes of header and at most 256 entries of 4 bytes, 1028 in all; anything
    // beyond is not read.
    const uint32_t n = std::min<uint32_t>(pc.second, 4 + 4 * 256);
    TBytes b(n);
    if (ReadAt(pc.first, b.data(), n)) FDecoder.ChangePalette(b.data(), n);
  }
  FPalApplied = UpTo;
}

// Decodes frame k by itself, without looking for the frames it may build on; GetFrame sees to that
// and to the range of k.
bool TAviReader::DecodeOne(int k, TBytes& Dib, std::string& Error) {
  const TFrame& f = FFrames[static_cast<size_t>(k)];
  // A frame has its 8-byte chunk header in front of it, hence the lower limit. This check also
  // keeps the buffer sizes below within the size of the file.
  if (f.Pos < 8 || f.Pos > FFileSize || static_cast<uint64_t>(FFileSize - f.Pos) < f.Size) {
    Error = "its data lies beyond the end of the file";
    return false;
  }
  // Index entries can be stale or wrong, so the chunk header in front of the data must name a
  // frame of this stream and be at least as long as the entry says.
  if (!f.Checked) {
    uint8_t c[8];
    if (!ReadAt(f.Pos - 8, c, 8) || !IsFrameId(GetLE32(c)) || GetLE32(c + 4) < f.Size) {
      Error = "its index entry does not point at a frame chunk";
      return false;
    }
  }
  ApplyPalettes(f.Palettes);
  // Uncompressed pixels are read straight behind the prepared header, without a copy through
  // FChunk. Bytes past the frame's size are ignored; shorter frames go to Decode.
  if (FDecoder.Raw() && f.Size >= FDecoder.FrameBytes()) {
    FDecoder.PrepareRaw(Dib);
    const size_t at = Dib.size();
    Dib.resize(at + static_cast<size_t>(FDecoder.FrameBytes()));
    if (!ReadAt(f.Pos, Dib.data() + at, static_cast<size_t>(FDecoder.FrameBytes()))) {
      Error = "its data cannot be read";
      return false;
    }
    return true;
  }
  FChunk.resize(f.Size);
  if (!ReadAt(f.Pos, FChunk.data(), f.Size)) {
    Error = "its data cannot be read";
    return false;
  }
  return FDecoder.Decode(FChunk.data(), FChunk.size(), Dib, Error);
}

bool TAviReader::GetFrame(int k, TBytes& Dib) {
  if (!FStream) return Fail("no file is open");
  if (k < 0 || k >= FrameCount()) return Fail("there is no frame " + std::to_string(k));
  if (!FDecoder.Supported())
    return Fail("frame " + std::to_string(k) + ": video codec " + CodecName() + " is not supported");
  std::string err;
  try {
    if (FDecoder.Delta()) {
      // Asking again for the frame decoded last is answered from the kept copy, since decoding it
      // twice would apply its changes twice.
      if (k == FLast) {
        Dib = FLastDib;
        return true;
      }
      int from = k;
      while (from > 0 && !FFrames[static_cast<size_t>(from)].Key) --from;
      // Frames after the last one decoded build on it, whatever their flags say.
      if (FLast >= from - 1 && FLast < k) {
        // Playing forward costs only the new frames: with frame 11 decoded, a key frame at 10 and
        // frame 13 wanted, 12 and 13 are decoded. Jumping to 40 with a key frame at 30 resets the
        // picture and decodes 30 to 40.
        from = FLast + 1;
      } else {
        FDecoder.ResetDelta();
      }
      // Cleared before decoding, so that if a read throws midway, the next call does not continue
      // from the old frame number.
      FLast = -1;
      bool ok = true;
      for (int i = from; i <= k; ++i) {
        err.clear();
        // Each pass overwrites the result, so only frame k itself decides success; a damaged frame
        // on the way does not stop the run.
        ok = DecodeOne(i, Dib, err);
      }
      if (!ok) {
        // FLast stays -1 after a failure, so the half-built picture is dropped along with it.
        FDecoder.ResetDelta();
        return Fail("frame " + std::to_string(k) + ": " + err);
      }
      FLast = k;
      FLastDib = Dib;
      return true;
    }
    // An empty chunk repeats the frame before it.
    int j = k;
    while (j >= 0 && FFrames[static_cast<size_t>(j)].Size == 0) --j;
    // j falls below 0 only when frames 0 to k are all empty. Messages name k, the frame asked for,
    // even when the data comes from j.
    if (j < 0) return Fail("frame " + std::to_string(k) + " is empty and no earlier frame holds a picture");
    if (!DecodeOne(j, Dib, err)) return Fail("frame " + std::to_string(k) + ": " + err);
  } catch (const EStreamError&) {
    return Fail("frame " + std::to_string(k) + ": its data cannot be read");
  }
  return true;
}

// Copies the decoded DIB into a movable global block that passes to the caller, who has to free
// it. On failure the result is 0 and the error text is set.
HGLOBAL TAviReader::GetFrameDIB(int k) {
  TBytes dib;
  if (!GetFrame(k, dib)) return 0;
  HGLOBAL h = GlobalAlloc(GHND, dib.size());
  if (!h) {
    Fail("frame " + std::to_string(k) + ": out of memory");
    return 0;
  }
  std::memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  return h;
}

bool TAviReader::GetFrameBitmap(int k, TBitmap* Bitmap) {
  // The buffer is a member so that playing many frames reuses its storage.
  TBytes& dib = FFrameDib;
  if (!Bitmap || !GetFrame(k, dib)) return false;
  if (!DibToBitmap(dib.data(), dib.size(), Bitmap)) return Fail("frame " + std::to_string(k) + " cannot be converted");
  return true;
}

// ==================================================================== writer

bool TAviWriter::Fail(const std::string& why) {
  FError = why;
  return false;
}

// Checks the format and resets all state; nothing is written until the first frame or Finish.
// FStarted is set last, so after a failed Begin the other calls refuse to work.
bool TAviWriter::Begin(TStream* Stream, const TAviWriteFormat& Format) {
  FS = Stream;
  FF = Format;
  FError.clear();
  FHeaders = FDone = false;
  FAll = 0;
  FFirstRiffFrames = 0;
  FSegment.clear();
  FLegacy.clear();
  FSuper.clear();
  FSegments = 0;
  FMaxChunk = 0;
  FStarted = false;
  if (!FS) return Fail("no stream");
  if (FF.Width <= 0 || FF.Height <= 0 || FF.Width > kMaxSide || FF.Height > kMaxSide ||
      !VXPixelsAllowed(FF.Width, FF.Height))
    return Fail("the frame size is not usable");
  if (FF.Rate == 0 || FF.Scale == 0) return Fail("the frame rate is not usable");
  // Kept between 4096 bytes and 2 GiB, because chunk sizes and index offsets within a segment are
  // 32-bit. The limit gives way to a single large frame, since a segment takes at least one.
  if (FF.SegmentLimit < (int64_t(1) << 12)) FF.SegmentLimit = int64_t(1) << 12;
  if (FF.SegmentLimit > (int64_t(1) << 31)) FF.SegmentLimit = int64_t(1) << 31;
  FStarted = true;
  return true;
}

// The header block has a fixed size for a given frame format, so it is
// written once with placeholders and again with the final counts.
void TAviWriter::WriteHeaders() {
  // Only builds the block in FBuf; the callers write it. Its length depends on the number of table
  // entries alone, so FTable must not change size between the first write and Finish, or the block
  // would no longer end where the movi list starts.
  const uint32_t entries = static_cast<uint32_t>(FTable.size());
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take ((120 + 31) / 32) × 4 = 16 bytes.
  uint64_t image = DibRowLen(FF.Width, FBits) * static_cast<uint64_t>(FF.Height);
  if (FComp == kMJPG) image = static_cast<uint64_t>(FF.Width) * static_cast<uint64_t>(FF.Height) * 3;
  TBytes& b = FBuf;
  b.clear();
  auto list = [&](uint32_t type) {
    PutLE32(b, kLIST);
    const size_t at = b.size();
    PutLE32(b, 0);
    PutLE32(b, type);
    return at;
  };
  // A list's size counts everything after the size field itself, hence the 4. Lists are closed
  // from the inside out, once their contents are complete.
  auto close = [&](size_t at) { SetLE32(b, at, static_cast<uint32_t>(b.size() - at - 4)); };
  PutLE32(b, kRIFF);
  PutLE32(b, 0);  // patched at the end
  PutLE32(b, kAVI);
  const size_t hdrl = list(kHdrl);
  PutLE32(b, kAvih);
  PutLE32(b, 56);
  // Rounded to the nearest microsecond: rate 30000 and scale 1001 give 33367.
  const uint64_t usec = (uint64_t(1000000) * FF.Scale + FF.Rate / 2) / FF.Rate;
  PutLE32(b, usec > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(usec));
  const uint64_t bps = uint64_t(FMaxChunk) * FF.Rate / FF.Scale;
  PutLE32(b, bps > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bps));
  PutLE32(b, 0);
  PutLE32(b, kHasIndex);
  // The main header counts the frames of the first RIFF only, while the stream header and the dmlh
  // chunk carry the total over all segments.
  PutLE32(b, FFirstRiffFrames);
  PutLE32(b, 0);
  PutLE32(b, 1);
  // The largest frame plus its 8-byte chunk header. FMaxChunk is still 0 on the first write and
  // has its real value when Finish rebuilds the block.
  PutLE32(b, FMaxChunk + 8);
  PutLE32(b, static_cast<uint32_t>(FF.Width));
  PutLE32(b, static_cast<uint32_t>(FF.Height));
  for (int k = 0; k < 4; ++k) PutLE32(b, 0);
  const size_t strl = list(kStrl);
  PutLE32(b, kStrh);
  PutLE32(b, 56);
  PutLE32(b, kVids);
  PutLE32(b, FComp == kMJPG ? kMJPG : FComp == kBI_RLE8 ? FCC('m', 'r', 'l', 'e') : 0);
  PutLE32(b, 0);   // flags
  PutLE32(b, 0);   // priority, language
  PutLE32(b, 0);   // initial frames
  PutLE32(b, FF.Scale);
  PutLE32(b, FF.Rate);
  PutLE32(b, 0);   // start
  PutLE32(b, static_cast<uint32_t>(FAll));
  PutLE32(b, FMaxChunk + 8);
  PutLE32(b, 0);   // quality
  PutLE32(b, 0);   // sample size
  PutLE16(b, 0);
  PutLE16(b, 0);
  PutLE16(b, static_cast<uint32_t>(FF.Width));
  PutLE16(b, static_cast<uint32_t>(FF.Height));
  PutLE32(b, kStrf);
  PutLE32(b, 40 + 4 * entries);
  PutLE32(b, 40);
  PutLE32(b, static_cast<uint32_t>(FF.Width));
  PutLE32(b, static_cast<uint32_t>(FF.Height));
  PutLE16(b, 1);
  PutLE16(b, static_cast<uint32_t>(FBits));
  PutLE32(b, FComp);
  PutLE32(b, image > UINT32_MAX ? 0 : static_cast<uint32_t>(image));
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, entries);
  PutLE32(b, 0);
  for (const TRGB& c : FTable) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  // The extended index: one entry per RIFF segment.
  PutLE32(b, kIndx);
  // All 256 slots are written, used or not, which makes the chunk 24 + 4096 = 4120 bytes both
  // times.
  PutLE32(b, 24 + 16 * kSuperEntries);
  PutLE16(b, 4);
  b.push_back(0);
  b.push_back(kIndexOfIndexes);
  PutLE32(b, static_cast<uint32_t>(FSuper.size()));
  PutLE32(b, FComp == kBI_RGB ? FCC('0', '0', 'd', 'b') : FCC('0', '0', 'd', 'c'));
  for (int k = 0; k < 3; ++k) PutLE32(b, 0);
  for (int k = 0; k < kSuperEntries; ++k) {
    const bool used = k < static_cast<int>(FSuper.size());
    PutLE64(b, used ? static_cast<uint64_t>(FSuper[k].Pos) : 0);
    PutLE32(b, used ? FSuper[k].Size : 0);
    PutLE32(b, used ? FSuper[k].Duration : 0);
  }
  close(strl);
  const size_t odml = list(kOdml);
  PutLE32(b, kDmlh);
  PutLE32(b, 248);
  PutLE32(b, static_cast<uint32_t>(FAll));
  b.resize(b.size() + 244, 0);
  close(odml);
  close(hdrl);
}

// Writes the id and size low byte first, then the data. An odd length gets a pad byte that the
// size does not count.
void TAviWriter::WriteChunk(uint32_t Id, const uint8_t* Data, size_t Size) {
  uint8_t h[8];
  for (int k = 0; k < 4; ++k) h[k] = static_cast<uint8_t>(Id >> (8 * k));
  for (int k = 0; k < 4; ++k) h[4 + k] = static_cast<uint8_t>(Size >> (8 * k));
  FS->WriteBuffer(h, 8);
  if (Size) FS->WriteBuffer(Data, static_cast<int64_t>(Size));
  if (Size & 1) FS->WriteByte(0);
}

// Starts a continuation RIFF at the current position, so CloseSegment must have left the stream at
// the end of the previous one. Both sizes are 0 until CloseSegment patches them.
void TAviWriter::OpenSegment() {
  FRiffPos = FS->Position();
  TBytes b;
  PutLE32(b, kRIFF);
  PutLE32(b, 0);
  PutLE32(b, kAVIX);
  PutLE32(b, kLIST);
  PutLE32(b, 0);
  PutLE32(b, kMovi);
  FS->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  FMoviPos = FRiffPos + 12;
  FSegment.clear();
}

// Ends the current segment: its standard index goes inside the movi list, the legacy index follows
// the list in the first RIFF only, and then the two sizes are patched. FSegment must still hold
// the segment's frames.
void TAviWriter::CloseSegment() {
  const uint32_t frameId = FComp == kBI_RGB ? FCC('0', '0', 'd', 'b') : FCC('0', '0', 'd', 'c');
  const int64_t base = FMoviPos + 8;  // the list type 'movi'
  // Standard index of the segment, inside its movi list.
  const int64_t ixPos = FS->Position();
  FIdx.clear();
  PutLE32(FIdx, FCC('i', 'x', '0', '0'));
  PutLE32(FIdx, static_cast<uint32_t>(24 + 8 * FSegment.size()));
  PutLE16(FIdx, 2);
  FIdx.push_back(0);
  FIdx.push_back(kIndexOfChunks);
  PutLE32(FIdx, static_cast<uint32_t>(FSegment.size()));
  PutLE32(FIdx, frameId);
  PutLE64(FIdx, static_cast<uint64_t>(base));
  PutLE32(FIdx, 0);
  for (const TEntry& e : FSegment) {
    // e.Pos is the chunk header, and this index wants the data. The first chunk starts 4 bytes
    // after base, so its entry here is 12, while the legacy index below stores 4.
    PutLE32(FIdx, static_cast<uint32_t>(e.Pos + 8 - base));
    PutLE32(FIdx, e.Size);  // key frame: top bit clear
  }
  FS->WriteBuffer(FIdx.data(), static_cast<int64_t>(FIdx.size()));
  // The size includes the 8-byte chunk header, and the duration is the number of frames.
  FSuper.push_back({ixPos, static_cast<uint32_t>(FIdx.size()), static_cast<uint32_t>(FSegment.size())});
  const int64_t moviEnd = FS->Position();
  const bool first = FSegments == 0;
  if (first) {
    FLegacy = FSegment;
    FFirstRiffFrames = static_cast<uint32_t>(FSegment.size());
    FIdx.clear();
    PutLE32(FIdx, kIdx1);
    PutLE32(FIdx, static_cast<uint32_t>(16 * FLegacy.size()));
    for (const TEntry& e : FLegacy) {
      PutLE32(FIdx, frameId);
      PutLE32(FIdx, kIndexKeyFrame);
      PutLE32(FIdx, static_cast<uint32_t>(e.Pos - base));
      PutLE32(FIdx, e.Size);
    }
    FS->WriteBuffer(FIdx.data(), static_cast<int64_t>(FIdx.size()));
  }
  // Noted before patching moves the stream back, so that writing can go on from here.
  const int64_t riffEnd = FS->Position();
  ++FSegments;
  uint8_t v[4];
  auto patch = [&](int64_t at, int64_t value) {
    for (int k = 0; k < 4; ++k) v[k] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
    FS->Seek(at, soBeginning);
    FS->WriteBuffer(v, 4);
  };
  // A size counts from just after its own field: a list at 5000 that ends at 9000 gets 9000 - 5000
  // - 8 = 3992.
  patch(FMoviPos + 4, moviEnd - FMoviPos - 8);
  patch(FRiffPos + 4, riffEnd - FRiffPos - 8);
  FS->Seek(riffEnd, soBeginning);
}

bool TAviWriter::AddFrame(TBitmap* Bitmap) {
  if (!FStarted || FDone) return Fail("the writer is not open");
  if (!Bitmap || Bitmap->Width() != FF.Width || Bitmap->Height() != FF.Height)
    return Fail("a frame of another size than the video's");
  // The first frame settles the compression, bit depth and colour table for the whole video; later
  // frames are converted to match.
  if (!FHeaders) {
    FTable.clear();
    switch (FF.Options.Compressor) {
      case acUncompressed:
        FComp = kBI_RGB;
        FBits = Bitmap->PixelFormat() == pf1bit ? 1 : 24;
        // Two-colour frames carry their table, so players show black and white.
        if (FBits == 1) FTable = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
        break;
      case acRLE8:
        FComp = kBI_RLE8;
        FBits = 8;
        FMapper.Start(Bitmap);
        // The palette may still grow with later frames, but the header needs its final length now,
        // so 256 blank entries hold the place until Finish fills them in.
        FTable.assign(256, TRGB());
        break;
      case acMJPG:
        FComp = kMJPG;
        FBits = 24;
        break;
    }
    // The video starts at offset 0 whatever the stream's position. Finish later comes back to read
    // and rewrite the start, so the stream must allow seeking, reading and writing.
    FS->Seek(0, soBeginning);
    WriteHeaders();
    FS->WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    // The first movi list follows the header block.
    FRiffPos = 0;
    FMoviPos = FS->Position();
    TBytes m;
    PutLE32(m, kLIST);
    PutLE32(m, 0);
    PutLE32(m, kMovi);
    FS->WriteBuffer(m.data(), static_cast<int64_t>(m.size()));
    FHeaders = true;
  }
  TBytes data;
  switch (FComp) {
    case kBI_RGB: {
      // A frame whose depth differs from the first one's is converted in a copy, which leaves the
      // caller's bitmap as it was.
      if ((FBits == 1) != (Bitmap->PixelFormat() == pf1bit) ||
          (Bitmap->PixelFormat() != pf1bit && Bitmap->PixelFormat() != pf24bit)) {
        TBitmap copy;
        copy.Assign(Bitmap);
        copy.SetPixelFormat(FBits == 1 ? pf1bit : pf24bit);
        PackRows(&copy, data);
      } else {
        PackRows(Bitmap, data);
      }
      break;
    }
    case kBI_RLE8: {
      TBytes idx;
      if (Bitmap->PixelFormat() != pf1bit && Bitmap->PixelFormat() != pf24bit) {
        TBitmap copy;
        copy.Assign(Bitmap);
        copy.SetPixelFormat(pf24bit);
        FMapper.Map(&copy, idx);
      } else {
        FMapper.Map(Bitmap, idx);
      }
      EncodeRle8(idx.data(), FF.Width, FF.Height, static_cast<size_t>(DibRowLen(FF.Width, 8)), data);
      break;
    }
    default: {
      TMemoryStream ms;
      TIOParamsVals p;
      p.JPEG_Quality = ilimit(FF.Options.Quality, 1, 100);
      p.DpiX = p.DpiY = 0;
      bool aborting = false;
      TProgressRec pr;
      pr.Aborting = &aborting;
      WriteJPegStream(&ms, Bitmap, p, pr);
      if (aborting || ms.Size() == 0) return Fail("a frame cannot be compressed");
      data = std::move(ms.Bytes());
      break;
    }
  }
  // Keeps sizes below the top bit, which the standard index uses to mark frames that are not key
  // frames.
  if (data.size() > 0x7FFFFFF0u) return Fail("a compressed frame is too large");
  const uint64_t chunk = 8 + data.size() + (data.size() & 1);
  // Room for the index entries that close the segment.
  const uint64_t tail = 32 + 8 * (FSegment.size() + 1) + (FSegments == 0 ? 8 + 16 * (FSegment.size() + 1) : 0);
  if (!FSegment.empty() && FS->Position() - FRiffPos + chunk + tail > static_cast<uint64_t>(FF.SegmentLimit)) {
    // The segment about to open needs a slot as well when it is closed, so 256 segments fit and a
    // 257th is refused.
    if (FSuper.size() + 1 >= static_cast<size_t>(kSuperEntries)) return Fail("the video is too long for its index");
    CloseSegment();
    OpenSegment();
  }
  // Taken after a possible change of segment, because the index entry must point into the segment
  // that holds the chunk.
  const int64_t pos = FS->Position();
  WriteChunk(FComp == kBI_RGB ? FCC('0', '0', 'd', 'b') : FCC('0', '0', 'd', 'c'), data.data(), data.size());
  FSegment.push_back({pos, static_cast<uint32_t>(data.size())});
  FMaxChunk = std::max(FMaxChunk, static_cast<uint32_t>(data.size()));
  ++FAll;
  return true;
}

bool TAviWriter::AddDIB(const void* Dib, size_t Size) {
  TBitmap b;
  if (!DibToBitmap(static_cast<const uint8_t*>(Dib), Size, &b)) return Fail("a frame that is no usable bitmap");
  return AddFrame(&b);
}

bool TAviWriter::AddDIB(HGLOBAL Dib) {
  if (!Dib) return Fail("no frame");
  const void* p = GlobalLock(Dib);
  const size_t n = p ? GlobalSize(Dib) : 0;
  bool ok = false;
  // The block is unlocked on each way out, including when adding the frame throws.
  try {
    ok = AddDIB(p, n);
  } catch (...) {
    GlobalUnlock(Dib);
    throw;
  }
  GlobalUnlock(Dib);
  return ok;
}

bool TAviWriter::Finish() {
  if (!FStarted || FDone) return Fail("the writer is not open");
  if (!FHeaders) {
    // No frame came: an empty but well-formed video.
    FTable.clear();
    FComp = FF.Options.Compressor == acMJPG ? kMJPG : FF.Options.Compressor == acRLE8 ? kBI_RLE8 : kBI_RGB;
    FBits = FComp == kBI_RLE8 ? 8 : 24;
    if (FComp == kBI_RLE8) FTable.assign(256, TRGB());
    FS->Seek(0, soBeginning);
    WriteHeaders();
    FS->WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    FRiffPos = 0;
    FMoviPos = FS->Position();
    TBytes m;
    PutLE32(m, kLIST);
    PutLE32(m, 0);
    PutLE32(m, kMovi);
    FS->WriteBuffer(m.data(), static_cast<int64_t>(m.size()));
    FHeaders = true;
  }
  // The last segment is still open at this point. Its closing adds the final entry to FSuper, so
  // it must come before the header block is rebuilt.
  CloseSegment();
  const int64_t end = FS->Position();
  if (FComp == kBI_RLE8) {
    const auto& pal = FMapper.Palette();
    // Only the contents of the table change, not its 256 entries, so the block keeps its length.
    for (size_t k = 0; k < pal.size() && k < 256; ++k) FTable[k] = pal[k];
  }
  // The final header block, with the first RIFF's sizes kept.
  uint8_t keep[4], moviKeep[4];
  // The rebuilt block has 0 in the RIFF size at offset 4, where CloseSegment put the real value.
  // It is read back first and restored after the rewrite.
  FS->Seek(4, soBeginning);
  FS->ReadBuffer(keep, 4);
  WriteHeaders();
  // The block is as long as on the first write, so its end is also the start of the first movi
  // list.
  const int64_t moviAt = static_cast<int64_t>(FBuf.size());
  FS->Seek(moviAt + 4, soBeginning);
  FS->ReadBuffer(moviKeep, 4);
  FS->Seek(0, soBeginning);
  FS->WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
  FS->Seek(4, soBeginning);
  FS->WriteBuffer(keep, 4);
  FS->Seek(moviAt + 4, soBeginning);
  FS->WriteBuffer(moviKeep, 4);
  FS->Seek(end, soBeginning);
  // Bars further frames and a second Finish. The stream is left open, positioned at the end of the
  // video.
  FDone = true;
  return true;
}

// ============================================================ multi-image save

bool SaveFramesToAvi(const std::string& FileName, TAviFrameSource& Source, int DelayMs, TAviOptionsChooser& Chooser,
                     std::string* Error, int64_t SegmentLimit) {
  const int n = Source.FrameCount();
  int rw = 0, rh = 0;
  // With no frame, or a first frame without a size, there is nothing to save: the call succeeds
  // and creates no file.
  if (n <= 0 || !Source.FrameSize(0, rw, rh) || rw <= 0 || rh <= 0) return true;
  std::unique_ptr<TAtomicFileStream> fs;
  try {
    fs = std::make_unique<TAtomicFileStream>(FileName);
  } catch (const EStreamError&) {
    // A file that cannot be created is reported by an exception; later writer failures come back
    // as false with a text in Error.
    throw EInvalidGraphic("unable to create AVI file");
  }
  TAviStreamInfo info;
  info.fccType = kVids;
  AviRateOfDelay(DelayMs, info.Rate, info.Scale);
  info.Frame = TRect{0, 0, rw, rh};
  // The size of one uncompressed 24-bit frame, held to what 32 bits can store, for the chooser to
  // see.
  info.SuggestedBufferSize = static_cast<uint32_t>(
      std::min<uint64_t>(DibRowLen(rw, 24) * static_cast<uint64_t>(rh), 0xFFFFFFFFu));
  TAviCompressOptions options;
  if (!Chooser.Choose(info, options)) {
    fs->Commit();  // cancelled: the empty file stays
    return true;
  }
  TAviWriteFormat f;
  f.Width = rw;
  f.Height = rh;
  f.Rate = info.Rate;
  f.Scale = info.Scale;
  f.Options = options;
  f.SegmentLimit = SegmentLimit;
  TAviWriter w;
  bool ok = w.Begin(fs.get(), f);
  int last = 0;
  for (int i = 0; ok && i < n; ++i) {
    int fw = 0, fh = 0;
    // A frame of another size is replaced by the last one that fitted, so the video keeps its
    // length: if frame 2 differs, frame 1 is written again. Starting at 0 is sound because frame 0
    // set the size.
    if (Source.FrameSize(i, fw, fh) && fw == rw && fh == rh) last = i;
    ok = Source.WriteFrame(last, w);
    // A stop request takes effect after frame i has been written, and the shorter video is still
    // finished and saved.
    if (ok && !Source.Continue(i)) break;
  }
  ok = ok && w.Finish();
  if (!ok && Error) *Error = w.LastError();
  // A failed video leaves whatever was at FileName before.
  if (ok) fs->Commit();
  return ok;
}

bool SaveBitmapsToAvi(const std::string& FileName, const std::vector<TBitmap*>& Bitmaps, int DelayMs,
                      TAviOptionsChooser& Chooser, std::string* Error, int64_t SegmentLimit) {
  struct TList : TAviFrameSource {
    const std::vector<TBitmap*>& B;
    explicit TList(const std::vector<TBitmap*>& Bitmaps) : B(Bitmaps) {}
    // A missing first bitmap counts as no frames, so nothing is saved; the first one has to give
    // the video its size.
    int FrameCount() override { return B.empty() || !B[0] ? 0 : static_cast<int>(B.size()); }
    bool FrameSize(int i, int& W, int& H) override {
      const TBitmap* b = B[static_cast<size_t>(i)];
      // A missing bitmap further on has no size, which makes the save loop repeat the previous
      // fitting frame.
      if (!b) return false;
      W = b->Width();
      H = b->Height();
      return true;
    }
    // The save loop passes only indices whose size was read successfully, so the pointer is not
    // null here.
    bool WriteFrame(int i, TAviWriter& Writer) override { return Writer.AddFrame(B[static_cast<size_t>(i)]); }
  } list(Bitmaps);
  return SaveFramesToAvi(FileName, list, DelayMs, Chooser, Error, SegmentLimit);
}

}  // namespace vx::avi
