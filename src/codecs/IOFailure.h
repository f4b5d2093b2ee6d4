// Why the last codec call failed, in a few words for people ("truncated",
// "not a BMP file"). The aborting flag stays the contract; this only adds the
// reason. Codecs set it when they fail; the I/O component clears it before
// every operation.
#pragma once
#include <string>

#include <vexora/foundation/VxDefs.h>

namespace vx {

// Sets the aborting flag and records the reason (the first reason of an
// operation is kept: later ones are consequences).
void VXFail(TProgressRec& Progress, const char* Reason);
void VXSetFailReason(const std::string& Reason);
const std::string& VXLastFailReason();
// Clears the reason and the warnings.
void VXClearFailReason();
// Damage a codec read past without failing (a truncated JPEG decodes with
// the missing part grey): the aborting flag stays clear, the picture counts
// as read, and the caller may tell the user. Kept until the next clear.
void VXAddWarning(const std::string& Warning);
const std::string& VXLastWarning();

}  // namespace vx
