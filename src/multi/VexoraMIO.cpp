/*
 * Moves pictures between a multi-image view and GIF, TIFF and AVI data or a scanner, keeping one
 * parameter record for each picture of the attached view. To load, a picture is inserted in the
 * view; the view's change event returns through ViewChanged, which adds the matching record, and
 * InsertPicture hands that record on to be filled. Deleting a picture drops its record by the same
 * route, so a pointer to the record is dead afterwards. FAborting and FError carry the outcome:
 * Fail sets them, and a progress handler may set the flag, which the loops test after each report.
 */
#include <vexora/multi/VexoraMIO.h>

#include <algorithm>

#include <vexora/codecs/avi/AviFile.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/foundation/VxHint.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/Num.h>

namespace vx {

// Null until installed. DoPreviews and Acquire answer a null hook with Fail and a reason in
// FError; SelectAcquireSource just returns false.
TVXMIOPreviewsHook vxgMIOPreviewsHook = nullptr;
TVXMIOAcquireHook vxgMIOAcquireHook = nullptr;
TVXMIOSelectSourceHook vxgMIOSelectSourceHook = nullptr;

namespace {

// Most pictures one load adds: a file of tiny frames cannot make the view
// and its records grow without bound. The rest of such a file is not read
// and the load reports it.
constexpr int kMaxLoadPictures = 1 << 16;

// Put off the view's layout for the length of a load.
struct TBatch {
  TVexoraMView* V;
  explicit TBatch(TVexoraMView* View) : V(View) { V->LockPaint(); }
  // Runs on every way out of the block, break and exception included, so the view cannot stay
  // locked. It makes the layout but does not repaint; the loads call Update after the block for
  // that.
  ~TBatch() { V->NPUnLockPaint(); }
};


}  // namespace

TVexoraMIO::TVexoraMIO(TComponent* AOwner) : TComponent(AOwner), FLink(this) {
  FLink.OnChange = TVXBitmapChangeEvent(this, &TVexoraMIO::ViewChanged);
}

TVexoraMIO::~TVexoraMIO() = default;

// ------------------------------------------------------------------ attachment

void TVexoraMIO::SetAttachedMView(TVexoraMView* View) {
  FLink.AttachView(View);
  // FParams is not cleared for a new view: the records of the former one are kept and only trimmed
  // or extended at the end. With 5 records and a view of 3 pictures, records 4 and 3 go.
  FView = View;
  // A view that already holds pictures gets a record for each, so that
  // Params(i) always belongs to picture i.
  if (FView) {
    FView->GetLastOp();  // an operation no one was told of is not this one's
    while (ParamsCount() < FView->GetImageCount()) InsertIOParam(ParamsCount());
    while (ParamsCount() > FView->GetImageCount()) RemoveIOParam(ParamsCount() - 1);
  }
}

void TVexoraMIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (FLink.Removed(AComponent, Operation)) FView = nullptr;
}

void TVexoraMIO::ViewChanged(TObject*) {
  if (!FView) return;
  // GetLastOp clears what it returns, so one insert or delete changes the records once; later
  // events, such as a new selection, give 0 and do nothing here. 1 is an insert and 2 a delete, as
  // InsertImage and DeleteImageNU set them.
  int op = FView->GetLastOp();
  int idx = FView->GetLastOpIdx();
  if (op == 1) InsertIOParam(idx);
  else if (op == 2) RemoveIOParam(idx);
}

TIOParamsVals* TVexoraMIO::Params(int Index) const {
  if (Index < 0 || Index >= ParamsCount()) return nullptr;
  return FParams[static_cast<size_t>(Index)].get();
}

void TVexoraMIO::Renumber(int From) {
  // Records before From kept their places.
  for (int i = std::max(From, 0); i < ParamsCount(); ++i) {
    FParams[static_cast<size_t>(i)]->GIF_ImageIndex = i;
    FParams[static_cast<size_t>(i)]->TIFF_ImageIndex = i;
  }
}

// The new record starts as a copy of the one now at Index, or of the last one when Index is out of
// range, so settings carry over to the new picture. With 3 records, Index 1 copies record 1 and
// pushes it to place 2, while Index 3 copies record 2 and appends.
void TVexoraMIO::InsertIOParam(int Index) {
  auto rec = std::make_unique<TIOParamsVals>();
  if (!FParams.empty()) {
    size_t from = Index >= 0 && Index < ParamsCount() ? static_cast<size_t>(Index) : FParams.size() - 1;
    rec->Assign(*FParams[from]);
  }
  if (Index < 0) Index = 0;
  if (Index >= ParamsCount()) {
    Index = ParamsCount();
    FParams.push_back(std::move(rec));
  } else {
    FParams.insert(FParams.begin() + Index, std::move(rec));
  }
  Renumber(Index);
}

void TVexoraMIO::RemoveIOParam(int Index) {
  if (Index < 0 || Index >= ParamsCount()) return;
  FParams.erase(FParams.begin() + Index);
  Renumber(Index);
}

void TVexoraMIO::Update() {
  if (!FView) return;
  FView->Update();
  FView->ImageChange();
}

// Done is the zero-based index of the picture just handled, so the last of 4 reports 3 * 25 = 75
// per cent. The handler may call SetAborting, which is why the loops test FAborting right after
// this.
void TVexoraMIO::Report(int Done, int Total) {
  // No pictures, no per-cent: nothing to divide by.
  if (OnProgress && Total > 0) OnProgress(this, Trunc(Done * (100.0 / Total)));
}

bool TVexoraMIO::Fail(const std::string& Why) {
  FAborting = true;
  // The first reason is kept, so a general message given later does not hide the cause. The result
  // is false so that callers can return it directly.
  if (FError.empty()) FError = Why;
  return false;
}

// Relies on InsertImage raising its change event before it returns: by then ViewChanged has added
// the record. GetLastOpIdx still holds the place, although GetLastOp was cleared.
TIOParamsVals* TVexoraMIO::InsertPicture(int Index) {
  FView->InsertImage(Index);
  return Params(FView->GetLastOpIdx());
}

// ------------------------------------------------------------------ dispatch

void TVexoraMIO::LoadFromFile(const std::string& FileName) {
  std::string e = algo::LowerFileExt(FileName);
  if (e == ".gif") LoadFromFileGif(FileName);
  else if (e == ".tif" || e == ".tiff") LoadFromFileTIFF(FileName);
  else if (e == ".avi") LoadFromFileAVI(FileName);
}

void TVexoraMIO::SaveToFile(const std::string& FileName) {
  std::string e = algo::LowerFileExt(FileName);
  if (e == ".gif") SaveToFileGif(FileName);
  else if (e == ".tif" || e == ".tiff") SaveToFileTIFF(FileName);
  else if (e == ".avi") SaveToFileAVI(FileName);
}

void TVexoraMIO::LoadFromFileGif(const std::string& FileName) {
  FAborting = false;
  if (!FView) return;
  TFileStream f(FileName, fmOpenRead);
  LoadFromStreamGif(&f);
}

void TVexoraMIO::LoadFromFileTIFF(const std::string& FileName) {
  FAborting = false;
  if (!FView) return;
  TFileStream f(FileName, fmOpenRead);
  LoadFromStreamTIFF(&f);
}

void TVexoraMIO::SaveToFileGif(const std::string& FileName) {
  FAborting = false;
  // Nothing to save leaves an existing file as it is.
  if (!FView || FView->GetImageCount() == 0) return;
  // The file is replaced only by a save that did not fail.
  TAtomicFileStream f(FileName);
  SaveToStreamGif(&f);
  // FAborting is set by Fail and also by a progress handler that cancels, even at the last
  // picture; in both cases the stream is dropped without a commit.
  if (!FAborting) f.Commit();
}

void TVexoraMIO::SaveToFileTIFF(const std::string& FileName) {
  FAborting = false;
  // Nothing to save leaves an existing file as it is.
  if (!FView || FView->GetImageCount() == 0) return;
  // The file is replaced only by a save that did not fail.
  TAtomicFileStream f(FileName);
  SaveToStreamTIFF(&f);
  if (!FAborting) f.Commit();
}

// ------------------------------------------------------------------ GIF and TIFF

void TVexoraMIO::LoadFromStreamGif(TStream* Stream) {
  if (!FView) return;
  FAborting = false;
  FError.clear();
  const int64_t p = Stream->Position();
  // One walk finds every frame; each frame is then read from its own blocks.
  TGifFrameIndex index;
  const bool indexed = IndexGifStream(Stream, index);
  if (indexed && index.Count() == 0) return;  // a GIF without pictures adds none
  // New pictures go in at the selection and push the selected one back: with picture 2 selected,
  // three frames become 2, 3 and 4, and the old picture 2 becomes 5. Without a selection they
  // start at 0.
  int at = std::max(FView->SelectedImage(), 0);
  int lastDelay = 10;
  int count = 0;
  {
  TBatch batch(FView);
  for (int i = 0;; ++i, ++at) {
    if (i >= kMaxLoadPictures) {
      Fail("more than " + std::to_string(kMaxLoadPictures) + " frames");
      break;
    }
    TIOParamsVals* rec = InsertPicture(at);
    if (!rec) {
      Fail("the view did not take the picture");
      break;
    }
    TBitmap bmp;
    Stream->SetPosition(p);
    // While reading, the index names the frame in the file; afterwards it is set to the picture's
    // place in the view. The two differ when the load starts at a later picture: frame 0 may go to
    // place 2.
    rec->GIF_ImageIndex = i;
    TProgressRec pr;
    pr.Aborting = &FAborting;
    if (indexed) ReadGifStreamIndexed(Stream, index, &bmp, count, *rec, pr);
    else ReadGifStream(Stream, &bmp, count, *rec, pr, false);
    rec->GIF_ImageIndex = rec->TIFF_ImageIndex = at;
    rec->FileType = 2;
    rec->FileName.clear();
    if (FAborting || (count > 0 && bmp.Empty())) {
      // Takes the record away too, through ViewChanged, so rec must not be used from here on.
      FView->DeleteImage(at);
      Fail("cannot read GIF frame " + std::to_string(i));
      break;
    }
    if (count > 0) {
      FView->SetImage(at, &bmp);
      FView->SetImageBackground(at, TRGB2TColor(rec->GIF_Background));
      // The file counts delays in hundredths of a second, the view in milliseconds. A frame
      // without a delay repeats the last one given: 5, 0 and 8 become 50, 50 and 80. Until a first
      // delay is found, 10 serves.
      if (rec->GIF_DelayTime > 0) lastDelay = rec->GIF_DelayTime * 10;
      FView->SetImageDelayTime(at, lastDelay);
    } else {
      FView->DeleteImage(at);
    }
    Report(i, count);
    if (FAborting || i + 1 >= count) break;
  }
  }
  // The lock is released by now. Inside the block this would only mark a refresh as wanted, and
  // nothing would be repainted.
  Update();
}

void TVexoraMIO::LoadFromStreamTIFF(TStream* Stream) {
  if (!FView) return;
  FAborting = false;
  FError.clear();
  const int64_t p = Stream->Position();
  // The chain of pages is walked once, not once per page.
  TTiffPageIndex index;
  IndexTIFFStream(Stream, index);
  int at = std::max(FView->SelectedImage(), 0);
  int count = 0;
  {
  TBatch batch(FView);
  for (int i = 0;; ++i, ++at) {
    if (i >= kMaxLoadPictures) {
      Fail("more than " + std::to_string(kMaxLoadPictures) + " pages");
      break;
    }
    TIOParamsVals* rec = InsertPicture(at);
    if (!rec) {
      Fail("the view did not take the picture");
      break;
    }
    TBitmap bmp;
    Stream->SetPosition(p);
    rec->TIFF_ImageIndex = i;
    TProgressRec pr;
    pr.Aborting = &FAborting;
    TIFFReadStreamIndexed(&bmp, Stream, index, count, rec, pr);
    rec->GIF_ImageIndex = rec->TIFF_ImageIndex = at;
    rec->FileType = 1;
    rec->FileName.clear();
    if (FAborting || (count > 0 && bmp.Empty())) {
      FView->DeleteImage(at);
      Fail("cannot read TIFF page " + std::to_string(i));
      break;
    }
    if (count > 0) {
      FView->SetImage(at, &bmp);
      FView->SetImageDelayTime(at, 100);
    } else {
      FView->DeleteImage(at);
    }
    Report(i, count);
    if (FAborting || i + 1 >= count) break;
  }
  }
  Update();
}

void TVexoraMIO::SaveToStreamGif(TStream* Stream) {
  if (!FView || FView->GetImageCount() == 0) return;
  FAborting = false;
  FError.clear();
  const int n = FView->GetImageCount();
  // Each frame after the first goes over the trailer the one before left.
  int64_t trailer = -1;
  for (int k = 0; k < n; ++k) {
    TBitmap* b = FView->GetBitmap(k);
    TIOParamsVals* rec = Params(k);
    if (!b || !rec) {
      // GetBitmap counted a use, so it is given back even when only the record is missing.
      if (b) FView->ReleaseBitmap(k);
      Fail("picture " + std::to_string(k) + " cannot be had");
      break;
    }
    // The writer reports to a flag of its own; a frame it could not write
    // (no encoder, a picture too large) fails the save here.
    bool failed = false;
    TProgressRec pr;
    pr.Aborting = &failed;
    if (k == 0) {
      WriteGifStream(Stream, b, *rec, pr);
    } else {
      rec->GIF_ImageIndex = k;
      Stream->SetPosition(trailer);
      if (!algo::AppendGifImStream(Stream, b, *rec, pr)) failed = true;
    }
    // The stream stands just past the one-byte trailer. If the first frame ends at position 500,
    // the next starts at 499 and replaces it.
    trailer = Stream->Position() - 1;
    FView->ReleaseBitmap(k);
    if (failed) {
      Fail("cannot write GIF frame " + std::to_string(k));
      break;
    }
    Report(k, n);
    if (FAborting) break;
  }
}

void TVexoraMIO::SaveToStreamTIFF(TStream* Stream) {
  if (!FView || FView->GetImageCount() == 0) return;
  FAborting = false;
  FError.clear();
  const int64_t p = Stream->Position();
  const int n = FView->GetImageCount();
  for (int k = 0; k < n; ++k) {
    Stream->SetPosition(p);
    TBitmap* b = FView->GetBitmap(k);
    TIOParamsVals* rec = Params(k);
    if (!b || !rec) {
      if (b) FView->ReleaseBitmap(k);
      Fail("picture " + std::to_string(k) + " cannot be had");
      break;
    }
    bool failed = false;
    TProgressRec pr;
    pr.Aborting = &failed;
    rec->TIFF_ImageIndex = k;
    int pages = TIFFWriteStream(Stream, k > 0, b, pr, *rec);
    // The writer returns the number of pages now in the file: after the third page, k = 2, a
    // result below 3 means that the page did not get in.
    if (pages < k + 1) failed = true;
    FView->ReleaseBitmap(k);
    if (failed) {
      Fail("cannot write TIFF page " + std::to_string(k));
      break;
    }
    Report(k, n);
    if (FAborting) break;
  }
}

// ------------------------------------------------------------------ AVI

void TVexoraMIO::LoadFromFileAVI(const std::string& FileName) {
  if (!FView) return;
  FAborting = false;
  FError.clear();
  avi::TAviReader r;
  bool open = false;
  try {
    open = r.OpenFile(FileName);
  } catch (const Exception& e) {
    Fail(e.what());
    return;
  }
  if (!open) {
    Fail(r.LastError());
    return;
  }
  const int frames = r.FrameCount();
  // The reader mends a rate or scale of 0, so the delay is always defined.
  const int delay = r.FrameDelay();
  int at = std::max(FView->SelectedImage(), 0);
  avi::TBytes dib;
  {
  TBatch batch(FView);
  for (int k = 0; k < frames; ++k, ++at) {
    if (k >= kMaxLoadPictures) {
      Fail("more than " + std::to_string(kMaxLoadPictures) + " frames");
      break;
    }
    TBitmap bmp;
    // Decoding comes before the insert, so a bad frame leaves no picture to take out. The size
    // test also covers the header bytes read below.
    if (!r.GetFrame(k, dib) || dib.size() < 40 || algo::CopyDIB2Bitmap(dib.data(), dib.size(), &bmp) == 0) {
      Fail(r.LastError().empty() ? "cannot decode frame " + std::to_string(k) : r.LastError());
      break;
    }
    // Bits per pixel, low byte first, from the DIB header: bytes 24 and 0 give 24, which falls to
    // the default of 3 samples of 8 bits.
    const int bits = dib[14] | (dib[15] << 8);
    TIOParamsVals* rec = InsertPicture(at);
    if (!rec) {
      Fail("the view did not take the picture");
      break;
    }
    FView->SetImage(at, &bmp);
    FView->SetImageDelayTime(at, delay);
    rec->GIF_DelayTime = delay / 10;
    switch (bits) {
      case 1: rec->BitsPerSample = 1; rec->SamplesPerPixel = 1; break;
      case 4: rec->BitsPerSample = 4; rec->SamplesPerPixel = 1; break;
      case 8: rec->BitsPerSample = 8; rec->SamplesPerPixel = 1; break;
      case 15: rec->BitsPerSample = 5; rec->SamplesPerPixel = 3; break;
      default: rec->BitsPerSample = 8; rec->SamplesPerPixel = 3; break;
    }
    rec->TIFF_ImageIndex = rec->GIF_ImageIndex = at;
    rec->DpiX = gSystemDPIX;
    rec->DpiY = gSystemDPIY;
    rec->Width = bmp.Width();
    rec->Height = bmp.Height();
    rec->FileName = FileName;
    rec->FileType = 0;
    rec->FreeColorMap();
    Report(k, frames);
    if (FAborting) break;
  }
  }
  Update();
}

void TVexoraMIO::SaveToFileAVI(const std::string& FileName) {
  if (!FView || FView->GetImageCount() == 0) return;
  FAborting = false;
  FError.clear();
  struct TViewFrames : avi::TAviFrameSource {
    TVexoraMIO* Owner;
    TVexoraMView* View;
    TViewFrames(TVexoraMIO* O, TVexoraMView* V) : Owner(O), View(V) {}
    int FrameCount() override { return View->GetImageCount(); }
    bool FrameSize(int i, int& W, int& H) override {
      // GetImageWidth does not fetch, so a picture known only by its ID or file name shows 0;
      // getting and releasing its bitmap leaves it stored with its size.
      if (View->GetImageWidth(i) == 0 && View->GetBitmap(i)) View->ReleaseBitmap(i);  // a picture not fetched yet
      W = View->GetImageWidth(i);
      H = View->GetImageHeight(i);
      return W > 0 && H > 0;
    }
    bool WriteFrame(int i, avi::TAviWriter& Writer) override {
      // The stored block is used as it is; a picture in use is written from its bitmap.
      if (HGLOBAL d = View->GetBitmapInfo(i)) return Writer.AddDIB(d);
      TBitmap* b = View->GetBitmap(i);
      if (!b) return false;
      bool ok = Writer.AddFrame(b);
      View->ReleaseBitmap(i);
      return ok;
    }
    bool Continue(int i) override {
      Owner->Report(i, View->GetImageCount());
      return !Owner->FAborting;
    }
  } frames(this, FView);
  avi::TAviFixedOptions plain(avi::TAviCompressOptions{});
  std::string err;
  // One delay serves for the whole file, taken from the first picture and at least 1; the delays
  // of the others are not used.
  if (!avi::SaveFramesToAvi(FileName, frames, std::max(FView->GetImageDelayTime(0), 1), FChooser ? *FChooser : plain,
                            &err))
    Fail(err.empty() ? "cannot write AVI frame" : err);
}

// ------------------------------------------------------------------ hooks

class TVexoraMIO::TAcquireSink : public TVXMultiPageSink {
 public:
  explicit TAcquireSink(TVexoraMIO* O) : FOwner(O) {}
  // The view is looked up for each page, since it may be detached while the scanner runs.
  // FAcquireIndex stays put until EndPage, so both calls speak of the same picture.
  TIOParamsVals* BeginPage() override {
    if (!FOwner->FView) return nullptr;
    return FOwner->InsertPicture(FOwner->FAcquireIndex);
  }
  void EndPage(TBitmap* Page) override {
    TVexoraMView* v = FOwner->FView;
    if (!v) return;
    v->SetImage(FOwner->FAcquireIndex, Page);
    v->SetImageDelayTime(FOwner->FAcquireIndex, 100);
    ++FOwner->FAcquireIndex;
  }

 private:
  TVexoraMIO* FOwner;
};

bool TVexoraMIO::SelectAcquireSource() { return vxgMIOSelectSourceHook ? vxgMIOSelectSourceHook(this) : false; }

bool TVexoraMIO::Acquire() {
  if (!FView) return false;
  FAborting = false;
  FError.clear();
  FAcquireIndex = std::max(FView->SelectedImage(), 0);
  if (!vxgMIOAcquireHook) return Fail("unsupported: scanner acquisition");
  TAcquireSink sink(this);
  TProgressRec pr;
  pr.ProgressEvent = OnProgress;
  pr.Sender = this;
  pr.Aborting = &FAborting;
  // No lock is held here, so the view is refreshed page by page, unlike in the file loads.
  bool ok = vxgMIOAcquireHook(this, sink, pr);
  // The scanner's window had the focus; give it back to ours.
  if (TWinControl* c = FindControl(VXFindHandle(this))) c->SetFocus();
  Update();
  return ok;
}

bool TVexoraMIO::DoPreviews(int Index, TPreviewParams Options) {
  // The preview shows the selected picture, whatever Index is; only the record follows Index.
  if (!FView || !FView->GetFBitmap()) return false;
  TIOParamsVals* rec = Params(Index);
  if (!rec) return false;
  FAborting = false;
  FError.clear();
  if (!vxgMIOPreviewsHook) return Fail("unsupported: save-parameters form");
  TBitmap copy;
  algo::CopyBitmap(FView->GetFBitmap(), &copy);
  TVXMIOPreviewRequest q;
  q.Sender = this;
  q.Params = rec;
  q.Bitmap = &copy;
  q.Options = Options;
  q.PreviewsParams = FPreviewsParams;
  q.Language = FMsgLanguage;
  q.Font = &FPreviewFont;
  bool ok = vxgMIOPreviewsHook(q);
  // The form had the record itself, not a copy, and may have changed its image indexes; they are
  // set back to the places in the view.
  Renumber();
  Update();
  return ok;
}

}  // namespace vx
