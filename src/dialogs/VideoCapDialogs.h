// The video view's configuration forms: the video format (size, depth,
// rate from what the driver offers) and the recording compressor. The
// source and display forms belong to drivers that have such settings; the
// drivers here have none, so those two still report false.
#pragma once
#include <vexora/views/VexoraVideoView.h>

namespace vx {

// Makes DoConfigureFormat and DoConfigureCompression show the forms below.
void InstallVideoCapDialogs();

// True when the user pressed OK; the choice is then applied to the view
// (the format is requested from the driver, the compressor kept for the
// next recording).
bool ShowVideoFormatForm(TVexoraVideoView* View);
bool ShowVideoCompressionForm(TVexoraVideoView* View);

}  // namespace vx
