#include <vexora/codecs/IOFailure.h>

namespace vx {

namespace {
thread_local std::string gReason;
}

void VXSetFailReason(const std::string& Reason) {
  if (gReason.empty()) gReason = Reason;
}
void VXFail(TProgressRec& Progress, const char* Reason) {
  VXSetFailReason(Reason);
  Progress.Fail();
}
const std::string& VXLastFailReason() { return gReason; }
void VXClearFailReason() { gReason.clear(); }

}  // namespace vx
