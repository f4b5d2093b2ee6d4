// In-place editing of GIF files: insert a frame, delete or count frames,
// test for and add the looping extension. Each edit walks the file's blocks
// in memory, builds a complete edited copy and writes it back in one piece
// only when the walk succeeded, so a failed edit leaves the file as it was.
#include <algorithm>
#include <cstring>

#include <vexora/codecs/gif/GifFrame.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/platform/core/AtomicFile.h>

namespace vx {

namespace {

using namespace gif;

// Everything from the stream position to its end.
std::vector<uint8_t> ReadRest(TStream* Stream) {
  const int64_t n = Stream->Remaining();
  std::vector<uint8_t> d(static_cast<size_t>(n > 0 ? n : 0));
  if (!d.empty()) d.resize(static_cast<size_t>(Stream->Read(d.data(), static_cast<int64_t>(d.size()))));
  return d;
}

// Replaces the stream from position P on with Bytes.
void WriteBack(TStream* Stream, int64_t P, const uint8_t* Bytes, size_t Count) {
  Stream->SetPosition(P);
  Stream->WriteBuffer(Bytes, static_cast<int64_t>(Count));
  Stream->SetSize(P + static_cast<int64_t>(Count));
}

class TBlockWalk {
 public:
  explicit TBlockWalk(const std::vector<uint8_t>& d) : FD(d.data()), FN(d.size()) {}
  size_t Pos() const { return FP; }
  void SetPos(size_t p) { FP = p; }
  bool AtEnd() const { return FP >= FN; }
  bool IsLast() const { return FP + 1 == FN; }
  uint8_t Next() { return FD[FP++]; }
  size_t Left() const { return FN - FP; }
  const uint8_t* Here() const { return FD + FP; }

  // The header (version 89a) and the global table. False when the data is
  // not a GIF or ends inside them.
  bool Header(TMemoryStream& Out, bool& IsGif) {
    IsGif = FN >= 13 && std::memcmp(FD, "GIF", 3) == 0;
    if (!IsGif) return false;
    const size_t table = (FD[10] & 0x80) ? size_t(3) << ((FD[10] & 7) + 1) : 0;
    if (13 + table > FN) return false;
    Out.WriteBuffer(FD, 3);
    Out.WriteBuffer("89a", 3);
    Out.WriteBuffer(FD + 6, static_cast<int64_t>(7 + table));
    FP = 13 + table;
    return true;
  }

  // Copies (or, without Out, skips) sub-blocks up to and including the
  // zero-length terminator. False when the data ends first.
  bool SubBlocks(TMemoryStream* Out) {
    for (;;) {
      if (FP >= FN) return false;
      const size_t len = FD[FP];
      if (len == 0) {
        if (Out) Out->WriteByte(0);
        ++FP;
        return true;
      }
      if (FP + 1 + len > FN) return false;
      if (Out) Out->WriteBuffer(FD + FP, static_cast<int64_t>(1 + len));
      FP += 1 + len;
    }
  }

  // The rest of an image after its 0x2C: descriptor, local table, code-size
  // byte and data sub-blocks.
  bool Image(TMemoryStream* Out) {
    if (FP + 9 > FN) return false;
    const uint8_t packed = FD[FP + 8];
    const size_t head = 9 + ((packed & 0x80) ? size_t(3) << ((packed & 7) + 1) : 0) + 1;
    if (FP + head > FN) return false;
    if (Out) {
      Out->WriteByte(kImage);
      Out->WriteBuffer(FD + FP, static_cast<int64_t>(head));
    }
    FP += head;
    return SubBlocks(Out);
  }

 private:
  const uint8_t* FD;
  size_t FN;
  size_t FP = 0;
};

// The new frame: graphic control extension, image descriptor with a local
// table, the table and the coded data.
void EmitFrame(TStream& Out, const TIOParamsVals& Params, const TGifFrame& Frame, TGIFLZWCompFunc Encode) {
  WriteGraphicControl(&Out, Params, Frame);
  const uint8_t packed = static_cast<uint8_t>(0x80 | (Params.GIF_Interlaced ? 0x40 : 0) | (Frame.Bits - 1));
  WriteImageDescriptor(&Out, Params, Frame, packed);
  Out.WriteBuffer(Frame.FilePalette.data(), static_cast<int64_t>(Frame.FilePalette.size()));
  Encode(&Out, Frame.Height, Frame.Width, Params.GIF_Interlaced, Frame.Index.data(), Frame.Bits);
}

bool IsLoopBlock(const uint8_t* p, size_t left) {
  return left >= 14 && p[0] == kExtension && p[1] == kApplication && p[2] == 11 && std::memcmp(p + 3, kLoopAppId, 11) == 0;
}

}  // namespace

namespace algo {

// ------------------------------------------------------------------ insert

int InsertGifImStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  Progress.Begin(100);
  if (Progress.Step(0)) return 0;
  TGIFLZWCompFunc encode = EncoderOf(Params);
  if (!encode || !Bitmap) {
    Progress.Fail();
    return 0;
  }
  const int64_t P = Stream->Position();
  const std::vector<uint8_t> src = ReadRest(Stream);
  auto fail = [&](bool flag) {
    Stream->SetPosition(P);
    if (flag) Progress.Fail();
    return 0;
  };
  TBlockWalk walk(src);
  TMemoryStream out;
  bool isGif = false;
  if (!walk.Header(out, isGif)) return fail(isGif);

  TGifFrame frame;
  if (!PrepareFrame(Bitmap, Params, TOneBitFallback::EightBit, frame)) return fail(true);
  if (Progress.Step(30)) return fail(false);

  int target = Params.GIF_ImageIndex;
  if (target < 0) return fail(true);
  int i = 0;
  bool placed = false;
  auto emit = [&]() {
    if (Progress.Step(70)) return false;
    EmitFrame(out, Params, frame, encode);
    placed = true;
    target = -1;
    return true;
  };
  for (;;) {
    if (walk.AtEnd() || walk.IsLast()) {  // no byte, or the last one: the trailer
      if (i == target) {
        if (!emit()) return fail(false);
        ++i;
      }
      out.WriteByte(kTrailer);
      break;
    }
    const uint8_t b = walk.Next();
    if (b == kExtension) {
      const uint8_t label = walk.Next();
      if (label == kGraphicControl && i == target) {
        if (!emit()) return fail(false);
        ++i;
      }
      out.WriteByte(kExtension);
      out.WriteByte(label);
      if (!walk.SubBlocks(&out)) return fail(true);
    } else if (b == kImage) {
      // A frame without a graphic control extension: the new one goes
      // right in front of its descriptor.
      if (i == target) {
        if (!emit()) return fail(false);
        ++i;
      }
      if (!walk.Image(&out)) return fail(true);
      if (i + 1 == target) {
        if (!emit()) return fail(false);
        i += 2;
      } else {
        ++i;
      }
    } else if (b == kTrailer) {
      if (i == target) {
        if (!emit()) return fail(false);
        ++i;
      }
      out.WriteByte(kTrailer);
      break;
    }
    // any other byte is dropped
  }
  // A position beyond the frame count places nothing.
  if (!placed) return fail(true);
  WriteBack(Stream, P, out.Memory(), static_cast<size_t>(out.Size()));
  Progress.Step(100);
  return i;
}

bool AppendGifImStream(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  Progress.Begin(100);
  if (Progress.Step(0)) return false;
  TGIFLZWCompFunc encode = EncoderOf(Params);
  TGifFrame frame;
  if (!encode || !Bitmap || !PrepareFrame(Bitmap, Params, TOneBitFallback::EightBit, frame)) {
    Progress.Fail();
    return false;
  }
  if (Progress.Step(70)) return false;
  EmitFrame(*Stream, Params, frame, encode);
  Stream->WriteByte(kTrailer);
  Progress.Step(100);
  return true;
}

int InsertGifIm(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  // The edit is made on a copy that replaces the file only when complete.
  TAtomicFileStream f(FileName, TAtomicFileStream::asExisting);
  const int r = InsertGifImStream(&f, Bitmap, Params, Progress);
  if (!Progress.IsAborting()) f.Commit();
  return r;
}

// ------------------------------------------------------------------ delete / count

int DeleteGifImStream(TStream* Stream, int Index, bool Save, TProgressRec& Progress) {
  const int64_t P = Stream->Position();
  const std::vector<uint8_t> src = ReadRest(Stream);
  Stream->SetPosition(P);
  TBlockWalk walk(src);
  TMemoryStream out;
  bool isGif = false;
  if (!walk.Header(out, isGif)) {
    if (isGif) Progress.Fail();
    return 0;
  }
  int i = 0;
  int kept = 0;
  bool ok = true;
  for (;;) {
    if (walk.AtEnd() || walk.IsLast()) {
      out.WriteByte(kTrailer);
      break;
    }
    const uint8_t b = walk.Next();
    if (b == kExtension) {
      const uint8_t label = walk.Next();
      if (label == kGraphicControl && i == Index) {
        ok = walk.SubBlocks(nullptr);  // the deleted frame's own extension goes with it
      } else {
        out.WriteByte(kExtension);
        out.WriteByte(label);
        ok = walk.SubBlocks(&out);
      }
    } else if (b == kImage) {
      if (i == Index) {
        ok = walk.Image(nullptr);
      } else {
        ok = walk.Image(&out);
        if (ok) ++kept;
      }
      ++i;
    } else if (b == kTrailer) {
      out.WriteByte(kTrailer);
      break;
    }
    if (!ok) break;
  }
  if (!ok) {
    Progress.Fail();
    return kept;
  }
  if (Save) WriteBack(Stream, P, out.Memory(), static_cast<size_t>(out.Size()));
  return kept;
}

int DeleteGifIm(const std::string& FileName, int Index, bool Save, TProgressRec& Progress) {
  if (!Save) {
    TFileStream f(FileName, fmOpenRead);
    return DeleteGifImStream(&f, Index, false, Progress);
  }
  TAtomicFileStream f(FileName, TAtomicFileStream::asExisting);
  const int kept = DeleteGifImStream(&f, Index, true, Progress);
  if (!Progress.IsAborting()) f.Commit();
  return kept;
}

int DeleteGifIm(const std::string& FileName, int Index, bool Save) {
  bool failed = false;
  TProgressRec progress;
  progress.Aborting = &failed;
  int kept = DeleteGifIm(FileName, Index, Save, progress);
  return kept;
}

// ------------------------------------------------------------------ looping extension

bool CheckGifAnimateStream(TStream* Stream) {
  const int64_t P = Stream->Position();
  uint8_t hdr[13];
  bool result = false;
  if (Stream->Read(hdr, 13) == 13 && std::memcmp(hdr, "GIF", 3) == 0) {
    if (hdr[10] & 0x80) Stream->Seek(int64_t(3) << ((hdr[10] & 7) + 1), soCurrent);
    uint8_t b[14];
    result = Stream->Read(b, 14) == 14 && IsLoopBlock(b, 14);
  }
  Stream->SetPosition(P);
  return result;
}

bool CheckGifAnimate(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  return CheckGifAnimateStream(&f);
}

bool GifMakeAnimateStream(TStream* Stream, int LoopCount, int ScreenWidth, int ScreenHeight) {
  const int64_t P = Stream->Position();
  const std::vector<uint8_t> src = ReadRest(Stream);
  Stream->SetPosition(P);
  TBlockWalk walk(src);
  TMemoryStream out;
  bool isGif = false;
  if (!walk.Header(out, isGif)) return false;
  uint8_t* screen = out.Memory() + 6;
  screen[0] = static_cast<uint8_t>(ScreenWidth);
  screen[1] = static_cast<uint8_t>(ScreenWidth >> 8);
  screen[2] = static_cast<uint8_t>(ScreenHeight);
  screen[3] = static_cast<uint8_t>(ScreenHeight >> 8);

  const uint16_t loops = static_cast<uint16_t>(LoopCount);
  const uint8_t ext[19] = {kExtension, kApplication, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                           3, 1, static_cast<uint8_t>(loops & 0xFF), static_cast<uint8_t>(loops >> 8), 0};
  out.WriteBuffer(ext, 19);
  // A looping extension already in first place is replaced: walk all of its
  // sub-blocks, whatever their number and length.
  if (IsLoopBlock(walk.Here(), walk.Left())) {
    walk.SetPos(walk.Pos() + 2);
    if (!walk.SubBlocks(nullptr)) return false;
  }
  out.WriteBuffer(walk.Here(), static_cast<int64_t>(walk.Left()));
  WriteBack(Stream, P, out.Memory(), static_cast<size_t>(out.Size()));
  return true;
}

bool GifMakeAnimate(const std::string& FileName, int LoopCount, int ScreenWidth, int ScreenHeight) {
  TAtomicFileStream f(FileName, TAtomicFileStream::asExisting);
  if (!GifMakeAnimateStream(&f, LoopCount, ScreenWidth, ScreenHeight)) return false;
  f.Commit();
  return true;
}

// ------------------------------------------------------------------ insert into an animation

int InsertToFileGif(const std::string& FileName, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  if (!Bitmap) {
    Progress.Fail();
    return 0;
  }
  if (Bitmap->PixelFormat() != pf1bit && Bitmap->PixelFormat() != pf24bit) Bitmap->SetPixelFormat(pf24bit);
  Params.GIF_WinWidth = std::max(Params.GIF_WinWidth, Params.GIF_XPos + Bitmap->Width());
  Params.GIF_WinHeight = std::max(Params.GIF_WinHeight, Params.GIF_YPos + Bitmap->Height());
  {
    // The screen the file already has is kept when it is larger.
    TFileStream f(FileName, fmOpenRead);
    uint8_t hdr[13];
    if (f.Read(hdr, 13) == 13 && std::memcmp(hdr, "GIF", 3) == 0) {
      Params.GIF_WinWidth = std::max(Params.GIF_WinWidth, hdr[6] | (hdr[7] << 8));
      Params.GIF_WinHeight = std::max(Params.GIF_WinHeight, hdr[8] | (hdr[9] << 8));
    }
  }
  Params.GIF_WinWidth = std::min(Params.GIF_WinWidth, 65535);
  Params.GIF_WinHeight = std::min(Params.GIF_WinHeight, 65535);
  // Insertion and the looping block are one edit: the file changes for both or neither.
  TAtomicFileStream f(FileName, TAtomicFileStream::asExisting);
  const int result = InsertGifImStream(&f, Bitmap, Params, Progress);
  if (Progress.IsAborting()) return result;
  f.SetPosition(0);
  GifMakeAnimateStream(&f, 0, Params.GIF_WinWidth, Params.GIF_WinHeight);
  f.Commit();
  return result;
}

}  // namespace algo
}  // namespace vx
