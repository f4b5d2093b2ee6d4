/*
 * Gives the AVI tests two independent sources of truth: what ffmpeg and ffprobe say about a file,
 * and files built byte by byte. The peer side runs a shell command, then parses its text or cuts
 * its raw output into frames. The builder works from the inside out, because a chunk or list
 * writes its size ahead of its data: payloads are finished in their own byte vectors, then wrapped
 * and appended to the parent. File, shell and pixel comparison work is passed on to the shared
 * test support.
 */
#include "AviTestUtil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "support/Shell.h"
#include <vexora/platform/core/ByteOrder.h>
#include "support/TestFiles.h"
#include "support/TestPixels.h"

namespace avt {

const std::string& TempDir() { return vxtest::RunTempDir().Path(); }

std::string TempPath(const std::string& name) { return TempDir() + "/" + name; }

std::string Quote(const std::string& s) { return vxtest::ShellQuote(s); }

std::string Run(const std::string& cmd, int* status) {
  return vxtest::ShellOutput(cmd, status);
}

Bytes ReadFile(const std::string& path) { return vxtest::ReadBytes(path); }
void WriteFile(const std::string& path, const Bytes& b) { vxtest::WriteBytes(path, b); }

std::vector<Bytes> FfmpegFrames(const std::string& file, int w, int h) {
  const std::string raw = file + ".rgb";
  // The passthrough option keeps ffmpeg from repeating or dropping frames to even out the timing,
  // so list positions match the frames in the file. The integer IDCT and the accurate scaler flags
  // pin down how the reference pixels are computed.
  Run("ffmpeg -v error -y -idct int -i " + Quote(file) + " -vsync passthrough -sws_flags accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 " + Quote(raw) +
      " 2>&1");
  Bytes all = ReadFile(raw);
  std::remove(raw.c_str());
  std::vector<Bytes> frames;
  const size_t fs = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  // Only whole frames are taken; a partial one at the end is dropped. A frame size of 0 gives an
  // empty list, as the loop would otherwise never advance. At 64 × 48 each step is 9216 bytes.
  for (size_t at = 0; fs && at + fs <= all.size(); at += fs) frames.emplace_back(all.begin() + at, all.begin() + at + fs);
  return frames;
}

Probe FfProbe(const std::string& file) {
  Probe p;
  // Counting frames makes ffprobe read the stream through instead of trusting the header's count.
  // The output format leaves plain key=value lines without section marks.
  const std::string out =
      Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
          "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of default=nw=1 " +
          Quote(file) + " 2>/dev/null");
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    // A last line without a newline ends at the end of the text; the next position then lies past
    // it and the loop stops.
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(at, nl - at);
    at = nl + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "codec_name") p.codec = v;
    if (k == "width") p.width = std::atoi(v.c_str());
    if (k == "height") p.height = std::atoi(v.c_str());
    // A key that ffprobe doesn't print leaves its field at the default, so frames stays -1 and
    // can't pass for an empty video.
    if (k == "nb_read_frames") p.frames = std::atol(v.c_str());
    if (k == "r_frame_rate") p.rate = v;
  }
  return p;
}

int MaxDiff(vx::TBitmap& b, const Bytes& rgb) { return vxtest::MaxDiff(b, rgb); }

void Put16(Bytes& b, uint32_t v) { vx::PutLE16(b, v); }
void Put32(Bytes& b, uint32_t v) { vx::PutLE32(b, v); }
void Fcc(Bytes& b, const char* f) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(f[k]));
}
void Chunk(Bytes& b, const char* id, const Bytes& data) {
  Fcc(b, id);
  // The size counts the data without the pad byte: 5 bytes of data store a size of 5 but take 14
  // bytes with id, size and pad.
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
}
void List(Bytes& b, const char* type, const Bytes& children) {
  Fcc(b, "LIST");
  // The extra 4 is the type word, which belongs to the list's content.
  Put32(b, static_cast<uint32_t>(children.size() + 4));
  Fcc(b, type);
  b.insert(b.end(), children.begin(), children.end());
}

// The size, compression and colour fields are written as given, so tests can also ask for
// impossible formats. The image size is left at 0.
Bytes DibHeader(int w, int h, int bits, uint32_t comp, uint32_t clrUsed) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, comp);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, clrUsed);
  Put32(b, 0);
  return b;
}

Bytes MakeAvi(const Bytes& strf, const std::vector<Bytes>& frames, uint32_t rate, uint32_t scale, int w, int h,
              uint32_t usecPerFrame, const char* handler, bool withIdx1, const std::vector<bool>& keys,
              const std::vector<std::string>& ids) {
  Bytes avih;
  Put32(avih, usecPerFrame);
  for (int k = 0; k < 3; ++k) Put32(avih, 0);
  Put32(avih, static_cast<uint32_t>(frames.size()));
  Put32(avih, 0);
  Put32(avih, 1);
  Put32(avih, 0);
  Put32(avih, static_cast<uint32_t>(w));
  Put32(avih, static_cast<uint32_t>(h));
  for (int k = 0; k < 4; ++k) Put32(avih, 0);
  Bytes strh;
  Fcc(strh, "vids");
  Fcc(strh, handler);
  for (int k = 0; k < 3; ++k) Put32(strh, 0);
  // Scale comes before rate in the stream header; frames per second are rate / scale.
  Put32(strh, scale);
  Put32(strh, rate);
  Put32(strh, 0);
  Put32(strh, static_cast<uint32_t>(frames.size()));
  for (int k = 0; k < 3; ++k) Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put16(strh, static_cast<uint32_t>(w));
  Put16(strh, static_cast<uint32_t>(h));
  Bytes strl;
  Chunk(strl, "strh", strh);
  Chunk(strl, "strf", strf);
  Bytes hdrl;
  Chunk(hdrl, "avih", avih);
  List(hdrl, "strl", strl);
  Bytes movi, idx1;
  for (size_t k = 0; k < frames.size(); ++k) {
    const Bytes& f = frames[k];
    // Both ids and keys may be shorter than frames: the rest get "00dc" and the key frame flag
    // 0x10.
    const char* id = k < ids.size() ? ids[k].c_str() : "00dc";
    Fcc(idx1, id);
    Put32(idx1, k < keys.size() && !keys[k] ? 0 : 0x10);
    // Offsets count from the "movi" type word, hence the 4, and must be taken before the chunk is
    // appended. With 96-byte frames the entries read 4, 108, 212.
    Put32(idx1, static_cast<uint32_t>(movi.size() + 4));
    Put32(idx1, static_cast<uint32_t>(f.size()));
    Chunk(movi, id, f);
  }
  Bytes body;
  Fcc(body, "AVI ");
  List(body, "hdrl", hdrl);
  List(body, "movi", movi);
  if (withIdx1) Chunk(body, "idx1", idx1);
  Bytes file;
  Fcc(file, "RIFF");
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace avt
