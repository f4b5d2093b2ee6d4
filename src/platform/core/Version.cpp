/*
 * Hands out the library version as the constant text VX_VERSION_STRING.
 */
#include <vexora/Version.h>

namespace vx {

const char* VXVersion() { return VX_VERSION_STRING; }

}  // namespace vx
