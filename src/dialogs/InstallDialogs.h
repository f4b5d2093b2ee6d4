// Puts the forms of this layer behind the hooks the components call
// (the save-parameters form of both I/O components, the processing
// preview form). Call once at start-up; calling again changes nothing.
#pragma once

namespace vx {

void VXInstallDialogs();

}  // namespace vx
