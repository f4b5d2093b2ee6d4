// Making writes fail on purpose: a file-size limit for this process (writes
// past it fail as on a full disk, in any folder), a small tmpfs where the
// machine lets the tests mount one, and a stream that accepts only so many
// bytes.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/platform/core/Streams.h>

namespace vxtest {

// While alive, files written by this process cannot grow past Bytes: a write
// beyond fails with EFBIG (SIGXFSZ is ignored meanwhile).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(uint64_t Bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  uint64_t FOldSoft, FOldHard;
  void (*FOldHandler)(int);
};

// A tmpfs of Kib kibibytes mounted at a new folder; Ok() false (with Why())
// where mounting is not allowed. Unmounted and removed when destroyed.
class TSmallDisk {
 public:
  explicit TSmallDisk(int Kib);
  ~TSmallDisk();
  bool Ok() const { return FMounted; }
  const std::string& Why() const { return FWhy; }
  const std::string& Dir() const { return FDir; }
  // Fills the disk so that only about Spare bytes stay free.
  void FillLeaving(int64_t Spare);

 private:
  std::string FDir, FWhy;
  bool FMounted = false;
};

// A memory stream that takes the first Limit bytes written and then
// transfers nothing (a short write, as a full device gives).
class TFailingStream : public vx::TMemoryStream {
 public:
  explicit TFailingStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;

 private:
  int64_t FLimit;
};

// Every file name in Dir (not recursive), sorted: to see that a failed save
// left no temporary file behind.
std::string ListDir(const std::string& Dir);

}  // namespace vxtest
