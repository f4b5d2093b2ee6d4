/*
 * Shows live capture frames in a child window, freezes one into the view's bitmap and records
 * frames to AVI. The capture thread runs TVideoFrameHub::Sink, which feeds the recorder, then a
 * waiting freeze, then the preview mailbox; a posted message brings the preview frame to
 * FrameArrived on the application's thread. SyncSession starts or stops that thread from the
 * connection, window, preview and recording flags, so code that changes these calls it afterwards.
 * The session uses raw pointers to the hub, driver and capture window, so it must be stopped
 * before any of them is destroyed.
 */
#include <vexora/views/VexoraVideoView.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <vexora/platform/core/Num.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/proc/Geometry.h>

namespace vx {

namespace {
TVideoDialogHook gDialogHook = nullptr;
// Smallest format block allocated; RefreshFormat takes a larger one when the driver's header and
// palette need it.
constexpr size_t kFormatBlockMin = 1068;
// How long a freeze waits for the driver's next frame.
constexpr auto kGrabWait = std::chrono::seconds(5);

// Assembles the value byte by byte, so neither alignment nor host byte order matters: 40 01 00 00
// (hex) gives 320.
uint32_t GetLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
}  // namespace

void SetVideoDialogHook(TVideoDialogHook Hook) { gDialogHook = Hook; }

// What the capture thread and the application's thread share. Everything
// here is read and written under one of the two locks.
struct TVideoFrameHub {
  // Preview frames and grabs, under Lock.
  std::mutex Lock;
  // Wakes SetFreeze when a grab is complete.
  std::condition_variable Cv;
  TControl* Target = nullptr;  // the capture window; fixed while a session runs
  bool Preview = false;
  int PreviewMs = 60;
  std::chrono::steady_clock::time_point LastPreview{};
  // The mailbox holds one frame: a newer one replaces a frame the view has not fetched yet.
  std::vector<uint8_t> Latest;
  bool HasLatest = false;
  bool Posted = false;  // a frame message is queued and not yet handled
  // SetFreeze raises GrabWanted; the next Sink call stores its frame, clears this flag and sets
  // GrabDone.
  bool GrabWanted = false;
  bool GrabDone = false;
  std::vector<uint8_t> Grabbed;

  // Recording, under RecLock.
  std::mutex RecLock;
  std::condition_variable RecCv;
  // Borrowed from the view's FRecWriter; null means no recording. StopRecord clears it under
  // RecLock before finishing the writer, so Sink cannot touch a finished one.
  avi::TAviWriter* Writer = nullptr;
  std::vector<uint8_t> Info;
  // Kept between frames so that its memory is reused.
  std::vector<uint8_t> Packed;
  int Limit = 0;
  int Written = 0;
  bool Full = false;  // the limit was reached or a write failed: nothing more is written
  std::string WriteError;

  // Runs on the capture thread for each delivered frame. The two locks are taken one after the
  // other, never nested, so a slow disk write does not hold up the view's access to the mailbox.
  void Sink(capture::TRawFrame& F) {
    {
      std::lock_guard<std::mutex> g(RecLock);
      if (Writer && !Full) {
        // The writer takes a whole DIB, so the format header goes in front of the pixels.
        Packed.assign(Info.begin(), Info.end());
        Packed.insert(Packed.end(), F.Data.begin(), F.Data.end());
        bool ok = false;
        // An exception must not leave the capture thread; it is kept as text and handled like a
        // failed write.
        try {
          ok = Writer->AddDIB(Packed.data(), Packed.size());
        } catch (const std::exception& e) {
          WriteError = e.what();
        }
        if (ok) {
          ++Written;
        } else if (WriteError.empty()) {
          WriteError = Writer->LastError();
        }
        // With a limit of 3, the third successful write makes Written 3 and sets Full; later
        // frames skip this block. A limit of 0 leaves only a failed write to end it.
        if (!ok || (Limit > 0 && Written >= Limit)) {
          Full = true;
          RecCv.notify_all();
          Application().PostMessageFromThread(Target, wmVideoRecordLimit);
        }
      }
    }
    std::lock_guard<std::mutex> g(Lock);
    if (GrabWanted) {
      // Copied, not swapped, because the preview step below may still need the data. A grab
      // ignores the preview interval.
      Grabbed = F.Data;
      GrabWanted = false;
      GrabDone = true;
      Cv.notify_all();
    }
    auto now = std::chrono::steady_clock::now();
    if (Preview && now - LastPreview >= std::chrono::milliseconds(PreviewMs)) {
      LastPreview = now;
      // Takes the frame's buffer without copying and leaves the old one in F, so this has to stay
      // the last use of F.Data.
      Latest.swap(F.Data);
      HasLatest = true;
      // At most one frame message is outstanding; a slow application thread finds the newest
      // picture instead of a growing queue.
      if (!Posted) {
        Posted = true;
        Application().PostMessageFromThread(Target, wmVideoFrame);
      }
    }
  }
};

// ---- capture window

TVideoCapWindow::TVideoCapWindow(TVexoraVideoView* View) : TCustomControl(View), FView(View) {}

TVideoCapWindow::~TVideoCapWindow() {
  if (FCtx) DrawDibClose(FCtx);
}

void TVideoCapWindow::ShowFrame(std::vector<uint8_t> Info, std::vector<uint8_t> Data) {
  FInfo = std::move(Info);
  FData = std::move(Data);
  ++FShown;
  Invalidate();
}

void TVideoCapWindow::Paint() {
  TCanvas* c = Canvas();
  // Without pixels or a full 40-byte header there is nothing to decode, and the window is painted
  // black.
  if (FData.empty() || FInfo.size() < 40) {
    c->Brush()->SetColor(clBlack);
    c->FillRect(ClientRect());
    return;
  }
  if (!FCtx) FCtx = DrawDibOpen();
  // Width and height sit at offsets 4 and 8 of the bitmap-info header.
  int w = static_cast<int>(GetLE32(FInfo.data() + 4)), h = static_cast<int>(GetLE32(FInfo.data() + 8));
  DrawDibDraw(FCtx, *c, 0, 0, ClientWidth(), ClientHeight(), FInfo.data(), FInfo.size(), FData.data(), FData.size(),
              0, 0, w, h);
}

void TVideoCapWindow::WndProc(TMessage& Message) {
  // Both messages were posted by Sink and arrive here on the application's thread.
  if (Message.Msg == wmVideoFrame) {
    FView->FrameArrived();
    return;
  }
  if (Message.Msg == wmVideoRecordLimit) {
    FView->RecordLimitReached();
    return;
  }
  TCustomControl::WndProc(Message);
}

// ---- the view

TVexoraVideoView::TVexoraVideoView(TComponent* AOwner) : TVexoraView(AOwner), FHub(std::make_unique<TVideoFrameHub>()) {
  FillDrivers();
  FFormatBlock = GlobalAlloc(GHND, kFormatBlockMin);
  FDecodeCtx = DrawDibOpen();
}

TVexoraVideoView::~TVexoraVideoView() {
  // Keeps SetShowVideo(false) from restoring scroll bars on a view being torn down.
  FDestroying = true;
  // A destructor cannot report a file that failed to close; the recording
  // is ended all the same.
  try {
    // StopRecord clears FRecording before it closes the file, so even after an exception the
    // disconnects below do not try again.
    StopRecord();
  } catch (const Exception&) {
  }
  DestroyCapWindow();
  // Needed when no capture window was ever created: DestroyCapWindow then returns early without
  // disconnecting.
  DriverDisconnect();
  if (FFormatBlock) GlobalFree(FFormatBlock);
  if (FDecodeCtx) DrawDibClose(FDecodeCtx);
}

void TVexoraVideoView::FillDrivers() {
  FVideoSourceList.clear();
  std::vector<capture::TDriverInfo> d = capture::ListDrivers();
  // Lists at most ten drivers, with name and version cut to 80 characters each. OpenDriver applies
  // the same limit to FVideoSource.
  for (size_t i = 0; i < d.size() && i < 10; ++i)
    FVideoSourceList.push_back(d[i].Name.substr(0, 80) + " " + d[i].Version.substr(0, 80));
}

// ---- connection

bool TVexoraVideoView::OpenDriver() {
  // An open driver is kept even if FVideoSource has changed; SetVideoSource therefore disconnects
  // first.
  if (FDriver && FDriver->IsOpen()) return true;
  std::vector<capture::TDriverInfo> d = capture::ListDrivers();
  if (FVideoSource < 0 || FVideoSource >= static_cast<int>(std::min<size_t>(d.size(), 10)) || !d[FVideoSource].Create)
    return false;
  FDriver = d[FVideoSource].Create();
  if (!FDriver) return false;
  // Sent before Open, and only if a size, depth or rate was asked for; all zeros keep the driver's
  // own format.
  if (FRequested.Width || FRequested.Height || FRequested.BitCount || FRequested.RateNum)
    FDriver->SetFormat(FRequested);
  if (!FDriver->Open()) {
    FDriver.reset();
    return false;
  }
  FSession = std::make_unique<capture::TCaptureSession>();
  return true;
}

// Throws when no driver opens, while DriverConnectNE reports false. When already connected it just
// rereads the format.
void TVexoraVideoView::DriverConnect() {
  DoJob(vxjVIDEOCAP_CONNECTING, 0);
  if (!FConnected && !OpenDriver()) throw TVideoCapException("Unable to open video capture driver");
  FConnected = true;
  FFormatValid = false;
  RefreshFormat();
  DoJob(vxjNOTHING, 0);
}

bool TVexoraVideoView::DriverConnectNE() {
  if (!FConnected) {
    FConnected = OpenDriver();
    if (FConnected) {
      FFormatValid = false;
      RefreshFormat();
    }
  }
  return FConnected;
}

void TVexoraVideoView::DriverDisconnect() {
  // The order matters: the recording is finished first, then the flags are cleared so that
  // SyncSession stops the thread, and only then are the session and the driver it reads from
  // released.
  if (FRecording) StopRecord();
  FPreview = false;
  {
    std::lock_guard<std::mutex> g(FHub->Lock);
    FHub->Preview = false;
  }
  SyncSession();
  FSession.reset();
  if (FDriver) FDriver->Close();
  FDriver.reset();
  FConnected = false;
}

// Rereads the driver's format unless FFormatValid says it is current. Without a connection it
// opens the driver just for this and disconnects again.
void TVexoraVideoView::RefreshFormat() {
  if (FFormatValid) return;
  bool was = FConnected;
  if (!was) FConnected = OpenDriver();
  if (FConnected && FDriver) {
    capture::TCaptureFormat f = FDriver->Format();
    std::vector<uint8_t> info = capture::FormatInfo(f);
    HGLOBAL h = GlobalAlloc(GHND, std::max(kFormatBlockMin, info.size()));
    // The old block is replaced only once the new one is allocated and filled, so FFormatBlock and
    // FFormat keep describing the same format.
    if (h) {
      std::memcpy(GlobalLock(h), info.data(), info.size());
      GlobalUnlock(h);
      if (FFormatBlock) GlobalFree(FFormatBlock);
      FFormatBlock = h;
      FFormat = f;
    }
  }
  if (!was && FConnected) DriverDisconnect();
  // Set even if no driver opened, so the next call does not retry until something clears the flag.
  FFormatValid = true;
}

// Connects for the query if needed and then restores the earlier state; throws if no driver opens.
capture::TCaptureCaps TVexoraVideoView::GetCaps() {
  bool was = FConnected;
  if (!was) DriverConnect();
  capture::TCaptureCaps c = FDriver->Caps();
  if (!was) DriverDisconnect();
  return c;
}

bool TVexoraVideoView::Configure(TVideoDialogKind Kind) {
  bool was = FConnected;
  if (!was && !DriverConnectNE()) return false;
  bool ok = gDialogHook ? gDialogHook(this, Kind) : false;
  // A dialog may have changed the format, so it is reread whatever the hook returned.
  FFormatValid = false;
  RefreshFormat();
  if (!was) DriverDisconnect();
  return ok;
}

void TVexoraVideoView::SetRequestedFormat(const capture::TCaptureFormat& F) {
  FRequested = F;
  if (!FConnected || !FDriver) return;
  // The capture thread reads from the driver, so it is stopped while the format changes;
  // SyncSession restarts it if preview or recording still needs it.
  StopSession();
  FDriver->SetFormat(F);
  FFormatValid = false;
  RefreshFormat();
  {
    std::lock_guard<std::mutex> g(FHub->RecLock);
    FHub->Info = capture::FormatInfo(FFormat);
  }
  SyncSession();
}

std::vector<capture::TCaptureMode> TVexoraVideoView::VideoModes() {
  bool was = FConnected;
  if (!was && !DriverConnectNE()) return {};
  std::vector<capture::TCaptureMode> m = FDriver->Modes();
  if (!was) DriverDisconnect();
  return m;
}

TRect TVexoraVideoView::GetVideoSize() {
  if (!FCapWnd) CreateCapWindow();
  RefreshFormat();
  int w = 0, h = 0;
  if (FFormatBlock) {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(FFormatBlock));
    w = static_cast<int32_t>(GetLE32(p + 4));
    h = static_cast<int32_t>(GetLE32(p + 8));
    GlobalUnlock(FFormatBlock);
  }
  // Right and bottom are inclusive: 640 x 480 gives {0, 0, 639, 479}.
  return TRect{0, 0, w - 1, h - 1};
}

// The count belongs to the session, so it falls back to 0 after a disconnect.
uint64_t TVexoraVideoView::FramesDropped() const { return FSession ? FSession->Dropped() : 0; }

// ---- the capture thread

void TVexoraVideoView::StopSession() {
  // The early return keeps RemoveThreadProducer paired with the AddThreadProducer of SyncSession.
  if (!FSession || !FSession->Running()) return;
  FSession->Stop();
  Application().RemoveThreadProducer();
}

void TVexoraVideoView::SyncSession() {
  bool need = FConnected && FDriver && FCapWnd && (FPreview || FRecording);
  bool running = FSession && FSession->Running();
  // A session that ended by itself still counts as running; it is stopped here and, if still
  // needed, started anew below.
  if (running && (!need || FSession->Ended())) {
    StopSession();
    running = false;
  }
  if (need && !running) {
    {
      std::lock_guard<std::mutex> g(FHub->Lock);
      // Set before the thread starts, because Sink posts to Target without checking it.
      FHub->Target = FCapWnd;
    }
    TVideoFrameHub* hub = FHub.get();
    Application().AddThreadProducer();
    FSession->Start(FDriver.get(), [hub](capture::TRawFrame& F) { hub->Sink(F); });
  }
}

void TVexoraVideoView::SetPreview(bool On) {
  FPreview = On;
  {
    std::lock_guard<std::mutex> g(FHub->Lock);
    FHub->Preview = On;
    // A negative rate becomes 0, which lets every frame through to the preview.
    FHub->PreviewMs = std::max(0, FPreviewRate);
  }
  SyncSession();
}

void TVexoraVideoView::FrameArrived() {
  std::vector<uint8_t> data;
  {
    std::lock_guard<std::mutex> g(FHub->Lock);
    // Cleared before the checks below; otherwise a message dropped there would keep Sink from
    // posting again.
    FHub->Posted = false;
    if (!FHub->HasLatest) return;
    data.swap(FHub->Latest);
    FHub->HasLatest = false;
  }
  // A message can still be queued when the video is hidden, frozen or disconnected; its frame is
  // discarded.
  if (!FCapWnd || FCapWnd->UserData() != this || !Live() || !FPreview) return;
  ++FReceived;
  if (FCallbackOn) FrameCallback(data, false);
  FCapWnd->ShowFrame(capture::FormatInfo(FFormat), std::move(data));
}

void TVexoraVideoView::RecordLimitReached() {
  // A StartRecord that waited has already stopped the recording, so the late message finds nothing
  // to do.
  if (FRecording) StopRecord();
}

void TVexoraVideoView::FrameCallback(const std::vector<uint8_t>& Data, bool GrabIntoBitmap) {
  // A frame whose length does not fit the current format, such as one captured before a format
  // change, must not be decoded with it.
  if (Data.size() != FFormat.FrameBytes()) return;
  if (FOnVideoFrame) {
    TBitmap b;
    DecompRawFrame(&b, Data.data());
    FOnVideoFrame(this, &b);
  }
  if (FOnVideoFrameRaw) FOnVideoFrameRaw(this, FFormatBlock, Data.data());
  if (GrabIntoBitmap) DecompRawFrame(Bitmap(), Data.data());
}

// Decodes raw pixels as the format block describes them into a 1-bit or 24-bit bitmap. A format
// with no frame size leaves the bitmap untouched.
void TVexoraVideoView::DecompRawFrame(TBitmap* B, const void* Data) {
  if (!B || !Data || !FFormatBlock) return;
  const uint8_t* info = static_cast<const uint8_t*>(GlobalLock(FFormatBlock));
  size_t infoSize = GlobalSize(FFormatBlock);
  capture::TCaptureFormat f;
  f.Width = static_cast<int32_t>(GetLE32(info + 4));
  f.Height = static_cast<int32_t>(GetLE32(info + 8));
  f.BitCount = info[14] | (info[15] << 8);
  size_t bytes = f.FrameBytes();
  if (bytes) {
    // Shrinks to one pixel first, so that the change of pixel format has almost no old picture to
    // deal with.
    B->SetSize(1, 1);
    B->SetPixelFormat(f.BitCount == 1 ? pf1bit : pf24bit);
    B->SetSize(f.Width, f.Height);
    // The 40-byte header, plus two 4-byte palette entries for 1-bit frames.
    size_t used = 40 + (f.BitCount == 1 ? 8 : 0);
    DrawDibDraw(FDecodeCtx, *B->Canvas(), 0, 0, f.Width, f.Height, info, std::min(used, infoSize),
                static_cast<const uint8_t*>(Data), bytes, 0, 0, f.Width, f.Height);
    B->Changed();
  }
  GlobalUnlock(FFormatBlock);
}

// ---- showing, freezing, display mode

void TVexoraVideoView::SetShowVideo(bool Value) {
  if (Value) {
    if (TVexoraView::ScrollBars() != ssNone) TVexoraView::SetScrollBars(ssNone);
    FShowVideo = true;
    // Without a capture window only the wish is stored; CreateCapWindow calls back here once the
    // window exists, at the latest on the first Paint.
    if (!FCapWnd) return;
    if (!FConnected) DriverConnect();
    SetDisplayMode(FDisplayMode);
    FCallbackOn = FOnVideoFrame.Assigned() || FOnVideoFrameRaw.Assigned();
    FCapWnd->SetVisible(!FFrozen);
    FCapWnd->SetUserData(this);
    SetFreeze(FFrozen);
  } else {
    // With no user data, FrameArrived ignores messages still in the queue.
    if (FCapWnd) FCapWnd->SetUserData(nullptr);
    DriverDisconnect();
    if (FCapWnd) FCapWnd->Hide();
    FShowVideo = false;
    if (!FDestroying) TVexoraView::SetScrollBars(FSavedScrollBars);
    Invalidate();
  }
}

void TVexoraVideoView::SetVideoSource(int Value) {
  FVideoSource = Value;
  if (FShowVideo) {
    // Switching off closes the old driver, so that switching on opens the newly chosen one.
    SetShowVideo(false);
    SetShowVideo(true);
  }
}

void TVexoraVideoView::SetPreviewRate(int Ms) {
  FPreviewRate = Ms;
  if (FConnected) {
    std::lock_guard<std::mutex> g(FHub->Lock);
    FHub->PreviewMs = std::max(0, Ms);
  }
}

void TVexoraVideoView::SetDisplayMode(TVCDisplayMode Mode) {
  FDisplayMode = Mode;
  if (!FConnected) return;
  DeSelect();
  if (FFrozen) return;
  // No driver here overlays in hardware: overlay shows the preview.
  SetPreviewRate(FPreviewRate);
  SetPreview(true);
}

void TVexoraVideoView::SetFreeze(bool Value) {
  // Set before the grab, so Live() is false and ordinary preview frames no longer reach the
  // window.
  FFrozen = Value;
  if (!(FShowVideo && FConnected)) return;
  if (!Value) {
    if (FCapWnd) FCapWnd->Show();
    SetDisplayMode(FDisplayMode);
    return;
  }
  FCallbackOn = true;
  // A grab needs a running capture thread, and preview may have been off.
  SetPreview(true);
  std::vector<uint8_t> frame;
  bool got = false;
  {
    std::unique_lock<std::mutex> g(FHub->Lock);
    FHub->GrabWanted = true;
    FHub->GrabDone = false;
    auto until = std::chrono::steady_clock::now() + kGrabWait;
    // Waits in slices of at most 50 ms so that an ended session is noticed soon; otherwise gives
    // up after kGrabWait.
    while (!FHub->GrabDone && !(FSession && FSession->Ended())) {
      if (FHub->Cv.wait_until(g, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= until)
        break;
    }
    // Withdrawn under the lock, so a frame arriving after a timeout is not stored for nobody.
    FHub->GrabWanted = false;
    got = FHub->GrabDone;
    frame.swap(FHub->Grabbed);
  }
  SetPreview(false);
  if (got) FrameCallback(frame, true);
  FCallbackOn = FOnVideoFrame.Assigned() || FOnVideoFrameRaw.Assigned();
  if (FCapWnd) FCapWnd->Hide();
  TBitmap* b = Bitmap();
  if (FFitFreeze && got && !b->Empty() && ClientWidth() > 0 && ClientHeight() > 0) {
    // Enlarging in either direction interpolates: 320 x 240 into 640 x 480 uses rfTriangle, the
    // reverse rfNone.
    TResampleFilter f = (b->Width() < ClientWidth() || b->Height() < ClientHeight()) ? rfTriangle : rfNone;
    algo::ResampleImage(b, ClientWidth(), ClientHeight(), f);
  }
  Update();
}

void TVexoraVideoView::SetOnVideoFrame(TVideoFrameEvent E) {
  FOnVideoFrame = E;
  FCallbackOn = FOnVideoFrame.Assigned() || FOnVideoFrameRaw.Assigned();
}

void TVexoraVideoView::SetOnVideoFrameRaw(TVideoFrameRawEvent E) {
  FOnVideoFrameRaw = E;
  FCallbackOn = FOnVideoFrame.Assigned() || FOnVideoFrameRaw.Assigned();
}

void TVexoraVideoView::SetScrollBars(TScrollStyle Value) {
  // Remembered while video is shown, when scroll bars stay off, and applied by
  // SetShowVideo(false).
  FSavedScrollBars = Value;
  if (!FShowVideo) TVexoraView::SetScrollBars(Value);
}

void TVexoraVideoView::Select(int X1, int Y1, int X2, int Y2) {
  // Live video has no bitmap on display to select in; selection works again once frozen.
  if (FShowVideo && !FFrozen) return;
  TVexoraView::Select(X1, Y1, X2, Y2);
}

void TVexoraVideoView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FShowVideo && !FFrozen) return;
  TVexoraView::MouseDown(Button, Shift, X, Y);
}

// ---- capture window

void TVexoraVideoView::CreateCapWindow() {
  if (FCapWnd) return;
  FCapWnd = new TVideoCapWindow(this);
  FCapWnd->SetName(Name() + "Capture");
  FCapWnd->SetVisible(false);
  FCapWnd->SetParent(this);
  FCapWnd->SetBounds(0, 0, ClientWidth(), ClientHeight());
  if (FShowVideo) SetShowVideo(true);
}

void TVexoraVideoView::DestroyCapWindow() {
  if (!FCapWnd) return;
  FCapWnd->SetUserData(nullptr);
  // Disconnects and so stops the capture thread, which posts to this window; deleting it first
  // would leave Target dangling.
  SetShowVideo(false);
  delete FCapWnd;
  FCapWnd = nullptr;
}

void TVexoraVideoView::Paint() {
  // The window is created on the first paint, not in the constructor.
  if (!FCapWnd) CreateCapWindow();
  if (!FShowVideo || FFrozen) TVexoraView::Paint();
}

void TVexoraVideoView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TVexoraView::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FCapWnd) FCapWnd->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

// ---- recording

void TVexoraVideoView::StartRecord() {
  if (FRecording) return;
  if (!FConnected) DriverConnect();
  if (!FCapWnd) CreateCapWindow();
  TCaptureParms p = FParms;
  // A rate of 0 or less has no frame period: the driver's own rate is used.
  uint32_t rate = 0, scale = 1;
  if (FRecordFrameRate > 0) {
    rate = static_cast<uint32_t>(FRecordFrameRate);
  } else if (FFormat.RateNum > 0 && FFormat.RateDen > 0) {
    rate = static_cast<uint32_t>(FFormat.RateNum);
    scale = static_cast<uint32_t>(FFormat.RateDen);
  } else {
    throw TVideoCapException("Unable to start video recording");
  }
  // Example: 15 frames a second gives 1/15 x 1000000 = 66666.67, rounded to 66667.
  p.MicroSecPerFrame = static_cast<uint32_t>(Round64(1.0 / (double(rate) / scale) * 1000000));
  p.Yield = FRecordYield;
  p.CaptureAudio = FRecordAudio ? 0xFFFFFFFFu : 0;
  p.FrameLimit = FRecordFrameLimit;
  p.Compressor = FCompressor;
  FParms = p;

  std::unique_ptr<TFileStream> fs;
  try {
    fs = std::make_unique<TFileStream>(FCaptureFile, fmCreate);
  } catch (const Exception&) {
    throw TVideoCapException("Unable to create AVI file");
  }
  auto w = std::make_unique<avi::TAviWriter>();
  avi::TAviWriteFormat wf;
  wf.Width = FFormat.Width;
  wf.Height = FFormat.Height;
  wf.Rate = rate;
  wf.Scale = scale;
  wf.Options = p.Compressor;
  if (!FFormat.Valid() || !w->Begin(fs.get(), wf)) throw TVideoCapException("Unable to start video recording");
  {
    // Preview may already have the thread running, so all fields change under one lock; frames are
    // written from the moment it is released.
    std::lock_guard<std::mutex> g(FHub->RecLock);
    FHub->Info = capture::FormatInfo(FFormat);
    FHub->Limit = p.FrameLimit;
    FHub->Written = 0;
    FHub->Full = false;
    FHub->WriteError.clear();
    FHub->Writer = w.get();
  }
  FRecWriter = std::move(w);
  FRecStream = std::move(fs);
  FRecording = true;
  SyncSession();
  if (!p.Yield && p.FrameLimit > 0) {
    // Without yielding the call returns when the recording is complete.
    std::unique_lock<std::mutex> g(FHub->RecLock);
    while (!FHub->Full && !(FSession && FSession->Ended()))
      FHub->RecCv.wait_for(g, std::chrono::milliseconds(50));
    // StopRecord locks RecLock itself, and a std::mutex cannot be locked twice by one thread.
    g.unlock();
    StopRecord();
  }
}

void TVexoraVideoView::StopRecord() {
  if (!FRecording) return;
  {
    // Waits for a write in progress; once Writer is null the capture thread leaves the file alone,
    // even if preview keeps it running.
    std::lock_guard<std::mutex> g(FHub->RecLock);
    FHub->Writer = nullptr;
    FRecordError = FHub->WriteError;
  }
  FRecording = false;
  // Moved into locals so that writer and stream are released even if finishing or closing throws.
  std::unique_ptr<avi::TAviWriter> w = std::move(FRecWriter);
  std::unique_ptr<TFileStream> fs = std::move(FRecStream);
  SyncSession();
  // An earlier write error is the cause and is kept; the error from Finish counts only when there
  // was none.
  if (!w->Finish() && FRecordError.empty()) FRecordError = w->LastError();
  FRecordedFrames = w->FramesWritten();
  fs->Close();
}

}  // namespace vx
