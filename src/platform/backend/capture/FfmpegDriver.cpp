/*
 * Reads V4L2 cameras and a fixed set of lavfi sources through FFmpeg and turns each decoded
 * picture into the capture layer's bottom-up layout. Opening builds the demuxer, decoder and
 * buffers and settles the negotiated format; reading pulls packets through the decoder until a
 * picture comes out, then converts it. Requested and negotiated formats are kept apart, so a
 * reconnect can start from the request. The source text is checked before a driver is made, and a
 * static initialiser installs the whole as the provider behind the driver list.
 */
#include <vexora/platform/backend/capture/FfmpegDriver.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vx::capture {

namespace {

// Both calls change process-wide FFmpeg state, so they run once however many drivers are opened.
// The log level silences FFmpeg for the whole process; errors reach the caller through LastError.
void RegisterDevicesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    avdevice_register_all();
    av_log_set_level(AV_LOG_QUIET);
  });
}

std::string AvError(int e) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(e, buf, sizeof buf);
  return buf;
}

// The card name and driver version of a V4L2 node that captures video.
bool QueryCamera(const std::string& Path, std::string& Card, std::string& Version) {
  int fd = ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability cap{};
  bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  ::close(fd);
  if (!ok) return false;
  // One physical device may have several nodes. Its capabilities field covers them all, while
  // device_caps describes just the node opened, so it is preferred when present; otherwise a
  // metadata node would pass for a camera.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
  // The fields are fixed arrays that the driver may fill to the end.
  Card.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  if (Card.size() > 80) Card.resize(80);
  // The version is packed one byte per part: 0x060502 becomes "V4L2 6.5.2".
  Version = "V4L2 " + std::to_string((cap.version >> 16) & 0xFF) + "." + std::to_string((cap.version >> 8) & 0xFF) +
            "." + std::to_string(cap.version & 0xFF);
  return true;
}

// Owns every FFmpeg object it points to. Open and ReadFrame belong to one thread at a time; the
// interrupt flag is the part meant to be touched from another.
class TFfmpegDriver final : public TCaptureDriver {
 public:
  TFfmpegDriver(std::string InputFormat, std::string Source, std::string Options)
      : FInput(std::move(InputFormat)), FSource(std::move(Source)), FOptions(std::move(Options)) {
    FWanted.Width = 640;
    FWanted.Height = 480;
    FWanted.RateNum = 30;
  }
  ~TFfmpegDriver() override { Close(); }

  bool Open() override {
    // Open also serves as reconnect, so whatever an earlier connection left is released first.
    Close();
    RegisterDevicesOnce();
    const AVInputFormat* ifmt = av_find_input_format(FInput.c_str());
    if (!ifmt) return Fail("FFmpeg has no " + FInput + " input");
    FInterrupted = false;
    FCtx = avformat_alloc_context();
    if (!FCtx) return Fail("out of memory");
    // Installed before the input is opened, so that an interrupt can also end a blocked open.
    FCtx->interrupt_callback.callback = &TFfmpegDriver::InterruptCb;
    FCtx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    std::string url;
    std::string size = std::to_string(FWanted.Width) + "x" + std::to_string(FWanted.Height);
    std::string rate = std::to_string(FWanted.RateNum) + "/" + std::to_string(FWanted.RateDen);
    if (FInput == "lavfi") {
      // The size and rate become filter arguments: "testsrc=size=640x480:rate=30/1". Options
      // follow after another colon.
      url = FSource + "=size=" + size + ":rate=" + rate;
      if (!FOptions.empty()) url += ":" + FOptions;
    } else {
      url = FSource;
      av_dict_set(&opts, "video_size", size.c_str(), 0);
      av_dict_set(&opts, "framerate", rate.c_str(), 0);
    }
    int e = avformat_open_input(&FCtx, url.c_str(), ifmt, &opts);
    // Opening takes the entries it understands out of the dictionary and leaves the others, so
    // what remains must be freed on success and failure alike.
    av_dict_free(&opts);
    if (e < 0) {
      FCtx = nullptr;  // freed by avformat_open_input
      return Fail("cannot open " + url + ": " + AvError(e));
    }
    e = av_find_best_stream(FCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // From here on the input is open, so failures go through CloseFail to release what has been
    // built.
    if (e < 0) return CloseFail("no video stream in " + url);
    FStream = e;
    AVStream* st = FCtx->streams[FStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return CloseFail("no decoder for the stream");
    FDec = avcodec_alloc_context3(codec);
    if (!FDec || avcodec_parameters_to_context(FDec, st->codecpar) < 0 || avcodec_open2(FDec, codec, nullptr) < 0)
      return CloseFail("cannot open the decoder");
    FPkt = av_packet_alloc();
    FFrame = av_frame_alloc();
    if (!FPkt || !FFrame) return CloseFail("out of memory");
    // The size the device settled on is the one frames must have.
    FFormat.Width = st->codecpar->width;
    FFormat.Height = st->codecpar->height;
    FFormat.BitCount = FWanted.BitCount;
    // Prefers the average rate, then the stream's base rate, then the requested one, because a
    // device may leave either of the first two unset.
    AVRational r = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (r.num > 0 && r.den > 0) {
      FFormat.RateNum = r.num;
      FFormat.RateDen = r.den;
    } else {
      FFormat.RateNum = FWanted.RateNum;
      FFormat.RateDen = FWanted.RateDen;
    }
    if (!FFormat.Valid()) return CloseFail("the device reports an unusable frame size");
    // Set last, so that Format reports the negotiated values only once they are complete and
    // checked.
    FOpen = true;
    return true;
  }

  // Copes with a half-built connection and with repeated calls: the FFmpeg free functions accept
  // null pointers and reset them.
  void Close() override {
    FOpen = false;
    if (FSws) sws_freeContext(FSws);
    FSws = nullptr;
    av_frame_free(&FFrame);
    av_packet_free(&FPkt);
    avcodec_free_context(&FDec);
    if (FCtx) avformat_close_input(&FCtx);
    FCtx = nullptr;
  }

  bool IsOpen() const override { return FOpen; }
  TCaptureFormat Format() const override { return FOpen ? FFormat : FWanted; }

  // Merges the wanted fields into the last request, not into the negotiated format. With 640x480
  // requested, a width of 320 and a height of 0 ask for 320x480. While closed, the result is just
  // remembered for the next Open.
  bool SetFormat(const TCaptureFormat& W) override {
    TCaptureFormat next = FWanted;
    if (W.Width > 0) next.Width = W.Width;
    if (W.Height > 0) next.Height = W.Height;
    if (W.BitCount != 0) next.BitCount = W.BitCount;
    if (W.RateNum > 0 && W.RateDen > 0) {
      next.RateNum = W.RateNum;
      next.RateDen = W.RateDen;
    }
    // Checked before anything is changed, so an unusable request leaves a running connection
    // alone.
    if (!next.Valid()) return false;
    TCaptureFormat old = FWanted;
    FWanted = next;
    if (!FOpen) return true;
    if (Open()) return true;
    // Reconnects with the old request. If that works, LastError still tells why the new format
    // failed; if it fails too, the driver stays closed.
    FWanted = old;
    Open();
    return false;
  }

  std::vector<TCaptureMode> Modes() const override {
    std::vector<TCaptureMode> m;
    if (FInput == "lavfi") {
      for (auto [w, h] : {std::pair{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1280, 720}})
        m.push_back(TCaptureMode{w, h, {24, 1}, {15, 25, 30}});
    } else if (FOpen) {
      // A camera lists just its current size, and only while open. The rate is a whole number, so
      // 30000/1001 shows as 29.
      m.push_back(TCaptureMode{FFormat.Width, FFormat.Height, {24, 1},
                               {FFormat.RateDen > 0 ? FFormat.RateNum / FFormat.RateDen : 0}});
    }
    return m;
  }

  bool ReadFrame(TRawFrame& Out) override {
    if (!FOpen) return Fail("not connected");
    for (;;) {
      // The decoder is asked before a packet is read because one packet may yield several
      // pictures. EAGAIN means that it needs more input.
      int e = avcodec_receive_frame(FDec, FFrame);
      if (e == 0) {
        bool ok = Convert(Out);
        av_frame_unref(FFrame);
        return ok;
      }
      if (e != AVERROR(EAGAIN)) return Fail("decoding: " + AvError(e));
      e = av_read_frame(FCtx, FPkt);
      if (e < 0) return Fail(e == AVERROR_EOF ? "end of the source" : "reading: " + AvError(e));
      if (FPkt->stream_index == FStream) {
        e = avcodec_send_packet(FDec, FPkt);
        // The decoder keeps its own reference, so the packet is released before the result is
        // looked at, which covers the error path too.
        av_packet_unref(FPkt);
        // A damaged packet of a camera is skipped; the next one may decode.
        if (e < 0 && e != AVERROR(EAGAIN) && e != AVERROR_INVALIDDATA) return Fail("decoding: " + AvError(e));
      } else {
        av_packet_unref(FPkt);
      }
    }
  }

  bool Live() const override { return FInput != "lavfi"; }
  // Only sets a flag. FFmpeg polls it through InterruptCb during blocking input, and a non-zero
  // answer aborts the operation.
  void Interrupt() override { FInterrupted = true; }
  void ClearInterrupt() override { FInterrupted = false; }
  std::string LastError() const override { return FError; }

 private:
  static int InterruptCb(void* Opaque) { return static_cast<TFfmpegDriver*>(Opaque)->FInterrupted.load() ? 1 : 0; }

  bool Fail(const std::string& Why) {
    FError = Why;
    return false;
  }
  bool CloseFail(const std::string& Why) {
    Close();
    return Fail(Why);
  }

  // The decoded frame in the negotiated layout. A frame of another size is
  // handed on as it is described, without pixels: the session drops it.
  bool Convert(TRawFrame& Out) {
    Out.Width = FFrame->width;
    Out.Height = FFrame->height;
    Out.BitCount = FFormat.BitCount;
    if (FFrame->width != FFormat.Width || FFrame->height != FFormat.Height || FFrame->format < 0) {
      Out.Data.clear();
      return true;
    }
    // In MONOBLACK a 1 bit is white and the most significant bit comes first, as the capture
    // layer's 1-bit layout demands.
    AVPixelFormat dst = FFormat.BitCount == 1 ? AV_PIX_FMT_MONOBLACK : AV_PIX_FMT_BGR24;
    // Returns the same context while the parameters are unchanged, otherwise frees it and makes a
    // new one, so the result must replace the old pointer.
    FSws = sws_getCachedContext(FSws, FFrame->width, FFrame->height, static_cast<AVPixelFormat>(FFrame->format),
                                FFormat.Width, FFormat.Height, dst, FfmpegScaleFlags(), nullptr, nullptr, nullptr);
    if (!FSws) return Fail("no conversion from the device's pixel format");
    size_t row = FFormat.RowBytes();
    Out.Data.assign(FFormat.FrameBytes(), 0);
    // Bottom row first: start at the last row and step backwards.
    uint8_t* planes[4] = {Out.Data.data() + row * static_cast<size_t>(FFormat.Height - 1), nullptr, nullptr, nullptr};
    // The negative stride makes swscale write upwards. For 640x480 at 24 bits a row is 1920 bytes,
    // the first output row lands at offset 919680, and each next one 1920 bytes lower.
    int strides[4] = {-static_cast<int>(row), 0, 0, 0};
    int h = sws_scale(FSws, FFrame->data, FFrame->linesize, 0, FFrame->height, planes, strides);
    if (h != FFormat.Height) return Fail("conversion failed");
    return true;
  }

  std::string FInput, FSource, FOptions;
  // FWanted is the request and outlives a connection; FFormat counts only while FOpen is true.
  TCaptureFormat FWanted, FFormat;
  std::string FError;
  std::atomic<bool> FInterrupted{false};
  bool FOpen = false;
  AVFormatContext* FCtx = nullptr;
  AVCodecContext* FDec = nullptr;
  AVPacket* FPkt = nullptr;
  AVFrame* FFrame = nullptr;
  SwsContext* FSws = nullptr;
  int FStream = -1;
};

// Serves both as the list shown and as the names accepted by CreateFfmpegDriver.
const char* const kSynthetic[] = {"testsrc", "smptebars", "color"};

}  // namespace

// The accurate rounding and bit-exact flags keep the output repeatable, so a change here changes
// the pixels a peer must reproduce.
int FfmpegScaleFlags() { return SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT; }

std::vector<TDriverInfo> FfmpegDrivers() {
  std::vector<TDriverInfo> out;
  for (int i = 0; i < 10; ++i) {
    std::string path = "/dev/video" + std::to_string(i), card, version;
    if (!QueryCamera(path, card, version)) continue;
    // Two cameras of the same model share a card name; the path in the version text tells them
    // apart.
    out.push_back(TDriverInfo{card.empty() ? path : card, version + " (" + path + ")",
                              [path] { return CreateFfmpegDriver(path); }});
  }
  unsigned v = avdevice_version();
  std::string ver = "lavfi " + std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) + "." +
                    std::to_string(AV_VERSION_MICRO(v));
  for (const char* s : kSynthetic) {
    std::string source = std::string("lavfi:") + s;
    out.push_back(TDriverInfo{s, ver, [source] { return CreateFfmpegDriver(source); }});
  }
  return out;
}

std::unique_ptr<TCaptureDriver> CreateFfmpegDriver(const std::string& Source) {
  if (Source.rfind("lavfi:", 0) == 0) {
    // "lavfi:color:c=red" splits at the first colon after the prefix into the name "color" and the
    // options "c=red".
    std::string rest = Source.substr(6), name = rest, options;
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
      name = rest.substr(0, colon);
      options = rest.substr(colon + 1);
    }
    bool known = false;
    for (const char* s : kSynthetic) known = known || name == s;
    // Only the named sources, and options of plain words: the text becomes
    // part of a filter graph, which must not grow filters of the caller's.
    for (char c : options)
      if (!(isalnum(static_cast<unsigned char>(c)) || c == '=' || c == ':' || c == '.' || c == '#')) known = false;
    if (!known) return nullptr;
    return std::make_unique<TFfmpegDriver>("lavfi", name, options);
  }
  // The prefix is 10 characters long, so one to three digits are accepted: "/dev/video7" passes
  // and "/dev/video1234" does not. The node need not exist yet; that shows when the driver is
  // opened.
  if (Source.rfind("/dev/video", 0) == 0 && Source.size() > 10 && Source.size() <= 13 &&
      Source.find_first_not_of("0123456789", 10) == std::string::npos)
    return std::make_unique<TFfmpegDriver>("v4l2", Source, "");
  return nullptr;
}

namespace {
const TDriverProvider kFfmpegProvider = {FfmpegDrivers, CreateFfmpegDriver};
// The comma expression runs the installation during static initialisation. The provider table is
// declared above it and must live as long as the program, since only its address is stored.
const bool kInstalled = (InstallDriverProvider(&kFfmpegProvider), true);
}  // namespace

}  // namespace vx::capture

// Linking this component installs the FFmpeg drivers; the CMake package and
// the pkg-config file name this symbol as undefined so that a static link
// pulls the component in.
extern "C" {
// C linkage keeps the name unmangled for the linker option, and the visibility attribute exports
// it even from a build that hides symbols by default.
__attribute__((visibility("default"))) int vx_capture_ffmpeg_anchor = 0;
}
