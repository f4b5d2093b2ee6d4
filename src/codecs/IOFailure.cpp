/*
 * Keeps one failure reason and one warning per thread; the first non-empty text of each stays
 * until the clear, so a codec's report must be read on the thread that ran it.
 */
#include <vexora/codecs/IOFailure.h>

namespace vx {

namespace {
thread_local std::string gReason;
thread_local std::string gWarning;
}

void VXSetFailReason(const std::string& Reason) {
  if (gReason.empty()) gReason = Reason;
}
void VXFail(TProgressRec& Progress, const char* Reason) {
  VXSetFailReason(Reason);
  Progress.Fail();
}
const std::string& VXLastFailReason() { return gReason; }
void VXClearFailReason() {
  gReason.clear();
  gWarning.clear();
}
void VXAddWarning(const std::string& Warning) {
  if (gWarning.empty()) gWarning = Warning;
}
const std::string& VXLastWarning() { return gWarning; }

}  // namespace vx
