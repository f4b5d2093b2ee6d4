/*
 * Moves pictures between files or streams and the attached bitmap by choosing a codec, from the
 * name's extension, the stream's content or a given type number, and running it on that bitmap. A
 * load or save first goes through BeginOp or BeginSave, which reset the shared state and end the
 * call quietly when no bitmap is attached. The codec then gets FParams, which carries settings in
 * and picture facts out, and a progress record pointing at FAborting, so a codec failure shows in
 * that flag rather than in a return value. Loads end by publishing name, type and resolution and
 * refreshing the view. File saves go through a temporary file, while stream saves write straight
 * into the caller's stream.
 */
#include <vexora/io/VexoraIO.h>
#include <vexora/imaging/CanvasHalftone.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/pcx/PcxCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/Metafile.h>
#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/ByteOrder.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/platform/graphics/PixelLimit.h>
#include <vexora/foundation/VxHint.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

namespace {

// 12-byte stream header: magic, 0, length of the picture that follows.
void WriteHeader(TStream* S, const char* Magic, uint32_t Length) {
  // Exactly four bytes are taken whatever they hold, so Magic needs at least four and may contain
  // zeros, as the placeholder in Framed does.
  S->WriteBuffer(Magic, 4);
  S->WriteU32LE(0);
  S->WriteU32LE(Length);
}

struct Header {
  uint8_t magic[4] = {};
  uint32_t zero = 0;
  uint32_t length = 0;
};

// Returns false when fewer than 12 bytes are left, with h untouched but the stream already moved;
// a caller that wants to go on without a header must restore the position itself. The magic is not
// judged here, because each format compares it differently.
bool ReadHeader(TStream* S, Header& h) {
  uint8_t b[12];
  if (S->Read(b, 12) != 12) return false;
  std::memcpy(h.magic, b, 4);
  h.zero = GetLE32(b + 4);
  h.length = GetLE32(b + 8);
  return true;
}

}  // namespace

// The component passes itself to both parameter objects and owns them through raw pointers until
// the destructor deletes them.
TVexoraIO::TVexoraIO(TComponent* AOwner) : TComponent(AOwner), FLink(this) {
  VXInstallHalftoneStretch();
  FParams = new TIOParamsVals(this);
  FTWainParams = new TVXTWainParams(this);
}

TVexoraIO::~TVexoraIO() {
  delete FParams;
  delete FTWainParams;
}

namespace {

// Saves through a temporary file beside FileName that replaces it only when
// the writer did not fail: a failed save, a full disk or an exception leave
// the previous file (or its absence) as it was. Errors of the platform still
// pass through to the caller, with the aborting flag set.
template <class F>
void SaveAtomicallyTo(const std::string& FileName, TAtomicFileStream::TStart Start, bool& Aborting, F&& Write) {
  // Aborting is a reference that Write may set while it runs, so it is tested only after Write
  // returns. Without Commit the temporary file never takes the place of FileName.
  try {
    TAtomicFileStream fs(FileName, Start);
    Write(static_cast<TStream*>(&fs));
    if (!Aborting) fs.Commit();
  } catch (...) {
    Aborting = true;
    throw;
  }
}

}  // namespace

// ------------------------------------------------------------------ attachment

void TVexoraIO::SetAttachedVexora(TVXViewLink* View) { FLink.AttachView(View); }
void TVexoraIO::SetAttachedTImage(TVXImageLink* Image) { FLink.AttachImage(Image); }
void TVexoraIO::SetAttachedBitmap(TBitmap* Bitmap) { FLink.AttachBitmap(Bitmap); }

// Passes component notices on to the link after the base class has handled them, so that the
// attachment can let go of a component that is being removed.
void TVexoraIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  FLink.Removed(AComponent, Operation);
}

// Without a view the result is false and both arguments keep the values the caller gave them.
bool TVexoraIO::ParamsOwnerDPI(int& DpiX, int& DpiY) {
  if (!FLink.View()) return false;
  DpiX = FLink.View()->GetDPIX();
  DpiY = FLink.View()->GetDPIY();
  return true;
}

// An attached view's colour takes precedence; FBackground counts only while there is no view.
// SetBackground follows the same split, so a colour set with a view attached is not stored in
// FBackground and does not outlast the attachment.
TColor TVexoraIO::Background() const { return FLink.View() ? FLink.View()->GetBackground() : FBackground; }

void TVexoraIO::SetBackground(TColor Value) {
  if (FLink.View())
    FLink.View()->SetBackGround(Value);
  else
    FBackground = Value;
}

std::string TVexoraIO::LastError() const { return VXLastFailReason(); }
std::string TVexoraIO::LastWarning() const { return VXLastWarning(); }

void TVexoraIO::SetPreviewFont(TFont* Font) {
  // A null font is ignored, and so is the component's own font, which PreviewFont() hands out and
  // a caller may pass straight back.
  if (Font && Font != &FPreviewFont) FPreviewFont.Assign(Font);
}

// A view gets both a repaint request and an image-change notice; a bitmap attached without a view
// is only told that it changed. With neither attached nothing happens.
void TVexoraIO::Update() {
  if (FLink.View()) {
    FLink.View()->Update();
    FLink.View()->ImageChange();
  } else if (FLink.Bitmap()) {
    FLink.Bitmap()->Changed();
  }
}

// Only fills the pixels; it does not call Update, so refreshing a view is left to the caller.
void TVexoraIO::Clear() {
  if (FLink.Bitmap()) FLink.Bitmap()->Fill(Background());
}

void TVexoraIO::AssignParams(TObject* Source) {
  if (auto* io = dynamic_cast<TVexoraIO*>(Source))
    FParams->Assign(io->IOParams());
  else if (auto* p = dynamic_cast<TIOParamsVals*>(Source))
    FParams->Assign(*p);
}

// ------------------------------------------------------------------ helpers

bool TVexoraIO::BeginOp() {
  FAborting = false;
  VXClearFailReason();
  // Facts of the previous read do not carry over to the next operation.
  FParams->Alpha = ioALPHA_NONE;
  FParams->Orientation = 1;
  return FLink.Bitmap() != nullptr;
}

bool TVexoraIO::BeginSave() {
  if (!BeginOp()) return false;
  // Saving works on 1-bit and 24-bit pixels only. Any other format is converted in the attached
  // bitmap itself, not in a copy, so an 8-bit bitmap is still 24-bit after the save.
  if (FLink.Bitmap()->PixelFormat() != pf1bit && FLink.Bitmap()->PixelFormat() != pf24bit) FLink.Bitmap()->SetPixelFormat(pf24bit);
  return true;
}

// Builds the record that links a codec to this component: progress goes to OnProgress, and an
// abort is written through the pointer into FAborting. The record must not outlive the component.
TProgressRec TVexoraIO::MakeProgress() {
  TProgressRec p;
  p.ProgressEvent = OnProgress;
  p.Sender = this;
  p.Aborting = &FAborting;
  return p;
}

void TVexoraIO::SetViewDPI() {
  if (FLink.View()) FLink.View()->SetDPI(FParams->DpiX, FParams->DpiY);
}

// Resolution is handed to the view before Update so that the refresh already uses it. FAborting is
// not consulted: name and type are set even when the codec reported a failure, and callers learn
// of that from Aborting().
void TVexoraIO::FinishFileLoad(const std::string& FileName, int FileType) {
  FParams->FileName = FileName;
  FParams->FileType = FileType;
  SetViewDPI();
  Update();
}

// The file name is cleared because a stream has none, which keeps the name of an earlier file load
// from sticking to this picture. With SetDPI false the view keeps the resolution it had.
void TVexoraIO::FinishStreamLoad(int FileType, bool SetDPI) {
  FParams->FileName.clear();
  FParams->FileType = FileType;
  if (SetDPI) SetViewDPI();
  Update();
}

// False means only that the format has no reader. True means the reader was run, not that it
// succeeded; its failures arrive in FAborting.
bool TVexoraIO::ReadRegistryStream(TStream* Stream, PVXFileFormatInfo Info, bool Preview) {
  if (!Info || !Info->ReadFunction) return false;
  TProgressRec p = MakeProgress();
  Info->ReadFunction(Stream, FLink.Bitmap(), *FParams, p, Preview);
  return true;
}

// ------------------------------------------------------------------ loading by name

void TVexoraIO::LoadFromFile(const std::string& FileName) {
  std::string e = algo::LowerFileExt(FileName);
  if (e == ".jpg" || e == ".jpeg" || e == ".jpe") return LoadFromFileJpeg(FileName);
  if (e == ".png") return LoadFromFilePNG(FileName);
  if (e == ".tif" || e == ".tiff") {
    LoadFromFileTIFF(FileName);
    return;
  }
  if (e == ".pcx") return LoadFromFilePCX(FileName);
  if (e == ".gif") {
    LoadFromFileGif(FileName);
    return;
  }
  // Two negative sizes ask for the metafile's natural size.
  if (e == ".wmf" || e == ".emf") return ImportMetafile(FileName, -1, -1);
  if (e == ".bmp") return LoadFromFileBMP(FileName);
  if (e == ".cur") return LoadFromFileCUR(FileName);
  if (e == ".ico") return LoadFromFileICO(FileName);
  if (!BeginOp()) return;
  // Cleared before the lookup and the open, so that an unsupported type or a file that cannot be
  // opened does not leave the previous picture's name and type behind.
  FParams->FileName.clear();
  FParams->FileType = 0;
  // The registry is asked without the dot, so ".xyz" is looked up as "xyz". The empty test is
  // needed because substr(1) throws on an empty string.
  PVXFileFormatInfo info = e.empty() ? nullptr : VXFileFormatGetInfo2(e.substr(1));
  if (!info || !info->ReadFunction) {
    VXSetFailReason("unsupported file type");
    FAborting = true;
    return;
  }
  TFileStream fs(FileName, fmOpenRead);
  ReadRegistryStream(&fs, info, false);
  FinishFileLoad(FileName, info->FileType);
}

void TVexoraIO::LoadFileWith(const std::string& FileName, int FileType, TVXReadImageStream Read) {
  // The bitmap is checked before the file is opened, so with nothing attached even a missing file
  // goes unnoticed. Once past this, an exception from opening or reading passes to the caller and
  // FinishFileLoad is skipped.
  if (!BeginOp()) return;
  TFileStream fs(FileName, fmOpenRead);
  TProgressRec p = MakeProgress();
  Read(&fs, FLink.Bitmap(), *FParams, p, false);
  FinishFileLoad(FileName, FileType);
}

void TVexoraIO::SaveFileWith(const std::string& FileName, TVXWriteImageStream Write) {
  if (!BeginSave()) return;
  // asEmpty starts the temporary file with no content, in contrast to asExisting, which the page
  // edits of TIFF files use.
  SaveAtomicallyTo(FileName, TAtomicFileStream::asEmpty, FAborting, [&](TStream* fs) {
    TProgressRec p = MakeProgress();
    Write(fs, FLink.Bitmap(), *FParams, p);
  });
}

void TVexoraIO::LoadFromFileJpeg(const std::string& FileName) { LoadFileWith(FileName, ioJPEG, ReadJPegStream); }

void TVexoraIO::LoadFromFilePNG(const std::string& FileName) {
  if (!BeginOp()) return;
  TFileStream fs(FileName, fmOpenRead);
  TProgressRec p = MakeProgress();
  // The current background goes in as the PNG background and whatever value stands there after the
  // read becomes the new one. If the codec leaves it alone, the colour just makes the round trip.
  FParams->PNG_Background = TColor2TRGB(Background());
  ReadPNGStream(&fs, FLink.Bitmap(), *FParams, p, false);
  SetBackground(TRGB2TColor(FParams->PNG_Background));
  FinishFileLoad(FileName, ioPNG);
}

int TVexoraIO::LoadFromFileTIFF(const std::string& FileName) {
  if (!BeginOp()) return 0;
  TFileStream fs(FileName, fmOpenRead);
  TProgressRec p = MakeProgress();
  int pages = 0;
  TIFFReadStream(FLink.Bitmap(), &fs, pages, FParams, p, false);
  FPageCount = pages;
  FinishFileLoad(FileName, ioTIFF);
  return pages;
}

void TVexoraIO::LoadFromFilePCX(const std::string& FileName) {
  if (!BeginOp()) return;
  // ReadPcx opens the file by name itself. Name and type are set here as well as in
  // FinishFileLoad, so they are already in place if it throws.
  FParams->FileName = FileName;
  FParams->FileType = ioPCX;
  TProgressRec p = MakeProgress();
  ReadPcx(FileName, FLink.Bitmap(), *FParams, p);
  FinishFileLoad(FileName, ioPCX);
}

int TVexoraIO::LoadFromFileGif(const std::string& FileName) {
  if (!BeginOp()) return 0;
  TProgressRec p = MakeProgress();
  int frames = 0;
  ReadGif(FileName, FLink.Bitmap(), frames, *FParams, p);
  FPageCount = frames;
  // A GIF with a transparent colour makes that colour the background, so transparent areas blend
  // in; otherwise the file's own background colour is used.
  SetBackground(TRGB2TColor(FParams->GIF_FlagTranspColor ? FParams->GIF_TranspColor : FParams->GIF_Background));
  FinishFileLoad(FileName, ioGIF);
  return frames;
}

// ------------------------------------------------------------------ multi-frame GIF files

int TVexoraIO::InsertToFileGif(const std::string& FileName) {
  // The bitmap becomes a frame of the file, hence BeginSave with its pixel format conversion. The
  // file itself is opened and rewritten by the algo function, not through SaveAtomicallyTo.
  if (!BeginSave()) return 0;
  TProgressRec p = MakeProgress();
  return algo::InsertToFileGif(FileName, FLink.Bitmap(), *FParams, p);
}

int TVexoraIO::DeleteGifIm(const std::string& FileName, int Index) {
  // No bitmap takes part in a deletion, so only the flag is reset and the call works with nothing
  // attached.
  FAborting = false;
  TProgressRec p = MakeProgress();
  return algo::DeleteGifIm(FileName, Index, true, p);
}

int TVexoraIO::EnumGifIm(const std::string& FileName) {
  try {
    // Counting reuses the deletion routine with an index that matches no frame and with false
    // where DeleteGifIm passes true, so the result is the number of frames.
    return algo::DeleteGifIm(FileName, -1, false);
  } catch (const std::exception&) {
    return 0;
  }
}

bool TVexoraIO::CheckAniGif(const std::string& FileName) {
  try {
    return algo::CheckGifAnimate(FileName);
  } catch (const std::exception&) {
    return false;
  }
}

void TVexoraIO::LoadFromFileBMP(const std::string& FileName) {
  // A file holds one picture: the block size is the whole file.
  LoadFileWith(FileName, ioBMP, [](TStream* S, TBitmap* B, TIOParamsVals& P, TProgressRec& R, bool Preview) {
    BMPReadStream(S, B, S->Size(), P, R, Preview);
  });
}

void TVexoraIO::LoadFromFileICO(const std::string& FileName) {
  // The lambda only reorders arguments: the icon reader takes Preview before the progress record,
  // while LoadFileWith calls its reader with Preview last. The cursor loader does the same.
  LoadFileWith(FileName, ioICO, [](TStream* S, TBitmap* B, TIOParamsVals& P, TProgressRec& R, bool Preview) {
    ICOReadStream(S, B, P, Preview, R);
  });
}

void TVexoraIO::LoadFromFileCUR(const std::string& FileName) {
  LoadFileWith(FileName, ioCUR, [](TStream* S, TBitmap* B, TIOParamsVals& P, TProgressRec& R, bool Preview) {
    CURReadStream(S, B, P, Preview, R);
  });
}

// ------------------------------------------------------------------ loading from streams

void TVexoraIO::LoadFromStream(TStream* Stream) {
  if (!BeginOp()) return;
  // The position is put back after detection because the chosen loader must start at the first
  // byte, including a stream header if there is one. That loader runs BeginOp again, which merely
  // repeats the resets.
  int64_t pos = Stream->Position();
  int ft = FindStreamFormat(Stream);
  Stream->SetPosition(pos);
  switch (ft) {
    case ioTIFF: LoadFromStreamTIFF(Stream); return;
    case ioGIF: LoadFromStreamGif(Stream); return;
    case ioJPEG: LoadFromStreamJpeg(Stream); return;
    case ioPCX: LoadFromStreamPCX(Stream); return;
    case ioBMP: LoadFromStreamBMP(Stream); return;
    case ioICO: LoadFromStreamICO(Stream); return;
    case ioCUR: LoadFromStreamCUR(Stream); return;
    case ioPNG: LoadFromStreamPNG(Stream); return;
    default: break;
  }
  FParams->FileName.clear();
  FParams->FileType = 0;
  // Type 0 means that no format matched and is never looked up. Any other type not handled by the
  // switch belongs to a registered format.
  PVXFileFormatInfo info = ft ? VXFileFormatGetInfo(ft) : nullptr;
  if (!info || !info->ReadFunction) {
    VXSetFailReason("unknown picture format");
    FAborting = true;
    return;
  }
  ReadRegistryStream(Stream, info, false);
  FParams->FileType = info->FileType;
  SetViewDPI();
  Update();
}

void TVexoraIO::LoadFromStreamJpeg(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  int64_t start = Stream->Position();
  Header h;
  // The header is recognised by content, whatever FStreamHeaders says. Bare JPEG data starts with
  // the bytes FF D8 and so cannot be mistaken for the letters JFIF. Of the second field only the
  // low byte, the fifth byte of the stream, has to be zero.
  bool framed = ReadHeader(Stream, h) && std::memcmp(h.magic, "JFIF", 4) == 0 && (h.zero & 0xFF) == 0;
  // Having read 12 bytes, the stream holds at least start + 12, so the difference is not negative
  // and the cast to unsigned keeps its value. The check comes before the codec runs, so a bad
  // length leaves the bitmap untouched.
  if (framed && h.length > static_cast<uint64_t>(Stream->Size() - start - 12)) {
    VXFail(p, "stream header length exceeds the stream");
    return;
  }
  if (!framed) Stream->SetPosition(start);
  ReadJPegStream(Stream, FLink.Bitmap(), *FParams, p, false);
  // Moves to the end given by the header, wherever the codec stopped reading, so that the next
  // item in the stream can follow. With start 100 and length 5000 the picture begins at 112 and
  // the stream is left at 5112.
  if (framed) Stream->SetPosition(start + 12 + static_cast<int64_t>(h.length));
  FinishStreamLoad(ioJPEG, true);
}

void TVexoraIO::LoadFromStreamPNG(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  ReadPNGStream(Stream, FLink.Bitmap(), *FParams, p, false);
  SetBackground(TRGB2TColor(FParams->PNG_Background));
  FinishStreamLoad(ioPNG, true);
}

int TVexoraIO::LoadFromStreamTIFF(TStream* Stream) {
  if (!BeginOp()) return 0;
  TProgressRec p = MakeProgress();
  int64_t start = Stream->Position();
  Header h;
  // Unlike the JPEG loader this one does not guess: with FStreamHeaders set the header is
  // required, and without it the TIFF must begin at the current position. Both failures return
  // before FPageCount is changed.
  if (FStreamHeaders) {
    if (!ReadHeader(Stream, h) || std::memcmp(h.magic, "TIFF", 4) != 0) {
      VXFail(p, "missing TIFF stream header");
      return 0;
    }
    if (h.length > static_cast<uint64_t>(Stream->Size() - start - 12)) {
      VXFail(p, "stream header length exceeds the stream");
      return 0;
    }
  }
  int pages = 0;
  TIFFReadStream(FLink.Bitmap(), Stream, pages, FParams, p, false);
  FPageCount = pages;
  if (FStreamHeaders) Stream->SetPosition(start + 12 + static_cast<int64_t>(h.length));
  FinishStreamLoad(ioTIFF, true);
  return pages;
}

void TVexoraIO::LoadFromStreamPCX(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  int64_t start = Stream->Position();
  int64_t size = -1;  // -1: up to the end of the stream
  int64_t picture = start;
  if (FStreamHeaders) {
    Header h;
    // Only three letters are compared because the fourth tells two layouts apart. "PCX2" has the
    // full 12-byte header with a length; with any other fourth byte just the four magic bytes
    // precede the picture. ReadHeader still consumes 12 bytes in both cases, which the later
    // SetPosition(picture) undoes.
    if (!ReadHeader(Stream, h) || std::memcmp(h.magic, "PCX", 3) != 0) {
      VXFail(p, "missing PCX stream header");
      return;
    }
    if (h.magic[3] == '2') {
      picture = start + 12;
      // The length comes from outside: it must fit what the stream holds
      // before the reader sizes anything from it.
      if (h.length > static_cast<uint64_t>(std::max<int64_t>(0, Stream->Size() - picture))) {
        VXFail(p, "stream header length exceeds the stream");
        return;
      }
      size = h.length;
    } else {
      picture = start + 4;
    }
  }
  // Without a stated length the picture takes the rest of the stream. In a 1000-byte stream read
  // from 0, the short header gives picture 4 and size 996, while "PCX2" with length 300 gives
  // picture 12 and size 300. The maximum keeps the size from going negative when the position lies
  // past the end.
  if (size < 0) size = std::max<int64_t>(0, Stream->Size() - picture);
  Stream->SetPosition(picture);
  ReadPcxStream(Stream, FLink.Bitmap(), *FParams, size, p, false);
  // Only the 12-byte layout states where the picture ends, and picture == start + 12 identifies
  // it. In the other cases the stream stays where the reader left it.
  if (FStreamHeaders && picture == start + 12) Stream->SetPosition(picture + size);
  FinishStreamLoad(ioPCX, true);
}

int TVexoraIO::LoadFromStreamGif(TStream* Stream) {
  if (!BeginOp()) return 0;
  TProgressRec p = MakeProgress();
  int frames = 0;
  ReadGifStream(Stream, FLink.Bitmap(), frames, *FParams, p, false);
  FPageCount = frames;
  SetBackground(TRGB2TColor(FParams->GIF_FlagTranspColor ? FParams->GIF_TranspColor : FParams->GIF_Background));
  // False keeps the view's resolution, as in the BMP, ICO and CUR stream loads, whereas the JPEG,
  // PNG, TIFF and PCX ones set it from the parameters.
  FinishStreamLoad(ioGIF, false);
  return frames;
}

void TVexoraIO::LoadFromStreamBMP(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  // A stream may continue after the picture, so its size is not passed as the block size the way
  // the file load does; the reader gets 0 instead.
  BMPReadStream(Stream, FLink.Bitmap(), 0, *FParams, p, false);
  FinishStreamLoad(ioBMP, false);
}

void TVexoraIO::LoadFromStreamICO(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  ICOReadStream(Stream, FLink.Bitmap(), *FParams, false, p);
  FinishStreamLoad(ioICO, false);
}

void TVexoraIO::LoadFromStreamCUR(TStream* Stream) {
  if (!BeginOp()) return;
  TProgressRec p = MakeProgress();
  CURReadStream(Stream, FLink.Bitmap(), *FParams, false, p);
  FinishStreamLoad(ioCUR, false);
}

// ------------------------------------------------------------------ saving

void TVexoraIO::SaveToFile(const std::string& FileName) {
  std::string e = algo::LowerFileExt(FileName);
  if (e == ".jpg" || e == ".jpeg" || e == ".jpe") return SaveToFileJpeg(FileName);
  if (e == ".pcx") return SaveToFilePCX(FileName);
  if (e == ".gif") return SaveToFileGif(FileName);
  if (e == ".tif" || e == ".tiff") return SaveToFileTIFF(FileName);
  if (e == ".png") return SaveToFilePNG(FileName);
  if (e == ".bmp") return SaveToFileBMP(FileName);
  if (!BeginSave()) return;
  PVXFileFormatInfo info = e.empty() ? nullptr : VXFileFormatGetInfo2(e.substr(1));
  // Checked before the temporary file is created, so an unknown type touches nothing on disk.
  if (!info || !info->WriteFunction) {
    VXSetFailReason("no writer for this file type");
    FAborting = true;
    return;
  }
  SaveAtomicallyTo(FileName, TAtomicFileStream::asEmpty, FAborting, [&](TStream* fs) {
    TProgressRec p = MakeProgress();
    info->WriteFunction(fs, FLink.Bitmap(), *FParams, p);
  });
}

void TVexoraIO::SaveToFileJpeg(const std::string& FileName) { SaveFileWith(FileName, WriteJPegStream); }

void TVexoraIO::SaveToFilePCX(const std::string& FileName) { SaveFileWith(FileName, WritePcxStream); }

void TVexoraIO::SaveToFileGif(const std::string& FileName) { SaveFileWith(FileName, WriteGifStream); }

void TVexoraIO::SaveToFileTIFF(const std::string& FileName) {
  if (!BeginSave()) return;
  SaveAtomicallyTo(FileName, TAtomicFileStream::asEmpty, FAborting, [&](TStream* fs) {
    TProgressRec p = MakeProgress();
    TIFFWriteStream(fs, false, FLink.Bitmap(), p, *FParams);
  });
}

int TVexoraIO::InsertToFileTIFF(const std::string& FileName) {
  if (!BeginSave()) return 0;
  int pages = 0;
  // asExisting starts from the file's present content, which the writer needs in order to add a
  // page; the true argument selects insertion where SaveToFileTIFF passes false. If the writer
  // sets FAborting, the extended copy is not committed.
  SaveAtomicallyTo(FileName, TAtomicFileStream::asExisting, FAborting, [&](TStream* fs) {
    TProgressRec p = MakeProgress();
    pages = TIFFWriteStream(fs, true, FLink.Bitmap(), p, *FParams);
  });
  return pages;
}

int TVexoraIO::DeleteTIFFIm(const std::string& FileName, int Index) {
  FAborting = false;
  int pages = 0;
  bool unchanged = false;  // a stream that is no TIFF, or pages that cannot be copied
  // The local flag stands in for FAborting and only decides whether to commit. When the deletion
  // yields 0 pages the file stays as it was and the method returns 0 without reporting an abort.
  SaveAtomicallyTo(FileName, TAtomicFileStream::asExisting, unchanged, [&](TStream* fs) {
    pages = algo::DeleteTIFFImStream(fs, Index);
    unchanged = pages == 0;
  });
  return pages;
}

int TVexoraIO::EnumTIFFIm(const std::string& FileName) {
  FAborting = false;
  // An exception from opening the file reaches the caller here, whereas EnumGifIm turns such
  // errors into 0.
  TFileStream fs(FileName, fmOpenRead);
  return algo::EnumTIFFImStream(&fs);
}

void TVexoraIO::SaveToFilePNG(const std::string& FileName) { SaveFileWith(FileName, WritePNGStream); }

void TVexoraIO::SaveToFileBMP(const std::string& FileName) { SaveFileWith(FileName, BMPWriteStream); }

// Each built-in writer runs BeginSave itself, so it is called here only for registered formats.
// Nothing is rolled back on failure: bytes already written stay in the caller's stream.
void TVexoraIO::SaveToStream(TStream* Stream, int FileType) {
  switch (FileType) {
    case ioTIFF: return SaveToStreamTIFF(Stream);
    case ioGIF: return SaveToStreamGif(Stream);
    case ioJPEG: return SaveToStreamJpeg(Stream);
    case ioPCX: return SaveToStreamPCX(Stream);
    case ioBMP: return SaveToStreamBMP(Stream);
    case ioPNG: return SaveToStreamPNG(Stream);
    default: break;
  }
  if (!BeginSave()) return;
  PVXFileFormatInfo info = VXFileFormatGetInfo(FileType);
  if (!info || !info->WriteFunction) {
    VXSetFailReason("no writer for this file type");
    FAborting = true;
    return;
  }
  TProgressRec p = MakeProgress();
  info->WriteFunction(Stream, FLink.Bitmap(), *FParams, p);
}

namespace {
// Writes a placeholder header, lets Body write the picture, then completes
// the header with the picture's length (unless Skip says otherwise).
template <class F>
void Framed(TStream* S, const char* Magic, bool Headers, F Body, const bool& Aborting, bool SkipOnAbort) {
  if (!Headers) {
    Body();
    return;
  }
  int64_t start = S->Position();
  WriteHeader(S, "\0\0\0\0", 0);
  Body();
  // Aborting is a reference, so this sees what Body did. Returning here leaves the zeroed header
  // in place and the stream behind whatever was written.
  if (SkipOnAbort && Aborting) return;
  int64_t end = S->Position();
  S->SetPosition(start);
  WriteHeader(S, Magic, static_cast<uint32_t>(end - start - 12));
  // Back to the end, so that whatever the caller writes next follows the picture instead of
  // overwriting it.
  S->SetPosition(end);
}
}  // namespace

void TVexoraIO::SaveToStreamJpeg(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  // The final false completes the header even after an abort, so its length then covers the bytes
  // that were written.
  Framed(Stream, "JFIF", FStreamHeaders, [&] { WriteJPegStream(Stream, FLink.Bitmap(), *FParams, p); }, FAborting, false);
}

void TVexoraIO::SaveToStreamTIFF(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  Framed(Stream, "TIFF", FStreamHeaders, [&] { TIFFWriteStream(Stream, false, FLink.Bitmap(), p, *FParams); }, FAborting,
         false);
}

void TVexoraIO::SaveToStreamPCX(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  // The final true leaves the header zeroed after an abort. LoadFromStreamPCX, when it expects
  // headers, then rejects the block for its missing magic instead of reading a partial picture.
  Framed(Stream, "PCX2", FStreamHeaders, [&] { WritePcxStream(Stream, FLink.Bitmap(), *FParams, p); }, FAborting, true);
}

// FStreamHeaders has no effect on GIF, BMP and PNG: their stream loads expect no header, so none
// is written.
void TVexoraIO::SaveToStreamGif(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  WriteGifStream(Stream, FLink.Bitmap(), *FParams, p);
}

void TVexoraIO::SaveToStreamBMP(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  BMPWriteStream(Stream, FLink.Bitmap(), *FParams, p);
}

void TVexoraIO::SaveToStreamPNG(TStream* Stream) {
  if (!BeginSave()) return;
  TProgressRec p = MakeProgress();
  WritePNGStream(Stream, FLink.Bitmap(), *FParams, p);
}

// ------------------------------------------------------------------ other operations

void TVexoraIO::ImportMetafile(const std::string& FileName, int Width, int Height) {
  if (!BeginOp()) return;
  // A zero size is a request for nothing: the bitmap stays as it is and Aborting stays clear.
  if (Width == 0 || Height == 0) return;
  TMetafile mf;
  try {
    TFileStream fs(FileName, fmOpenRead);
    if (!mf.LoadFromStream(&fs)) {
      VXSetFailReason("not a metafile");
      FAborting = true;
      return;
    }
  } catch (const EStreamError& e) {
    // Import reports every failure through Aborting, a missing file included.
    VXSetFailReason(e.what());
    FAborting = true;
    return;
  }
  // 64-bit values keep the products in the scaling below from overflowing, since each factor comes
  // from an int.
  int64_t nw = mf.Width(), nh = mf.Height();
  // A picture without a natural size cannot be scaled (and would divide by zero).
  if (nw <= 0 || nh <= 0) {
    VXSetFailReason("metafile without a size");
    FAborting = true;
    return;
  }
  // A negative side is derived from the other one by the natural proportions. For a 400 x 200
  // metafile, Width 200 with Height -1 gives 200 * 200 / 400 = 100.
  int64_t w = Width, h = Height;
  if (w < 0 && h < 0) { w = nw; h = nh; }
  else if (w < 0) w = h * nw / nh;
  else if (h < 0) h = w * nh / nw;
  // Integer division can round a derived side down to nothing: a 1000 x 2 metafile at Width 100
  // gives 100 * 2 / 1000 = 0. The upper bound makes the later casts to int exact.
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) {
    VXSetFailReason("metafile size out of range");
    FAborting = true;
    return;
  }
  // Tested before the bitmap is resized, so a refused size leaves the previous picture intact.
  if (!VXPixelsAllowed(w - 1, h - 1)) {
    VXSetFailReason("image too large");
    FAborting = true;
    return;
  }
  mf.SetWidth(static_cast<int>(w));
  mf.SetHeight(static_cast<int>(h));
  try {
    // Shrinking to one pixel first means that the format change has almost nothing to convert. It
    // also discards the old picture, so if the final SetSize runs out of resources the previous
    // image is gone.
    FLink.Bitmap()->SetSize(1, 1);
    FLink.Bitmap()->SetPixelFormat(pf24bit);
    FLink.Bitmap()->SetSize(static_cast<int>(w - 1), static_cast<int>(h - 1));
  } catch (const EOutOfResources&) {
    VXSetFailReason("metafile too large");
    FAborting = true;
    return;
  }
  FParams->FileName = FileName;
  FParams->FileType = mf.Enhanced() ? ioEMF : ioWMF;
  FParams->BitsPerSample = 8;
  FParams->SamplesPerPixel = 3;
  FParams->Width = FLink.Bitmap()->Width();
  FParams->Height = FLink.Bitmap()->Height();
  // The picture has just been rendered for the screen, so it takes the screen's resolution. This
  // must precede SetViewDPI, which reads these fields.
  FParams->DpiX = ScreenInfo().DpiX;
  FParams->DpiY = ScreenInfo().DpiY;
  FParams->FreeColorMap();
  SetViewDPI();
  // Drawing a metafile need not cover every pixel, so the background is laid down first.
  FLink.Bitmap()->Fill(Background());
  FLink.Bitmap()->Canvas()->Draw(0, 0, &mf);
  Update();
}

namespace {
// Runs the preview read of one format; Bitmap is only a placeholder target.
int PreviewRead(int FileType, TStream* S, TBitmap* Bmp, TIOParamsVals& P, TProgressRec& Pr) {
  int n = 0;
  // The icon and cursor readers return no count, so it is taken from the directory: bytes 4 and 5,
  // low byte first, so that 3 and 0 mean three entries. The position is restored because the
  // reader needs the directory too.
  if (FileType == ioICO || FileType == ioCUR) {
    int64_t pos = S->Position();
    uint8_t dir[6] = {};
    if (S->Read(dir, 6) == 6) n = dir[4] | dir[5] << 8;
    S->SetPosition(pos);
  }
  switch (FileType) {
    case ioTIFF: TIFFReadStream(Bmp, S, n, &P, Pr, true); break;
    case ioGIF: ReadGifStream(S, Bmp, n, P, Pr, true); break;
    case ioJPEG: ReadJPegStream(S, Bmp, P, Pr, true); break;
    // PCX needs an explicit size; here it is everything from the current position to the end.
    case ioPCX: ReadPcxStream(S, Bmp, P, S->Size() - S->Position(), Pr, true); break;
    case ioBMP: BMPReadStream(S, Bmp, 0, P, Pr, true); break;
    case ioICO: ICOReadStream(S, Bmp, P, true, Pr); break;
    case ioCUR: CURReadStream(S, Bmp, P, true, Pr); break;
    case ioPNG: ReadPNGStream(S, Bmp, P, Pr, true); break;
    // A type without a reader is reported through the progress record. For formats that supply no
    // count, n stays 0.
    default:
      if (PVXFileFormatInfo i = VXFileFormatGetInfo(FileType); i && i->ReadFunction)
        i->ReadFunction(S, Bmp, P, Pr, true);
      else
        Pr.Fail();
  }
  return n;
}
}  // namespace

// Does its own resets instead of calling BeginOp because reading parameters must also work with no
// bitmap attached; scratch then serves as the target. The progress record is built by hand without
// an event, so OnProgress does not fire. Standard exceptions end up as a failure reason and
// Aborting.
void TVexoraIO::ParamsFromFile(const std::string& FileName) {
  FAborting = false;
  FPageCount = 0;
  VXClearFailReason();
  try {
    // With true, an extension that disagrees with the content also gives 0, and is then reported
    // as an unknown format.
    FParams->FileType = FindFileFormat(FileName, true);
    TFileStream fs(FileName, fmOpenRead);
    TBitmap scratch;
    TProgressRec p;
    p.Sender = this;
    p.Aborting = &FAborting;
    if (FParams->FileType == 0) {
      VXSetFailReason("unknown picture format");
      FAborting = true;
    } else {
      FPageCount = PreviewRead(FParams->FileType, &fs, FLink.Bitmap() ? FLink.Bitmap() : &scratch, *FParams, p);
    }
  } catch (const std::exception& e) {
    FParams->FileType = 0;
    VXSetFailReason(e.what());
    FAborting = true;
  }
  // Set after the try block so that the name is recorded even when the read failed.
  FParams->FileName = FileName;
}

// Works as ParamsFromFile does, but the type comes from content alone and FParams->FileName is
// left as it was. Detection keeps the stream position, so the preview read starts at the same
// byte.
void TVexoraIO::ParamsFromStream(TStream* Stream) {
  FAborting = false;
  FPageCount = 0;
  VXClearFailReason();
  try {
    FParams->FileType = FindStreamFormat(Stream);
    TBitmap scratch;
    TProgressRec p;
    p.Sender = this;
    p.Aborting = &FAborting;
    if (FParams->FileType == 0) {
      VXSetFailReason("unknown picture format");
      FAborting = true;
    } else {
      FPageCount = PreviewRead(FParams->FileType, Stream, FLink.Bitmap() ? FLink.Bitmap() : &scratch, *FParams, p);
    }
  } catch (const std::exception& e) {
    FParams->FileType = 0;
    VXSetFailReason(e.what());
    FAborting = true;
  }
}

TVXIOPreviewsHook vxgIOPreviewsHook = nullptr;

bool TVexoraIO::DoPreviews(TPreviewParams Pages) {
  if (!BeginOp()) return false;
  if (vxgIOPreviewsHook) return vxgIOPreviewsHook(this, Pages);
  VXSetFailReason("unsupported: save-parameters form");
  FAborting = true;
  return false;
}

bool TVexoraIO::Acquire() {
  if (!BeginOp()) return false;
  // The window handle is kept so that focus can be given back to its control once the acquisition
  // is over, whether or not a page arrived.
  const HWND w = VXFindHandle(this);
  TProgressRec p = MakeProgress();
  const bool ok = VXTW_Acquire(w, FLink.Bitmap(), false, nullptr, FTWainParams, FParams, p);
  // The resolution in the parameters belongs to the new page only on success, so a failed or
  // cancelled scan leaves the view's resolution alone. Update runs either way.
  if (ok) SetViewDPI();
  if (TWinControl* c = FindControl(w)) c->SetFocus();
  Update();
  return ok;
}

bool TVexoraIO::SelectAcquireSource() {
  std::string name;
  const bool ok = VXTW_SelectImageSource(VXFindHandle(this), name);
  // The name is used only when the dialog succeeded; otherwise the earlier source stays selected.
  // Neither the bitmap nor FAborting is involved.
  if (ok) FTWainParams->SelectSourceByName(name);
  return ok;
}

}  // namespace vx
