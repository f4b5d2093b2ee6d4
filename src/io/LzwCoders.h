// One call that assigns the built-in GIF and TIFF LZW coders to the four
// global hooks. Applications call it at start-up; the vexora tool and the
// tests call it too.
#pragma once

namespace vx {
void VXInstallLzwCoders();
// Empties the four global hooks again.
void VXRemoveLzwCoders();
}  // namespace vx
