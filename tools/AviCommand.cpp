// The video side of the vexora tool: describing an AVI, taking one frame
// out of it, and writing the frames of a multi-frame GIF or multi-page TIFF
// (or a single picture) as a video.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <vexora/codecs/IOFailure.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/platform/core/Streams.h>

namespace vx::tool {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// plain char gives for bytes above 127 where it is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns the extension in lower case with its dot, so "A/B.AVI" gives ".avi". A dot before the
// last slash belongs to a directory, so "clips.d/movie" gives an empty string, as does a name with
// no dot.
std::string Extension(const std::string& f) {
  const size_t dot = f.rfind('.');
  const size_t slash = f.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(f.substr(dot));
}

// Returns 1, the exit status for a file that cannot be read or written, so that callers can report
// and leave in one statement.
int Say(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "vexora: %s: %s\n", file.c_str(), why.c_str());
  return 1;
}

// Makes a string fit for a JSON literal: quotes and backslashes get a backslash, and control
// characters are dropped rather than escaped. The loop variable is unsigned so that UTF-8 bytes
// are not taken for values below 0x20.
std::string Esc(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    if (c < 0x20) continue;
    r += static_cast<char>(c);
  }
  return r;
}

}  // namespace

bool AviIsVideoName(const std::string& File) { return Extension(File) == ".avi"; }

// By name, or by content for a file that exists.
bool AviIsVideo(const std::string& File) {
  if (AviIsVideoName(File)) return true;
  // A missing file is simply not a video, so the caller's own check can report it.
  if (!FileExists(File)) return false;
  try {
    TFileStream fs(File, fmOpenRead);
    uint8_t h[12];
    // A RIFF file starts with "RIFF", four bytes of size and then the form type, so bytes 0 to 3
    // and 8 to 11 are compared and the size is passed over. A file shorter than 12 bytes fails the
    // count first.
    return fs.Read(h, 12) == 12 && std::string(reinterpret_cast<char*>(h), 4) == "RIFF" &&
           std::string(reinterpret_cast<char*>(h) + 8, 4) == "AVI ";
  } catch (const std::exception&) {
    return false;
  }
}

// Prints one description and returns the exit status. Prefix and Suffix go around the JSON object
// only; the text form ignores them.
int AviInfo(const std::string& File, bool Json, const char* Prefix, const char* Suffix) {
  avi::TAviReader r;
  try {
    // Opening can fail in two ways, by a false result with the reader's own reason or by an
    // exception, and both end in a message and status 1.
    if (!r.OpenFile(File)) return Say(File, r.LastError());
  } catch (const std::exception&) {
    return Say(File, "cannot open file");
  }
  const auto& i = r.StreamInfo();
  const double fps = static_cast<double>(i.Rate) / static_cast<double>(i.Scale);
  if (Json) {
    std::printf("%s{\"file\": \"%s\", \"format\": \"AVI video\", \"pages\": %d, \"width\": %d, \"height\": %d, "
                "\"bit_count\": %d, \"rate\": \"%u/%u\", \"fps\": %.3f, \"delay_ms\": %d, \"codec\": \"%s\", "
                "\"supported\": %s, \"alpha\": \"none\"}%s\n",
                Prefix, Esc(File).c_str(), r.FrameCount(), r.Width(), r.Height(), r.BitCount(), i.Rate, i.Scale, fps,
                r.FrameDelay(), Esc(r.CodecName()).c_str(), r.CodecSupported() ? "true" : "false", Suffix);
  } else {
    std::printf("%s: AVI video\n", File.c_str());
    std::printf("  frames %d  Width %d  Height %d  BitCount %d\n", r.FrameCount(), r.Width(), r.Height(),
                r.BitCount());
    std::printf("  rate %u/%u (%.3f frames per second, %d ms a frame)%s\n", i.Rate, i.Scale, fps, r.FrameDelay(),
                r.RateMended() ? "  [the file's rate was 0]" : "");
    std::printf("  codec %s%s\n", r.CodecName().c_str(), r.CodecSupported() ? "" : " (not supported)");
  }
  return 0;
}

// Frame Page of the video into Bitmap, with the record filled as the
// multi-image loader fills it.
bool GifIsAnimationName(const std::string& File) { return Extension(File) == ".gif"; }

// A GIF frame as viewers show it: composed over the frames before it.
bool GifLoadComposed(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why) {
  TFileStream fs(File, fmOpenRead);
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int frames = 0;
  // Clears the reason an earlier read may have left, since the failure path below reports the last
  // one recorded.
  VXClearFailReason();
  // A negative page means none was asked for and selects the first frame.
  Params.GIF_ImageIndex = Page < 0 ? 0 : Page;
  if (ReadGifComposedStream(&fs, &Bitmap, frames, Params, pr)) {
    Params.FileType = ioGIF;
    Params.FileName = File;
    return true;
  }
  // The page number is blamed only when the reader counted some frames and the index lies past
  // them. With 5 frames, index 5 gives "no picture 5 in the file"; with none counted, the recorded
  // reason or the general message is used.
  Why = Params.GIF_ImageIndex >= frames && frames > 0
            ? "no picture " + std::to_string(Params.GIF_ImageIndex) + " in the file"
            : (VXLastFailReason().empty() ? "not a readable GIF file" : VXLastFailReason());
  return false;
}

// Decodes one frame and then fills Params from the reader, as a picture loader would. Params is
// reset only after the frame has been decoded, so a failure leaves it as it was and explains
// itself in Why.
bool AviLoadFrame(const std::string& File, int Page, TBitmap& Bitmap, TIOParamsVals& Params, std::string& Why) {
  avi::TAviReader r;
  if (!r.OpenFile(File)) {
    Why = r.LastError();
    return false;
  }
  if (Page < 0) Page = 0;
  if (Page >= r.FrameCount()) {
    Why = "no frame " + std::to_string(Page) + " in the video (it has " + std::to_string(r.FrameCount()) + ")";
    return false;
  }
  if (!r.GetFrameBitmap(Page, &Bitmap)) {
    Why = r.LastError();
    return false;
  }
  const int bits = r.BitCount();
  Params.SetDefaultParams();
  // Bits per pixel become bits per sample: 1, 4 and 8 stay, other depths below 8 become 8, 15
  // becomes 5 for each of three samples, and 16, 24 and 32 are given as 8. Depths up to 8 count as
  // one palette sample.
  Params.BitsPerSample = bits == 1 ? 1 : bits == 4 ? 4 : bits <= 8 ? 8 : bits == 15 ? 5 : 8;
  Params.SamplesPerPixel = bits <= 8 ? 1 : 3;
  Params.Width = Bitmap.Width();
  Params.Height = Bitmap.Height();
  Params.DpiX = gSystemDPIX;
  Params.DpiY = gSystemDPIY;
  // GIF delays count hundredths of a second, so a frame of 40 ms is stored as 4.
  Params.GIF_DelayTime = r.FrameDelay() / 10;
  Params.GIF_ImageIndex = Params.TIFF_ImageIndex = Page;
  Params.FileName = File;
  Params.FileType = 0;
  return true;
}

// Writes the frames of In as the video Out. Settings: AVI_Compressor
// (uncompressed, rle8, mjpg) and JPEG_Quality. Returns the exit status.
int AviWriteVideo(const std::string& In, const std::string& Out, const std::vector<std::string>& Sets) {
  avi::TAviCompressOptions opt;
  for (const std::string& s : Sets) {
    const size_t eq = s.find('=');
    // Without an equals sign the whole text becomes the key and the value stays empty, which no
    // branch below accepts, so the setting is refused.
    const std::string k = s.substr(0, eq), v = eq == std::string::npos ? "" : Lower(s.substr(eq + 1));
    if (k == "AVI_Compressor" && (v == "uncompressed" || v == "rle8" || v == "mjpg")) {
      opt.Compressor = v == "rle8" ? avi::acRLE8 : v == "mjpg" ? avi::acMJPG : avi::acUncompressed;
    } else if (k == "JPEG_Quality" && !v.empty() && v.find_first_not_of("0123456789") == std::string::npos &&
               v.size() <= 3) {
      // At most three digits get this far, so stoi cannot overflow. The number is then clamped: 0
      // becomes 1 and 999 becomes 100.
      opt.Quality = std::max(1, std::min(100, std::stoi(v)));
    } else {
      std::fprintf(stderr, "vexora: --set %s: a video takes AVI_Compressor=uncompressed|rle8|mjpg and JPEG_Quality=N\n",
                   s.c_str());
      return 2;
    }
  }
  if (!FileExists(In)) return Say(In, "cannot open file");
  std::vector<std::unique_ptr<TBitmap>> frames;
  std::vector<int> delays;
  const std::string ext = Extension(In);
  try {
    TFileStream fs(In, fmOpenRead);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    if (ext == ".gif" || ext == ".tif" || ext == ".tiff") {
      const bool gif = ext == ".gif";
      int count = 1, last = 10;
      // GIF frames as they are shown, each composed over the ones before it.
      TIOParamsVals hooks;
      TGifComposer composer(&fs, hooks);
      // The count starts at 1 so that the first pass runs; the decoder then puts in the real
      // number. The second limit ends the loop after 100000 frames whatever the file claims.
      for (int i = 0; i < count && i < 100000; ++i) {
        auto b = std::make_unique<TBitmap>();
        // Each frame gets a fresh record, so a delay read for one frame cannot be mistaken for the
        // next one's.
        TIOParamsVals p;
        p.GIF_ImageIndex = p.TIFF_ImageIndex = i;
        fs.SetPosition(0);
        if (gif)
          composer.Next(b.get(), p, pr, count);
        else
          TIFFReadStream(b.get(), &fs, count, &p, pr, false);
        if (aborting) return Say(In, "frame " + std::to_string(i) + " cannot be read");
        if (b->Empty()) break;
        // A GIF frame without a delay keeps the one before it (10 ms at first).
        if (gif && p.GIF_DelayTime > 0) last = p.GIF_DelayTime * 10;
        delays.push_back(gif ? last : 100);
        frames.push_back(std::move(b));
      }
    } else {
      auto b = std::make_unique<TBitmap>();
      TVexoraIO io;
      io.SetAttachedBitmap(b.get());
      io.LoadFromFile(In);
      if (io.Aborting() || b->Empty()) return Say(In, io.LastError().empty() ? "no picture decoded" : io.LastError());
      frames.push_back(std::move(b));
      delays.push_back(100);
    }
  } catch (const std::exception& e) {
    return Say(In, e.what());
  }
  // Past this check delays[0] exists, because a delay is added together with each frame.
  if (frames.empty()) return Say(In, "no picture decoded");
  std::vector<TBitmap*> ptrs;
  // These are borrowed pointers; the bitmaps stay owned by frames, which must live until the video
  // is saved.
  for (auto& f : frames) ptrs.push_back(f.get());
  avi::TAviFixedOptions chooser(opt);
  std::string why;
  try {
    if (!avi::SaveBitmapsToAvi(Out, ptrs, delays[0], chooser, &why)) {
      return Say(Out, why);
    }
  } catch (const std::exception& e) {
    return Say(Out, e.what());
  }
  return 0;
}

}  // namespace vx::tool
