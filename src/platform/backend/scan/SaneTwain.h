// SANE presented as a source manager: each SANE device is a source. Product
// names come from the device's vendor and model (with the device name when
// two devices share them); resolution, pixel type and depth, scan area and
// document feeder map to the capabilities; memory transfers are strips of
// sane_read, native transfers a packed device-independent bitmap; a cancel
// is sane_cancel. 1-bit data is delivered with 1 = white.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <vexora/platform/backend/scan/TwainProtocol.h>

namespace vx {

// Whether libsane is installed.
bool SaneAvailable();
TW_UINT16 SaneDSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                        TW_MEMREF pData);

// Device options without a capability (a backend's own settings), applied
// by name when a source opens, after those from VX_SANE_OPTIONS
// ("name=value;name=value"). Values are given as text: numbers for numeric
// options, yes/no for switches.
void VXSaneSetExtraOptions(const std::vector<std::pair<std::string, std::string>>& Options);

}  // namespace vx
