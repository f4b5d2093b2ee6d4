// Capture drivers over FFmpeg's device and format libraries: V4L2 cameras
// and the synthetic lavfi sources, decoded and converted with swscale into
// the two frame layouts of the capture layer.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/backend/capture/CaptureDriver.h>

namespace vx::capture {

// The cameras present (up to ten /dev/video nodes that capture video) and
// the three synthetic sources.
std::vector<TDriverInfo> FfmpegDrivers();
// "/dev/videoN" or "lavfi:NAME[:OPTIONS]"; nullptr for anything else.
std::unique_ptr<TCaptureDriver> CreateFfmpegDriver(const std::string& Source);
// The swscale flags every conversion uses; a peer reproduces a frame with
// the same flags.
int FfmpegScaleFlags();

}  // namespace vx::capture
