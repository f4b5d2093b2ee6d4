// Scanning for the multi-image I/O component: the hook functions that run
// the multi-page acquisition (io/Twain.h) into a TVXMultiPageSink, and their
// installation. Until installed, TVexoraMIO's Acquire and
// SelectAcquireSource report scanning as unsupported.
#pragma once
#include <vexora/io/Twain.h>
#include <vexora/multi/VexoraMIO.h>

namespace vx {

// Sets vxgMIOAcquireHook and vxgMIOSelectSourceHook to the functions below.
void VXInstallMIOScanning();
// The scanner parameters the multi-image I/O components use (one set for
// all of them; the component has none of its own yet).
TVXTWainParams& VXMIOTWainParams();
// Every page the selected source delivers becomes one picture: the sink's
// record for it is filled with the page's size, depth and resolution.
bool VXMIOAcquire(TVexoraMIO* Sender, TVXMultiPageSink& Sink, TProgressRec& Progress);
// The source manager's selection dialog; the choice is selected in VXMIOTWainParams.
bool VXMIOSelectSource(TVexoraMIO* Sender);

}  // namespace vx
