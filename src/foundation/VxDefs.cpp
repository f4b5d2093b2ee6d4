/*
 * Sets the screen globals, three from ScreenInfo during static initialization.
 */
#include <vexora/foundation/VxDefs.h>

namespace vx {

int gSystemColors = ScreenInfo().ColorDepth;
int gAnimDim = 7;
int gSystemDPIX = ScreenInfo().DpiX;
int gSystemDPIY = ScreenInfo().DpiY;

}  // namespace vx
