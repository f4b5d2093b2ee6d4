/*
 * Has ffmpeg write raw frames to its standard output and cuts that run of bytes into frames of
 * equal size. Raw video carries no header, so the total length is what shows that size and count
 * came out as asked.
 */
#include "support/LavfiFrames.h"

#include <cstddef>

#include "support/Shell.h"

namespace vxtest {

std::vector<std::vector<uint8_t>> LavfiFrames(const std::string& Source, int W, int H, int Rate, int Count, int Bits,
                                              const std::string& Options) {
  std::string graph = Source + "=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=" +
                      std::to_string(Rate) + "/1" + (Options.empty() ? "" : ":" + Options);
  std::string cmd = "ffmpeg -v error -f lavfi -i " + ShellQuote(graph) + " -frames:v " + std::to_string(Count) +
                    " -sws_flags bicubic+accurate_rnd+bitexact -pix_fmt " + (Bits == 1 ? "monob" : "bgr24") +
                    " -f rawvideo -";
  int st = 0;
  std::string raw = ShellOutput(cmd, &st);
  // A row of 10 pixels takes 2 bytes at 1 bit, rounded up, and 30 bytes at 24.
  size_t row = Bits == 1 ? (static_cast<size_t>(W) + 7) / 8 : static_cast<size_t>(W) * 3;
  size_t frame = row * static_cast<size_t>(H);
  std::vector<std::vector<uint8_t>> out;
  // A short run gives no frames at all, not the part that arrived.
  if (ExitCodeOf(st) != 0 || raw.size() != frame * static_cast<size_t>(Count)) return out;
  for (int k = 0; k < Count; ++k)
    out.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(frame * k), raw.begin() + static_cast<std::ptrdiff_t>(frame * (k + 1)));
  return out;
}

}  // namespace vxtest
