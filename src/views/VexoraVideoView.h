// The video view: an image view that shows live video from a capture
// driver in a child capture window, freezes a frame into its own bitmap,
// hands frames to the application and records AVI files.
//
// Frames are read on a capture thread. That thread never touches the view:
// it leaves the newest frame in a locked mailbox and posts a message to the
// capture window; the view handles it on the application's thread. While
// recording, the capture thread also writes each frame to the AVI writer
// (under its own lock). Disconnecting stops the thread and waits for it.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexora/codecs/avi/AviFile.h>
#include <vexora/platform/backend/capture/CaptureDriver.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/views/VexoraView.h>

namespace vx {

class TVideoCapException : public Exception {
 public:
  using Exception::Exception;
};

enum TVCDisplayMode { dmPreview, dmOverlay };

using TVideoFrameEvent = TMethod<void(TObject* Sender, TBitmap* Bitmap)>;
// hDib: the format block (bitmap-info header and palette); pData: the frame's pixels.
using TVideoFrameRawEvent = TMethod<void(TObject* Sender, HGLOBAL hDib, const void* pData)>;

// The sequence settings of a recording.
struct TCaptureParms {
  uint32_t MicroSecPerFrame = 66667;
  bool Yield = true;
  uint32_t CaptureAudio = 0;  // all bits set when on
  int FrameLimit = 0;         // 0: until StopRecord
  avi::TAviCompressOptions Compressor;
};

class TVexoraVideoView;
enum TVideoDialogKind { vdSource, vdFormat, vdDisplay, vdCompression };
// The configuration forms are supplied by a higher layer; without one the
// DoConfigure operations report false.
using TVideoDialogHook = bool (*)(TVexoraVideoView* View, TVideoDialogKind Kind);
void SetVideoDialogHook(TVideoDialogHook Hook);

class TVideoCapWindow;
struct TVideoFrameHub;

class TVexoraVideoView : public TVexoraView {
 public:
  explicit TVexoraVideoView(TComponent* AOwner);
  ~TVexoraVideoView() override;
  std::string ClassName() const override { return "TVexoraVideoView"; }

  bool ShowVideo() const { return FShowVideo; }
  void SetShowVideo(bool Value);
  int VideoSource() const { return FVideoSource; }
  void SetVideoSource(int Value);
  TVCDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TVCDisplayMode Mode);
  int PreviewRate() const { return FPreviewRate; }
  void SetPreviewRate(int Ms);
  bool FitFreeze() const { return FFitFreeze; }
  void SetFitFreeze(bool v) { FFitFreeze = v; }
  bool Frozen() const { return FFrozen; }
  void SetFreeze(bool Value);
  void Freeze() { SetFreeze(true); }
  void UnFreeze() { SetFreeze(false); }

  TVideoFrameEvent OnVideoFrame() const { return FOnVideoFrame; }
  void SetOnVideoFrame(TVideoFrameEvent E);
  TVideoFrameRawEvent OnVideoFrameRaw() const { return FOnVideoFrameRaw; }
  void SetOnVideoFrameRaw(TVideoFrameRawEvent E);
  TVXJobEvent OnJob;
  bool FrameCallbackOn() const { return FCallbackOn; }

  void SetScrollBars(TScrollStyle Value) override;
  void Select(int X1, int Y1, int X2, int Y2) override;

  // The requested capture format (size, depth, rate), sent to the driver at
  // the next connection (and at once when connected). 0 keeps the driver's.
  const capture::TCaptureFormat& RequestedFormat() const { return FRequested; }
  void SetRequestedFormat(const capture::TCaptureFormat& F);
  // The driver's current format as the format block holds it.
  capture::TCaptureFormat VideoFormat() const { return FFormat; }
  // The sizes, depths and rates the driver offers (connecting if needed).
  std::vector<capture::TCaptureMode> VideoModes();

  void DriverConnect();
  bool DriverConnectNE();
  void DriverDisconnect();
  bool Connected() const { return FConnected; }
  bool HasDlgVideoSource() { return GetCaps().HasDlgVideoSource; }
  bool HasDlgVideoFormat() { return GetCaps().HasDlgVideoFormat; }
  bool HasDlgVideoDisplay() { return GetCaps().HasDlgVideoDisplay; }
  bool HasOverlay() { return GetCaps().HasOverlay; }
  bool DoConfigureSource() { return Configure(vdSource); }
  bool DoConfigureFormat() { return Configure(vdFormat); }
  bool DoConfigureDisplay() { return Configure(vdDisplay); }
  bool DoConfigureCompression() { return Configure(vdCompression); }
  TRect GetVideoSize();

  const std::string& CaptureFile() const { return FCaptureFile; }
  void SetCaptureFile(const std::string& F) { FCaptureFile = F; }
  int RecordFrameRate() const { return FRecordFrameRate; }
  void SetRecordFrameRate(int Fps) { FRecordFrameRate = Fps; }
  bool RecordAudio() const { return FRecordAudio; }
  void SetRecordAudio(bool v) { FRecordAudio = v; }
  bool RecordYield() const { return FRecordYield; }
  void SetRecordYield(bool v) { FRecordYield = v; }
  // Frames after which a recording stops by itself (0: until StopRecord).
  int RecordFrameLimit() const { return FRecordFrameLimit; }
  void SetRecordFrameLimit(int n) { FRecordFrameLimit = n < 0 ? 0 : n; }
  const avi::TAviCompressOptions& RecordCompressor() const { return FCompressor; }
  void SetRecordCompressor(const avi::TAviCompressOptions& O) { FCompressor = O; }
  bool Recording() const { return FRecording; }
  void StartRecord();
  void StopRecord();
  // The settings of the last StartRecord, and the frames it wrote.
  const TCaptureParms& SequenceSettings() const { return FParms; }
  int RecordedFrames() const { return FRecordedFrames; }
  // Why the last recording wrote fewer frames than asked (empty: no failure).
  const std::string& RecordError() const { return FRecordError; }

  std::vector<std::string>& VideoSourceList() { return FVideoSourceList; }
  void FillDrivers();
  void DecompRawFrame(TBitmap* Bitmap, const void* Data);
  void DoJob(TVXJob Job, int Per) {
    if (OnJob) OnJob(this, Job, Per);
  }

  // Frames the capture thread refused (wrong size, depth or length) and
  // frames that reached the view, since the last connection.
  uint64_t FramesDropped() const;
  uint64_t FramesReceived() const { return FReceived; }
  TVideoCapWindow* CaptureWindow() const { return FCapWnd; }
  HGLOBAL FormatBlock() const { return FFormatBlock; }

  void Paint() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  // Internal: the capture window hands its messages on.
  void FrameArrived();
  void RecordLimitReached();

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  capture::TCaptureCaps GetCaps();
  bool Configure(TVideoDialogKind Kind);
  void CreateCapWindow();
  void DestroyCapWindow();
  bool OpenDriver();
  void RefreshFormat();
  void SetPreview(bool On);
  void SyncSession();
  void StopSession();
  void FrameCallback(const std::vector<uint8_t>& Data, bool GrabIntoBitmap);
  bool Live() const { return FShowVideo && FConnected && !FFrozen; }

  TVideoCapWindow* FCapWnd = nullptr;
  std::unique_ptr<capture::TCaptureDriver> FDriver;
  std::unique_ptr<capture::TCaptureSession> FSession;
  std::unique_ptr<TVideoFrameHub> FHub;
  bool FConnected = false;
  HGLOBAL FFormatBlock = 0;
  bool FFormatValid = false;
  capture::TCaptureFormat FFormat;     // what the format block says
  capture::TCaptureFormat FRequested{0, 0, 0, 0, 0};
  bool FFrozen = false;
  bool FCallbackOn = false;
  bool FPreview = false;
  bool FShowVideo = false;
  bool FDestroying = false;
  TScrollStyle FSavedScrollBars = ssNone;
  int FVideoSource = 0;
  TVCDisplayMode FDisplayMode = dmPreview;
  int FPreviewRate = 60;
  bool FFitFreeze = true;
  TVideoFrameEvent FOnVideoFrame;
  TVideoFrameRawEvent FOnVideoFrameRaw;
  std::vector<std::string> FVideoSourceList;
  std::string FCaptureFile = "Capture.avi";
  int FRecordFrameRate = 15;
  bool FRecordAudio = false;
  bool FRecordYield = true;
  int FRecordFrameLimit = 0;
  avi::TAviCompressOptions FCompressor;
  bool FRecording = false;
  TCaptureParms FParms;
  std::unique_ptr<avi::TAviWriter> FRecWriter;
  std::unique_ptr<TFileStream> FRecStream;
  std::string FRecordError;
  int FRecordedFrames = 0;
  uint64_t FReceived = 0;
  TDrawDibContext* FDecodeCtx = nullptr;
};

// The child window that shows the live picture, scaled to its size.
class TVideoCapWindow : public TCustomControl {
 public:
  explicit TVideoCapWindow(TVexoraVideoView* View);
  ~TVideoCapWindow() override;
  std::string ClassName() const override { return "TVideoCapWindow"; }
  // The picture shown (format header and pixels), replaced by every frame.
  void ShowFrame(std::vector<uint8_t> Info, std::vector<uint8_t> Data);
  bool HasFrame() const { return !FData.empty(); }
  int FramesShown() const { return FShown; }
  // The view the frame messages go to (the window's user data); nullptr: ignored.
  void SetUserData(TVexoraVideoView* V) { FUser = V; }
  TVexoraVideoView* UserData() const { return FUser; }

 protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;

 private:
  TVexoraVideoView* FView;
  TVexoraVideoView* FUser = nullptr;
  std::vector<uint8_t> FInfo, FData;
  int FShown = 0;
  TDrawDibContext* FCtx = nullptr;
};

// The messages the capture thread posts to the capture window.
constexpr uint32_t wmVideoFrame = wmUser + 0x60;
constexpr uint32_t wmVideoRecordLimit = wmUser + 0x61;

}  // namespace vx
