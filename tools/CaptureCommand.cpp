// vexora capture: records frames from a camera or a synthetic source into
// an AVI file, or grabs one frame into a picture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/Commands.h"
#include "tools/ToolSupport.h"
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/backend/capture/CaptureDriver.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraVideoView.h>

namespace vx::tool {

namespace {

void CaptureUsage(FILE* f) {
  std::fprintf(f,
               "usage: vexora capture [--device DEV | --test] [--size WxH] [--rate N] [--frames N | --seconds S]\n"
               "                      [--codec uncompressed|rle8|mjpg] [--bits 24|1] OUT.avi|OUT.png\n"
               "  DEV: /dev/videoN (default /dev/video0) or lavfi:testsrc, lavfi:smptebars, lavfi:color;\n"
               "  --test takes FFmpeg's test pattern. A picture OUT grabs one frame (any written format);\n"
               "  an .avi records N frames (default 100) at the rate (default 30).\n");
}

// Refuses anything but a whole decimal number in the range Lo to Hi. Text too large for a long
// makes strtol return its limit, which the range test then rejects, so errno need not be looked
// at.
int WholeNumber(const std::string& Opt, const std::string& Text, int Lo, int Hi) {
  char* end = nullptr;
  long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end || v < Lo || v > Hi)
    throw UsageError{Opt + " must be a whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi)};
  return static_cast<int>(v);
}

}  // namespace

int CaptureMain(int argc, char** argv) {
  std::string device = "/dev/video0", out;
  int w = 0, h = 0, rate = 30, frames = 0, bits = 24;
  double seconds = 0;
  avi::TAviCompressOptions codec;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves the loop index past it, so the value is not
    // read again as an option or as OUT.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " needs a value"};
      return argv[++i];
    };
    if (a == "--device") {
      device = value();
    } else if (a == "--test") {
      device = "lavfi:testsrc";
    } else if (a == "--size") {
      if (std::sscanf(value().c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        throw UsageError{"--size must be WxH, 1 to 16384 each"};
    } else if (a == "--rate") {
      rate = WholeNumber(a, value(), 1, 1000);
    } else if (a == "--frames") {
      frames = WholeNumber(a, value(), 1, 10000000);
    } else if (a == "--seconds") {
      std::string t = value();
      char* end = nullptr;
      seconds = std::strtod(t.c_str(), &end);
      // Written as a negated comparison so that NaN, which strtod accepts, is refused too;
      // infinity fails the upper limit of one day.
      if (t.empty() || *end || !(seconds > 0) || seconds > 86400) throw UsageError{"--seconds must be above 0"};
    } else if (a == "--bits") {
      bits = WholeNumber(a, value(), 1, 24);
      if (bits != 1 && bits != 24) throw UsageError{"--bits must be 24 or 1"};
    } else if (a == "--codec") {
      std::string c = value();
      if (c == "uncompressed") codec.Compressor = avi::acUncompressed;
      else if (c == "rle8") codec.Compressor = avi::acRLE8;
      else if (c == "mjpg") codec.Compressor = avi::acMJPG;
      else throw UsageError{"--codec must be uncompressed, rle8 or mjpg"};
    } else if (a == "--help" || a == "-h") {
      CaptureUsage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (out.empty()) {
      out = a;
    } else {
      throw UsageError{"only one OUT file"};
    }
  }
  if (out.empty()) throw UsageError{"no OUT file given"};
  if (frames && seconds > 0) throw UsageError{"--frames and --seconds exclude each other"};
  // Rounds to the nearest frame and keeps at least one: 2.5 seconds at 30 gives 75, and 0.01
  // seconds at 30 gives 0.8 and so 1. The largest product, 86400 times 1000, still fits an int.
  if (seconds > 0) frames = std::max(1, static_cast<int>(seconds * rate + 0.5));
  if (!frames) frames = 100;
  // The extension of OUT alone chooses between recording a video and grabbing a picture.
  bool movie = LowerExtension(out) == ".avi";

  // This driver is made only to find out whether the device name is understood. It is let go at
  // once, before the view asks the registered factory for one of its own.
  auto probe = capture::CreateDriverFor(device);
  if (!probe) throw UsageError{"--device must be /dev/videoN or lavfi:testsrc|smptebars|color, got '" + device + "'"};
  probe.reset();
  // Frames from a synthetic source are taken as fast as they are made.
  capture::SetSyntheticPacing(false);
  const std::string name = "vexora capture " + device;
  // The view picks its source from a list of drivers, so the device is registered under a name of
  // its own. The lambda holds a copy of the device string, so the factory does not depend on this
  // function's variable.
  capture::RegisterDriver(capture::TDriverInfo{name, "", [device] { return capture::CreateDriverFor(device); }});
  SelectBackend("headless");
  int status = 0;
  {
    // The view needs a form as its parent even though nothing is seen. The backend is selected
    // above because the form is created on it.
    TForm form;
    form.SetBounds(0, 0, 320, 240);
    form.Show();
    auto* view = new TVexoraVideoView(&form);
    view->SetParent(&form);
    view->SetBounds(0, 0, 320, 240);
    int index = -1;
    // The blank after the name keeps one device from matching another whose name merely begins the
    // same way: a search for "/dev/video1" must not find "/dev/video10".
    for (size_t k = 0; k < view->VideoSourceList().size(); ++k)
      if (view->VideoSourceList()[k].rfind(name + " ", 0) == 0) index = static_cast<int>(k);
    Application().ProcessMessages();
    try {
      if (index < 0) throw TVideoCapException("Unable to open video capture driver");
      view->SetVideoSource(index);
      // Width and height are still 0 here when no --size was given.
      view->SetRequestedFormat(capture::TCaptureFormat{w, h, bits, rate, 1});
      if (movie) {
        view->SetCaptureFile(out);
        view->SetRecordFrameRate(rate);
        view->SetRecordFrameLimit(frames);
        view->SetRecordCompressor(codec);
        view->SetRecordYield(false);
        // File, rate, frame limit and compressor are all set before this call. A failure while
        // recording is read from RecordError afterwards, and the summary line is printed in either
        // case with the frames that were written.
        view->StartRecord();
        if (!view->RecordError().empty()) {
          std::fprintf(stderr, "vexora capture: %s: %s\n", out.c_str(), view->RecordError().c_str());
          status = 1;
        }
        std::printf("%s: %d frames, %dx%d, %d fps, %llu dropped\n", out.c_str(), view->RecordedFrames(),
                    view->VideoFormat().Width, view->VideoFormat().Height, rate,
                    static_cast<unsigned long long>(view->FramesDropped()));
      } else {
        view->SetFitFreeze(false);
        view->SetShowVideo(true);
        // The still frame is read from the view's bitmap after the freeze. An empty bitmap means
        // that no frame arrived, and it is turned into an exception so that nothing is written to
        // OUT.
        view->Freeze();
        if (view->Bitmap()->Empty()) throw TVideoCapException("no frame came from the driver");
        TVexoraIO io;
        io.SetAttachedBitmap(view->Bitmap());
        io.SaveToFile(out);
        if (io.Aborting()) {
          std::fprintf(stderr, "vexora capture: cannot write %s\n", out.c_str());
          status = 1;
        }
      }
    } catch (const Exception& e) {
      std::fprintf(stderr, "vexora capture: %s: %s\n", device.c_str(), e.what());
      status = 1;
    }
    // The view is destroyed before its form, and both are gone before the driver is unregistered
    // below, so nothing is left using the driver at that point.
    delete view;
  }
  capture::UnregisterDriver(name);
  return status;
}

}  // namespace vx::tool
