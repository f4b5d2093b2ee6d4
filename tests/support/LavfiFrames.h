// Frames of FFmpeg's synthetic sources as the ffmpeg program itself makes
// them, converted with the same scaler settings as the capture layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

// Frames 0 … Count − 1 of "lavfi SOURCE=size=WxH:rate=R[:OPTIONS]" as
// rows top first: blue-green-red bytes (Bits 24) or packed bits, 1 = white
// (Bits 1), without padding. Empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> LavfiFrames(const std::string& Source, int W, int H, int Rate, int Count,
                                              int Bits = 24, const std::string& Options = "");

}  // namespace vxtest
